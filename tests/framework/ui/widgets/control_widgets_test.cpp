// The widgets over the standard controls, driven by touch and typing timelines: code entry
// across input boxes, greyed buttons, on/off switch visuals and a button that scrolls its list.
#include "tests/framework/ui/widgets/widget_fixture.h"

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "framework/app/app.h"
#include "framework/ui/widgets/button_scroll_rect.h"
#include "framework/ui/widgets/gray_button.h"
#include "framework/ui/widgets/input_field_group.h"
#include "framework/ui/widgets/toggle_switch.h"

namespace velde::test {
namespace {

// Builds small widget trees in code, drives them with touch and typing timelines, and checks what
// the engine controls underneath then hold. Tap and Typed give JSON objects without the
// surrounding brackets, so a test joins them with commas and adds the brackets itself before
// handing the text to Replay. Tap fills two frames, its own and the next, so a later event in the
// same timeline has to start after both. Widgets that read their references on waking are added to
// an inactive object, wired up and then activated. The code entry tests share boxes_, which is in
// the same order as the group's own list and is what Focused searches.
std::string Tap(int frame, glm::vec2 p) {
    return fmt::format(R"({{"frame": {0}, "touches": [{{"fingerId": 0, "position": [{1}, {2}], "phase": "Began"}}]}},
                          {{"frame": {3}, "touches": [{{"fingerId": 0, "position": [{1}, {2}], "phase": "Ended"}}]}})",
                       frame, p.x, p.y, frame + 1);
}
// The text goes into the JSON as it is, so it must not contain quotes or backslashes.
std::string Typed(int frame, const std::string& text) {
    return fmt::format(R"({{"frame": {0}, "text": "{1}"}})", frame, text);
}

// Fixture for the code entry group. Box numbers in the tests are 1-based, while boxes_ is indexed
// from 0, so box 4 is boxes_[3].
class CodeEntryTest : public WidgetTest {
protected:
    // Four 40 x 40 boxes in a row, each with its label, under one group (added before it wakes).
    InputFieldGroup* MakeCode() {
        ui::Canvas* canvas = MakeCanvas();
        SceneObject* row = MakeElement("Code", canvas->transform(), 100, 100, 200, 40)->sceneObject();
        // Inactive from here on, so that the group does not wake while its list of boxes is still
        // empty.
        row->SetActive(false);
        auto* group = row->AddComponent<InputFieldGroup>();
        for (int i = 0; i < 4; ++i) {
            // The boxes start at x 0, 50, 100 and 150 inside the row, which is x 100, 150, 200 and
            // 250 on the screen. The tap on the second box further down relies on these numbers.
            SceneObject* o = MakeElement(fmt::format("Box{0}", i + 1), row->transform(), i * 50.0f, 0, 40, 40)->sceneObject();
            o->AddComponent<ui::Image>();
            auto* box = o->AddComponent<ui::InputField>();
            box->SetTextComponent(MakeElement("Label", o->transform(), 0, 0, 40, 40)->sceneObject()->AddComponent<ui::Text>());
            boxes_.push_back(box);
            group->inputFields.emplace_back(box);
        }
        row->SetActive(true);
        return group;
    }
    // 1-based number of the focused box, 0 when none is.
    int Focused() const {
        // The loop goes on after the first hit, so that a second focused box is noticed and fails
        // the test.
        int focused = 0;
        for (size_t i = 0; i < boxes_.size(); ++i)
            if (boxes_[i]->isFocused()) {
                EXPECT_EQ(focused, 0) << "two boxes have the focus";
                focused = int(i) + 1;
            }
        return focused;
    }
    std::vector<ui::InputField*> boxes_;
};

TEST_F(CodeEntryTest, EachCharacterMovesTheFocusToTheNextBoxAndTheLastKeepsIt) {
    // The script assigns the text before reading it back. The typed characters must still come
    // out, so the assignment has to be accepted without an error and change nothing.
    BootWith("function Code(group) group.text = 'ignored'; return group.text end");
    InputFieldGroup* group = MakeCode();
    Frames(1);
    EXPECT_EQ(Focused(), 1);  // the first box has the focus once it starts
    // MakeCode sets neither of these on the boxes or on the group, so the test relies on what a
    // group does when left at its defaults.
    for (ui::InputField* box : boxes_) {
        EXPECT_EQ(box->characterLimit(), 1);
        EXPECT_EQ(box->contentType(), ui::InputField::ContentType::Alphanumeric);
    }
    // '#' is no alphanumeric character: the box keeps it out and keeps the focus.
    Replay("[" + Typed(1, "#") + "]", 2);
    EXPECT_EQ(Focused(), 1);
    Replay("[" + Typed(1, "7") + "]", 2);
    EXPECT_EQ(Focused(), 2);
    Replay("[" + Typed(1, "K") + "]", 2);
    EXPECT_EQ(Focused(), 3);  // one character in box 2 moved the focus to box 3
    // The q fills box 3 and moves the focus, so the 4 typed two frames later lands in box 4.
    Replay("[" + Typed(1, "q") + ", " + Typed(3, "4") + "]", 4);
    EXPECT_EQ(Focused(), 4);
    Replay("[" + Typed(1, "Z") + "]", 2);
    EXPECT_EQ(Focused(), 4);  // the last box is full and keeps the focus
    EXPECT_EQ(boxes_[3]->text(), "4");
    EXPECT_EQ(group->text(), "7Kq4");
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Code", static_cast<Behaviour*>(group)), "7Kq4");

    // A tap on the second box gives it the focus back; typing there replaces its character.
    const glm::vec2 second{100 + 50 + 20, 120};
    Replay("[" + Tap(1, second) + ", " + Typed(4, "x") + "]", 5);
    // Only the second character differs from 7Kq4. Box 3 takes the focus although it already holds
    // its q.
    EXPECT_EQ(group->text(), "7xq4");
    EXPECT_EQ(Focused(), 3);
    EXPECT_EQ(Errors(), 0u);
}

// Covers a group whose settings differ from the defaults: two characters a box, another content
// type and a validator written in Lua. The focus may move only when a box has reached the limit,
// not after each character.
TEST_F(CodeEntryTest, TheGroupsValidatorAndLimitReachEveryBox) {
    BootWith(R"lua(
function Validate(group)
    -- Every digit but 0 (character 48).
    local keep = function(text, index, c) if c == 48 then return 0 end return c end
    group.onValidateInput = keep
    return group.onValidateInput == keep
end
)lua");
    ui::Canvas* canvas = MakeCanvas();
    SceneObject* row = MakeElement("Code", canvas->transform(), 0, 0, 200, 40)->sceneObject();
    row->SetActive(false);
    auto* group = row->AddComponent<InputFieldGroup>();
    group->characterLimit = 2;
    group->contentType = 2;  // integer numbers
    // The validator is set while the group is inactive and has no boxes yet, so it must be kept
    // and passed on later. The script also checks that reading the property gives back the very
    // same function.
    ASSERT_TRUE(app_->luaAgent()->InvokeGlobalFunction<bool>("Validate", static_cast<Behaviour*>(group)));
    for (int i = 0; i < 2; ++i) {
        auto* box = MakeElement(fmt::format("Box{0}", i), row->transform(), i * 50.0f, 0, 40, 40)->sceneObject()->AddComponent<ui::InputField>();
        boxes_.push_back(box);
        group->inputFields.emplace_back(box);
    }
    row->SetActive(true);
    Frames(1);
    // With a limit of 2, the 1 stays in the first box and leaves the focus there. The validator
    // turns the 0 away, the 2 completes 12 and moves the focus, and 34 arrives in one frame and
    // fills the second box.
    Replay("[" + Typed(1, "1") + ", " + Typed(3, "0") + ", " + Typed(5, "2") + ", " + Typed(7, "34") + "]", 8);
    EXPECT_EQ(boxes_[0]->text(), "12");
    EXPECT_EQ(boxes_[1]->text(), "34");
    EXPECT_EQ(Focused(), 2);
    // After Dispose the group's text is empty and its listener is gone from the box, although the
    // box itself lives on.
    group->Dispose();
    EXPECT_EQ(group->text(), "");
    EXPECT_EQ(boxes_[0]->onValueChanged.listenerCount(), 0u);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WidgetTest, AGreyButtonGreysWhatIsBelowItWhileNotInteractable) {
    BootWith("");
    ui::Canvas* canvas = MakeCanvas();
    SceneObject* o = MakeElement("Buy", canvas->transform(), 100, 100, 120, 50)->sceneObject();
    ui::Image* own = o->AddComponent<ui::Image>();
    own->SetColor({0.2f, 0.6f, 0.2f, 1});
    auto* button = o->AddComponent<ui::Button>();
    button->SetTargetGraphic(own);
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    ui::Image* icon = MakeElement("Icon", o->transform(), 5, 5, 40, 40)->sceneObject()->AddComponent<ui::Image>();
    icon->SetColor({1, 0, 0, 1});
    icon->raycastTarget = false;
    ui::Image* badge = MakeElement("Badge", o->transform(), 80, 5, 20, 20)->sceneObject()->AddComponent<ui::Image>();
    badge->SetColor({0.2f, 0.4f, 1.0f, 0.8f});
    badge->sceneObject()->SetActive(false);  // greyed all the same
    o->AddComponent<GrayButton>();
    Frames(1);
    // The middle of the button: 100 + 120 / 2 and 100 + 50 / 2. It lies between the icon, which
    // covers x 105 to 145, and the badge, which starts at x 180, so the tap meets the button's own
    // image.
    const glm::vec2 centre{160, 125};
    Replay("[" + Tap(1, centre) + "]", 3);
    EXPECT_EQ(clicks, 1);

    button->SetInteractable(false);
    Frames(1);
    const float alpha = button->colors().disabledColor.a;
    // Pure red weighs 0.299 in the luminance, and that value goes into all three channels. The
    // alpha comes from the button's disabled colour and not from the graphic.
    EXPECT_EQ(icon->color(), Color(0.299f, 0.299f, 0.299f, alpha));
    // This gives 0.0598 + 0.2348 + 0.114 = 0.4086. The badge's own alpha of 0.8 is replaced as
    // well.
    const float g = 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 1.0f;
    EXPECT_EQ(badge->color(), Color(g, g, g, alpha));
    EXPECT_EQ(own->color(), Color(0.2f, 0.6f, 0.2f, 1));  // the button's own graphic is not greyed
    Replay("[" + Tap(1, centre) + "]", 3);
    EXPECT_EQ(clicks, 1);

    button->SetInteractable(true);
    Frames(1);
    // Grey cannot be turned back into a colour, so the widget has to remember each original,
    // including the badge's alpha of 0.8.
    EXPECT_EQ(icon->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(badge->color(), Color(0.2f, 0.4f, 1.0f, 0.8f));
    Replay("[" + Tap(1, centre) + "]", 3);
    EXPECT_EQ(clicks, 2);
}

TEST_F(WidgetTest, ASwitchShowsTheStateOfItsToggleUntilDisposed) {
    BootWith("");
    ui::Canvas* canvas = MakeCanvas();
    SceneObject* o = MakeElement("Sound", canvas->transform(), 100, 100, 80, 40)->sceneObject();
    o->AddComponent<ui::Image>();
    auto* toggle = o->AddComponent<ui::Toggle>();
    auto* on = MakeElement("On", o->transform(), 0, 0, 40, 40)->sceneObject()->AddComponent<ui::CanvasGroup>();
    auto* off = MakeElement("Off", o->transform(), 40, 0, 40, 40)->sceneObject()->AddComponent<ui::CanvasGroup>();
    // The switch must find both canvas groups when it is enabled, so it is added and wired while
    // the object is inactive.
    o->SetActive(false);
    auto* sw = o->AddComponent<ToggleSwitch>();
    sw->switchOn = on;
    sw->switchOff = off;
    o->SetActive(true);
    // No frame has run since the activation, so the switch has to show the toggle's state as part
    // of being enabled and not at a later update.
    EXPECT_EQ(on->alpha, 1.0f);
    EXPECT_EQ(off->alpha, 0.0f);
    Frames(1);
    const glm::vec2 centre{140, 120};
    Replay("[" + Tap(1, centre) + "]", 3);
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(on->alpha, 0.0f);
    EXPECT_EQ(off->alpha, 1.0f);
    // Enabled again: still one listener.
    sw->SetEnabled(false);
    sw->SetEnabled(true);
    EXPECT_EQ(toggle->onValueChanged.listenerCount(), 1u);
    Replay("[" + Tap(1, centre) + "]", 3);
    EXPECT_EQ(on->alpha, 1.0f);
    sw->Dispose();
    // The toggle changes, but the disposed switch no longer listens, so the two groups keep the
    // alphas of the on state.
    toggle->SetIsOn(false);
    EXPECT_EQ(on->alpha, 1.0f);
    EXPECT_EQ(off->alpha, 0.0f);
}

TEST_F(WidgetTest, AButtonInsideAListScrollsTheList) {
    BootWith("");
    ui::Canvas* canvas = MakeCanvas();
    ui::RectTransform* view = MakeElement("List", canvas->transform(), 100, 50, 200, 200);
    view->sceneObject()->AddComponent<ui::Image>();
    auto* scroll = view->sceneObject()->AddComponent<ui::ScrollRect>();
    // The content is 600 high and starts 400 below the view's bottom, so its top meets the top of
    // the 200 high view.
    ui::RectTransform* content = MakeElement("Content", view->transform(), 0, -400, 200, 600);
    scroll->SetContent(content);
    scroll->horizontal = false;
    // Without inertia the list stops where the finger leaves it, and unrestricted movement keeps
    // the bounds from pulling it back, so the distance can be compared directly.
    scroll->inertia = false;
    scroll->movementType = ui::ScrollRect::MovementType::Unrestricted;
    // On the screen the item covers x 120 to 280 and y 170 to 230, since 50 - 400 + 520 = 170. The
    // press at 200, 200 is its middle.
    SceneObject* item = MakeElement("Item", content->transform(), 20, 520, 160, 60)->sceneObject();
    item->AddComponent<ui::Image>();
    item->AddComponent<ui::Button>();
    item->AddComponent<ButtonScrollRect>()->scrollRect = scroll;
    Frames(1);
    const float before = content->anchoredPosition().y;
    // Pressed on the button (screen 200, 200) and dragged up: the drag begins at 220 and the
    // list follows the finger from there to 260.
    Replay(Stroke({200, 200}, {{200, 220}, {200, 240}, {200, 260}}), 6);
    EXPECT_NEAR(content->anchoredPosition().y - before, 40.0f, 0.5f);
    // The end of the drag must reach the list too, or it would still count as being dragged.
    EXPECT_FALSE(scroll->dragging());
    // Without the hand-over the button takes the drag itself and the list stays.
    item->GetComponent<ButtonScrollRect>()->scrollRect = nullptr;
    const float handed = content->anchoredPosition().y;
    // The first stroke moved the item up by 40, so its middle is now at y 240, where this one
    // starts.
    Replay(Stroke({200, 240}, {{200, 260}, {200, 280}}), 5);
    EXPECT_EQ(content->anchoredPosition().y, handed);
}

}  // namespace
}  // namespace velde::test
