// Controls carried by a stored template: every settable field read (references inside the
// tree, enums by name, colour blocks, drop-down options), a value stored before its range,
// and the copy placed on a canvas working; the layout rebuild runs layout controllers the
// deepest first, the horizontal pass before the vertical one.
#include "tests/engine/ui/controls_fixture.h"

#include "engine/content/serialized_object.h"
#include "engine/core/instantiate.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout_rebuilder.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Each $ref is a path from the panel's root: an empty one is Panel itself, which holds the
// ToggleGroup, and "Sound/Check" is a child of a child. Name's textComponent also names the
// component it wants; the other references leave that to the field. Panel stretches over its
// parent with nothing added, so the anchoredPosition of its direct children is their bottom left
// corner on the canvas too, and a tap can be worked out from these numbers. Keep Volume's value
// ahead of its maxValue, since the slider check depends on that order.
constexpr const char* kPanel = R"({
  "name": "Panel",
  "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
  "components": [{"type": "ToggleGroup", "fields": {"allowSwitchOff": true}}],
  "children": [
    {"name": "Ok", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 10], "sizeDelta": [80, 40]},
     "components": [{"type": "Image"},
                    {"type": "Button", "fields": {"interactable": false, "transition": "ColorTint",
                      "colors": {"disabledColor": [0.5, 0, 0, 1], "fadeDuration": 0}}}]},
    {"name": "Sound", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [100, 10], "sizeDelta": [40, 40]},
     "components": [{"type": "Image"},
                    {"type": "Toggle", "fields": {"isOn": false, "group": {"$ref": ""}, "graphic": {"$ref": "Sound/Check"}}}],
     "children": [{"name": "Check", "components": [{"type": "Image", "fields": {"raycastTarget": false}}]}]},
    {"name": "Volume", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 100], "sizeDelta": [200, 20]},
     "components": [{"type": "Image"},
                    {"type": "Slider", "fields": {"value": 7, "maxValue": 10, "wholeNumbers": true, "direction": "BottomToTop",
                                                  "fillRect": {"$ref": "Volume/Fill"}}}],
     "children": [{"name": "Fill", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]},
    {"name": "Name", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 150], "sizeDelta": [150, 40]},
     "components": [{"type": "Image"},
                    {"type": "InputField", "fields": {"contentType": "Alphanumeric", "characterLimit": 5, "text": "ab",
                                                      "textComponent": {"$ref": "Name/Label", "component": "Text"}}}],
     "children": [{"name": "Label", "components": [{"type": "Text", "fields": {"raycastTarget": false}}]}]},
    {"name": "Mode", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [200, 150], "sizeDelta": [150, 40]},
     "components": [{"type": "Image"},
                    {"type": "Dropdown", "fields": {"options": ["Easy", {"text": "Hard"}], "value": 1,
                                                    "captionText": {"$ref": "Mode/Caption"}, "template": {"$ref": "Mode/Template"}}}],
     "children": [{"name": "Caption", "components": [{"type": "Text"}]},
                  {"name": "Template", "rect": {}}]},
    {"name": "List", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [250, 10], "sizeDelta": [100, 100]},
     "components": [{"type": "Image"},
                    {"type": "ScrollRect", "fields": {"content": {"$ref": "List/Content"}, "horizontal": false,
                                                      "movementType": "Clamped", "inertia": false, "handOverDrag": false}}],
     "children": [{"name": "Content", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0, 1], "sizeDelta": [0, 300]}}]}
  ]})";

TEST_F(ControlsTest, AStoredPanelOfControlsIsReadAndItsCopyWorks) {
    LogCapture capture;
    SceneObject* tmpl = ReadObjectTemplate(std::string_view(kPanel), "Panel.prefab", "Panel");
    ASSERT_NE(tmpl, nullptr);
    // Anything logged while the template is read fails the test with its own message. The loop
    // runs before Instantiate, so entries from the copy or from later frames are not looked at.
    for (const auto& e : capture.entries()) ADD_FAILURE() << e.message;
    SceneObject* panel = Instantiate(*tmpl, root());
    Frame({});
    Transform* t = panel->transform();

    auto* ok = t->Find("Ok")->GetComponent<ui::Button>();
    EXPECT_FALSE(ok->interactable());
    // The button is not interactable, so its graphic takes disabledColor. With a fadeDuration of 0
    // the single frame above is enough to reach the full colour; a longer fade could leave a mix
    // here.
    EXPECT_EQ(ok->targetGraphic()->tintColor(), Color(0.5f, 0, 0, 1));

    auto* sound = t->Find("Sound")->GetComponent<ui::Toggle>();
    EXPECT_EQ(sound->group(), panel->GetComponent<ui::ToggleGroup>());  // the copy's own group
    // The graphic has to be the Check inside this copy. A reference still pointing into the
    // template would give another object and fail.
    EXPECT_EQ(sound->graphic()->sceneObject(), t->Find("Sound/Check")->sceneObject());
    EXPECT_FALSE(sound->isOn());
    // Sound covers x 100..140 and y 10..50, so this is its centre.
    Tap({120, 30});
    EXPECT_TRUE(sound->isOn());

    auto* volume = t->Find("Volume")->GetComponent<ui::Slider>();
    // The range in the template ends at 10, but that is read after the value. Clamping 7 at once
    // against whatever range the slider had before could lose it.
    EXPECT_EQ(volume->value(), 7);  // stored before its range
    EXPECT_EQ(volume->direction(), ui::Slider::Direction::BottomToTop);
    // The fill grows along y because the direction is BottomToTop: 7 in a range of 0 to 10 puts
    // its upper anchor at 0.7.
    EXPECT_FLOAT_EQ(volume->fillRect()->anchorMax().y, 0.7f);

    auto* name = t->Find("Name")->GetComponent<ui::InputField>();
    EXPECT_EQ(name->contentType(), ui::InputField::ContentType::Alphanumeric);
    EXPECT_EQ(name->characterLimit(), 5);
    // The stored "ab" has reached the label as well as the field; it passes both the alphanumeric
    // rule and the limit of 5.
    EXPECT_EQ(name->textComponent()->text(), "ab");

    auto* mode = t->Find("Mode")->GetComponent<ui::Dropdown>();
    // Options come in two forms, a plain string and an object with a text, and both count. Value 1
    // then picks the second, "Hard", for the caption.
    ASSERT_EQ(mode->options().size(), 2u);
    EXPECT_EQ(mode->value(), 1);
    EXPECT_EQ(mode->captionText()->text(), "Hard");
    EXPECT_FALSE(mode->templateRect()->sceneObject()->activeSelf());

    auto* list = t->Find("List")->GetComponent<ui::ScrollRect>();
    EXPECT_EQ(list->content()->sceneObject(), t->Find("List/Content")->sceneObject());
    EXPECT_FALSE(list->horizontal);
    EXPECT_EQ(list->movementType, ui::ScrollRect::MovementType::Clamped);
    EXPECT_FALSE(list->handOverDrag);
}

TEST_F(ControlsTest, AStoredControlWithBadFieldsWarnsAndKeepsItsDefaults) {
    LogCapture capture;
    SceneObject* tmpl = ReadObjectTemplate(std::string_view(R"({"components": [
        {"type": "InputField", "fields": {"contentType": "Hexadecimal", "characterLimit": "many"}},
        {"type": "Button", "fields": {"colors": {"normalColor": [1, 0, 0, 1], "glowColor": [1, 1, 1, 1]}}}]})"),
        "Bad.prefab", "Bad");
    // Bad fields do not make the read fail: the object and both its components are still there.
    ASSERT_NE(tmpl, nullptr);
    auto* field = tmpl->GetComponent<ui::InputField>();
    EXPECT_EQ(field->contentType(), ui::InputField::ContentType::Standard);
    EXPECT_EQ(field->characterLimit(), 0);
    // The unknown glowColor beside it does not stop normalColor from being read.
    EXPECT_EQ(tmpl->GetComponent<ui::Button>()->colors().normalColor, Color(1, 0, 0, 1));
    std::vector<std::string> warned;
    // The dot before and the colon after tie a match to the end of a field's path, as in
    // ".colors.glowColor:". A field warned about twice would be listed twice and fail the
    // comparison; messages about other fields are passed over.
    for (const auto& e : capture.entries())
        for (const char* f : {"contentType", "characterLimit", "colors.glowColor"})
            if (e.message.find(std::string(".") + f + ":") != std::string::npos) warned.push_back(f);
    EXPECT_THAT(warned, UnorderedElementsAre("contentType", "characterLimit", "colors.glowColor"));
}

// Records its passes; sets the width of its element in the horizontal one.
class Sizer : public Behaviour, public ui::ILayoutController {
public:
    // Borrowed from the test and used without a null check, so it must be set before the first
    // rebuild.
    std::vector<std::string>* log = nullptr;
    float width = 0;
    // Needs a RectTransform on the same object, since the result of GetComponent is used directly.
    void SetLayoutHorizontal() override {
        log->push_back(sceneObject()->name() + ":h");
        GetComponent<ui::RectTransform>()->SetSizeWithCurrentAnchors(ui::RectTransform::Axis::Horizontal, width);
    }
    void SetLayoutVertical() override { log->push_back(sceneObject()->name() + ":v"); }
};

TEST_F(ControlsTest, ARebuildRunsTheLayoutControllersDeepestFirstHorizontalBeforeVertical) {
    SceneObject* outer = SceneObject::Create("Outer", root());
    ui::EnsureRectTransform(*outer);
    SceneObject* inner = SceneObject::Create("Inner", outer->transform());
    ui::EnsureRectTransform(*inner);
    for (SceneObject* o : {outer, inner}) {
        auto* s = o->AddComponent<Sizer>();
        s->log = &log_;
        // Different widths, so the checks below can tell which controller sized which element.
        s->width = o == outer ? 300.0f : 120.0f;
    }
    ui::LayoutRebuilder::ForceRebuildLayoutImmediate(outer->GetComponent<ui::RectTransform>());
    // The horizontal pass finishes for the whole tree before the vertical one starts, and in each
    // pass a child comes before its parent. When Outer sets its width, Inner's is already set.
    EXPECT_THAT(log_, ElementsAre("Inner:h", "Outer:h", "Inner:v", "Outer:v"));
    // Outer is resized after Inner, so 120 still standing shows that Inner's width does not follow
    // its parent's here.
    EXPECT_FLOAT_EQ(inner->GetComponent<ui::RectTransform>()->rect().width, 120);
    EXPECT_FLOAT_EQ(outer->GetComponent<ui::RectTransform>()->rect().width, 300);

    log_.clear();
    ui::LayoutRebuilder::MarkLayoutForRebuild(inner->GetComponent<ui::RectTransform>());
    ui::LayoutRebuilder::MarkLayoutForRebuild(inner->GetComponent<ui::RectTransform>());
    // The same rectangle marked twice is queued once, and the forced rebuild above left nothing of
    // its own in the queue.
    EXPECT_EQ(ui::LayoutRebuilder::markedCount(), 1u);
    Frame({});  // rebuilt once, after LateUpdate
    // Only the marked element is rebuilt: Outer has a controller too, but marking its child does
    // not run it.
    EXPECT_THAT(log_, ElementsAre("Inner:h", "Inner:v"));
    Frame({});
    // No new entries in a second frame: the queue was emptied, and the width Sizer sets during its
    // own pass did not mark the element again.
    EXPECT_EQ(log_.size(), 2u);
}

}  // namespace
}  // namespace velde::test
