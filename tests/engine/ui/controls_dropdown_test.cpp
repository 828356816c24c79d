// Drop-down lists: the caption, the list shown from the template with one item per option,
// choosing an item, closing by the blocker, and a template the list cannot be made from.
#include "tests/engine/ui/controls_fixture.h"

#include "engine/ui/dropdown.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;

// Anchored along its parent's top edge, pivot at its top, h high.
ui::RectTransform* TopStrip(SceneObject* o, float h) {
    // Both anchors sit at y 1, so SizeDelta's y is the strip's own height, while its x of 0 adds
    // nothing to the parent's width: under a parent 150 wide, a height of 30 gives a strip of 150
    // x 30.
    auto* rt = ui::EnsureRectTransform(*o);
    rt->SetAnchorMin({0, 1});
    rt->SetAnchorMax({1, 1});
    rt->SetPivot({0.5f, 1});
    rt->SetSizeDelta({0, h});
    rt->SetAnchoredPosition({0, 0});
    return rt;
}

class DropdownTest : public ControlsTest {
protected:
    DropdownTest() {
        // The list at x 20..170, y 200..230; its template opens below it, 90 high, with one
        // 30 high item.
        dropdown_ = Make<ui::Dropdown>("Dropdown", root(), 20, 200, 150, 30);
        SceneObject* caption = SceneObject::Create("Label", dropdown_->transform());
        ui::EnsureRectTransform(*caption);
        auto* captionText = caption->AddComponent<ui::Text>();
        captionText->raycastTarget = false;
        dropdown_->SetCaptionText(captionText);

        SceneObject* tmpl = SceneObject::Create("Template", dropdown_->transform());
        auto* tr = ui::EnsureRectTransform(*tmpl);
        // Anchored along the drop-down's bottom edge and hung from its own top: with that edge at
        // y 200 and a height of 90, the template covers y 110..200. The taps on items count on
        // this.
        tr->SetAnchorMin({0, 0});
        tr->SetAnchorMax({1, 0});
        tr->SetPivot({0.5f, 1});
        tr->SetSizeDelta({0, 90});
        tr->SetAnchoredPosition({0, 0});
        tmpl->AddComponent<ui::Image>();
        SceneObject* content = SceneObject::Create("Content", tmpl->transform());
        TopStrip(content, 30);
        SceneObject* item = SceneObject::Create("Item", content->transform());
        TopStrip(item, 30);
        item->AddComponent<ui::Image>();
        item->AddComponent<ui::Toggle>();
        SceneObject* itemLabel = SceneObject::Create("ItemLabel", item->transform());
        ui::EnsureRectTransform(*itemLabel);
        auto* itemText = itemLabel->AddComponent<ui::Text>();
        itemText->raycastTarget = false;
        dropdown_->SetItemText(itemText);
        dropdown_->SetTemplate(tr);

        dropdown_->AddOptions(std::vector<std::string>{"Red", "Green", "Blue"});
        // Listens only once the options are in, so log_ holds nothing from the set-up and a test
        // can compare it whole.
        dropdown_->onValueChanged.AddListener([this](int v) { log_.push_back("value:" + std::to_string(v)); });
    }
    // One string per toggle found under the shown list, with a star on one that is on, such as
    // "Red*". With no list shown it gives an empty vector, so a comparison fails instead of
    // reading through null.
    std::vector<std::string> ItemTexts() {
        std::vector<std::string> out;
        if (!dropdown_->list()) return out;
        for (auto* t : dropdown_->list()->GetComponentsInChildren<ui::Toggle>())
            out.push_back(t->GetComponentInChildren<ui::Text>()->text() + (t->isOn() ? "*" : ""));
        return out;
    }
    ui::Dropdown* dropdown_;
};

TEST_F(DropdownTest, ChoosingAnItemSetsTheValueAndTheCaptionAndHidesTheList) {
    EXPECT_EQ(dropdown_->captionText()->text(), "Red");
    EXPECT_FALSE(dropdown_->templateRect()->sceneObject()->activeSelf());
    Tap({95, 215});
    ASSERT_TRUE(dropdown_->IsExpanded());
    EXPECT_EQ(dropdown_->list()->name(), "Dropdown List");
    // The template's one item has become three, stacked down from y 200: Red at 170..200, Green at
    // 140..170, Blue at 110..140.
    EXPECT_THAT(ItemTexts(), ElementsAre("Red*", "Green", "Blue"));
    Tap({95, 125});  // the third item: y 110..140
    EXPECT_FALSE(dropdown_->IsExpanded());
    EXPECT_EQ(dropdown_->value(), 2);
    EXPECT_EQ(dropdown_->captionText()->text(), "Blue");
    EXPECT_THAT(log_, ElementsAre("value:2"));
    // IsExpanded is already false after the tap, but the list's object is looked for only after
    // one more frame.
    Frame({});
    EXPECT_EQ(SceneObject::Find("Dropdown List"), nullptr);

    Tap({95, 215});
    EXPECT_THAT(ItemTexts(), ElementsAre("Red", "Green", "Blue*"));
    Tap({95, 125});  // the item already chosen: closes without a change
    EXPECT_FALSE(dropdown_->IsExpanded());
    // Still the single entry from the first choice: choosing value 2 again raises no event.
    EXPECT_THAT(log_, ElementsAre("value:2"));
}

TEST_F(DropdownTest, AClickOutsideTheListClosesItWithoutAChange) {
    Tap({95, 215});
    ASSERT_TRUE(dropdown_->IsExpanded());
    Tap({350, 20});  // on the blocker
    EXPECT_FALSE(dropdown_->IsExpanded());
    EXPECT_EQ(dropdown_->value(), 0);
    EXPECT_TRUE(log_.empty());
    Frame({});
    EXPECT_EQ(SceneObject::Find("Blocker"), nullptr);
}

TEST_F(DropdownTest, ValuesAreClampedToTheOptions) {
    // The last of three options has index 2, so 7 becomes 2, and the listener gets the clamped
    // number, not the one asked for.
    dropdown_->SetValue(7);
    EXPECT_EQ(dropdown_->value(), 2);
    dropdown_->SetValueWithoutNotify(0);
    EXPECT_EQ(dropdown_->captionText()->text(), "Red");
    dropdown_->ClearOptions();
    EXPECT_EQ(dropdown_->captionText()->text(), "");
    // SetValue's entry is the only one: neither the silent set nor emptying the options, which
    // blanks the caption, reached the listener.
    EXPECT_THAT(log_, ElementsAre("value:2"));
}

TEST_F(DropdownTest, ATemplateWithoutAnItemShowsNothingAndSaysWhy) {
    LogCapture capture;
    auto* bare = Make<ui::Dropdown>("Bare", root(), 200, 200, 150, 30);
    SceneObject* tmpl = SceneObject::Create("Template", bare->transform());
    // This template is a bare rectangle with no toggle or text below it, so there is nothing to
    // make an item for "One" from.
    bare->SetTemplate(ui::EnsureRectTransform(*tmpl));
    bare->AddOptions(std::vector<std::string>{"One"});
    Tap({250, 215});
    EXPECT_FALSE(bare->IsExpanded());
    ASSERT_FALSE(capture.entries().empty());
    EXPECT_NE(capture.entries().back().message.find("no item"), std::string::npos);
}

}  // namespace
}  // namespace velde::test
