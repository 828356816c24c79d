// Buttons and toggles under real pointer events: clicks, the colour tint of each state
// (disabled by the flag and by a canvas group), toggle groups keeping one toggle on.
#include "tests/engine/ui/controls_fixture.h"

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/toggle.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;

// Puts buttons and toggles on a canvas, sends them taps, drags and single touches at fixed
// positions, and compares click counts, selection states, tints and logged changes. Controls are
// placed by position and size, so a button at 20, 20 of 100 by 50 contains the point 50, 40 used
// throughout. Tests run an empty frame where a control or group has to take in its setup or a
// changed field before it is checked. The toggle tests add a helper that logs each change by name,
// which makes the order of changes checkable.
TEST_F(ControlsTest, AButtonClicksOnATapAndNotOnADragAwayOrWhileDisabled) {
    auto* button = Make<ui::Button>("Button", root(), 20, 20, 100, 50);
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    Tap({50, 40});
    EXPECT_EQ(clicks, 1);
    Drag({50, 40}, {300, 200});  // released elsewhere
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(false);
    Tap({50, 40});
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(true);
    button->sceneObject()->SetActive(false);
    button->Press();  // inactive: nothing
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, TheTintFollowsTheStateAndFadesOverTheFadeDuration) {
    auto* button = Make<ui::Button>("Button", root(), 20, 20, 100, 50);
    ui::Graphic* g = button->targetGraphic();
    ASSERT_NE(g, nullptr);  // the image on the button's own object
    ui::ColorBlock colors;
    colors.normalColor = {1, 1, 1, 1};
    colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    colors.disabledColor = {0.2f, 0.2f, 0.2f, 0.4f};
    // With no fade the tint reaches its target at once, so the checks below can compare colours
    // exactly.
    colors.fadeDuration = 0;
    button->SetColors(colors);
    Frame({});
    EXPECT_EQ(g->tintColor(), colors.normalColor);

    Frame({T(0, 50, 40, TouchPhase::Began)});
    EXPECT_EQ(button->currentSelectionState(), ui::SelectionState::Pressed);
    EXPECT_EQ(g->tintColor(), colors.pressedColor);
    Frame({T(0, 50, 40, TouchPhase::Ended)});
    // Released: the button stays the selected object.
    EXPECT_EQ(button->currentSelectionState(), ui::SelectionState::Selected);

    button->SetInteractable(false);
    EXPECT_EQ(g->tintColor(), colors.disabledColor);
    // The drawn mesh carries the tint over the graphic's own colour.
    EXPECT_EQ(g->mesh().vertices.at(0).color, ToColor32(colors.disabledColor));

    // A fade of 0.1 s reaches half way after 0.05 s of unscaled time (3 frames of 1/60 s).
    colors.fadeDuration = 0.1f;
    // The new duration has to be in place before the button is enabled, because that change of
    // state starts the fade.
    button->SetColors(colors);
    button->SetInteractable(true);
    Frames(3);
    // Halfway from 0.2 to 1 is 0.6 for the colour channels, and from 0.4 to 1 is 0.7 for alpha.
    // The comparison allows a small error because the time is a sum of frame lengths.
    const Color half = glm::mix(colors.disabledColor, colors.normalColor, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(g->tintColor()[i], half[i], 1e-3f) << i;
    // Seven frames make about 0.117 s, past the 0.1 s fade, so the tint must now sit exactly on
    // its target.
    Frames(4);
    EXPECT_EQ(g->tintColor(), colors.normalColor);
}

TEST_F(ControlsTest, ACanvasGroupThatIsNotInteractableDisablesTheButtonsBelowIt) {
    SceneObject* panel = SceneObject::Create("Panel", root());
    auto* rt = ui::EnsureRectTransform(*panel);
    // Anchors at opposite corners with no size delta make the panel as large as its parent.
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    auto* group = panel->AddComponent<ui::CanvasGroup>();
    auto* button = Make<ui::Button>("Button", panel->transform(), 20, 20, 100, 50);
    ui::ColorBlock colors;
    colors.fadeDuration = 0;
    button->SetColors(colors);
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // A plain field, so setting it calls nothing; the frame that follows is where the button picks
    // it up. The button's own interactable flag is not touched in this test.
    group->interactable = false;
    Frame({});
    EXPECT_EQ(button->currentSelectionState(), ui::SelectionState::Disabled);
    EXPECT_EQ(button->targetGraphic()->tintColor(), colors.disabledColor);
    Tap({50, 40});
    EXPECT_EQ(clicks, 0);
    group->interactable = true;
    Frame({});
    EXPECT_EQ(button->targetGraphic()->tintColor(), colors.normalColor);
    Tap({50, 40});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, ListenersAddedOrRemovedWhileRaisingTakeEffectNextTime) {
    auto* button = Make<ui::Button>("Button", root(), 20, 20, 100, 50);
    std::vector<std::string> calls;
    // Only the address matters: it is the key by which the listener is removed.
    const int key = 0;
    button->onClick.AddListener([&] {
        calls.push_back("a");
        button->onClick.AddListener([&] { calls.push_back("late"); });
        button->onClick.RemoveListener(&key);
    });
    button->onClick.AddListener([&] { calls.push_back("keyed"); }, &key);
    button->Press();
    // The first listener removes the keyed one and adds another, yet the round under way still
    // calls the keyed one and not the new one.
    EXPECT_THAT(calls, ElementsAre("a", "keyed"));
    calls.clear();
    button->onClick.RemoveAllListeners();
    button->Press();
    EXPECT_TRUE(calls.empty());
}

class ToggleTest : public ControlsTest {
protected:
    ui::Toggle* MakeToggle(const std::string& name, float x, ui::ToggleGroup* group, bool on) {
        auto* t = Make<ui::Toggle>(name, root(), x, 20, 50, 50);
        ui::Image* check = MakeImage(name + "Check", t->transform(), 10, 10, 30, 30, false);
        // The taps land over the check mark, which must not catch them in place of the toggle.
        check->raycastTarget = false;
        t->SetGraphic(check);
        // State and group are set before the listener is added, so the log holds nothing from the
        // setup. The listener copies the name because the parameter is only a reference.
        t->SetIsOnWithoutNotify(on);
        t->SetGroup(group);
        t->onValueChanged.AddListener([this, name](bool v) { log_.push_back(name + (v ? ":on" : ":off")); });
        return t;
    }
};

TEST_F(ToggleTest, AClickFlipsAToggleAndItsCheckMarkShowsOnlyWhileOn) {
    ui::Toggle* t = MakeToggle("A", 20, nullptr, false);
    // The check mark is hidden through its tint's alpha.
    EXPECT_EQ(t->graphic()->tintColor().a, 0.0f);
    Tap({45, 45});
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(t->graphic()->tintColor().a, 1.0f);
    Tap({45, 45});
    EXPECT_FALSE(t->isOn());
    EXPECT_THAT(log_, ElementsAre("A:on", "A:off"));
}

TEST_F(ToggleTest, AGroupKeepsExactlyOneToggleOnUnlessSwitchingOffIsAllowed) {
    auto* group = SceneObject::Create("Group", root())->AddComponent<ui::ToggleGroup>();
    ui::Toggle* a = MakeToggle("A", 20, group, true);
    ui::Toggle* b = MakeToggle("B", 100, group, false);
    ui::Toggle* c = MakeToggle("C", 180, group, false);
    Frame({});
    Tap({125, 45});  // B on: A goes off first, then B reports
    // The toggle being replaced reports first, so a listener never sees two toggles on at once
    // here.
    EXPECT_THAT(log_, ElementsAre("A:off", "B:on"));
    EXPECT_FALSE(a->isOn());
    EXPECT_TRUE(b->isOn());
    EXPECT_FALSE(c->isOn());
    Tap({125, 45});  // the one that is on stays on
    EXPECT_TRUE(b->isOn());
    EXPECT_EQ(group->ActiveToggles(), std::vector<ui::Toggle*>{b});

    group->SetAllowSwitchOff(true);
    log_.clear();
    Tap({125, 45});
    EXPECT_FALSE(b->isOn());
    EXPECT_FALSE(group->AnyTogglesOn());
    c->SetIsOn(true);
    a->SetIsOn(true);
    // Allowing all toggles to be off does not allow two on: turning A on still turns C off first.
    EXPECT_THAT(log_, ElementsAre("B:off", "C:on", "C:off", "A:on"));
    group->SetAllTogglesOff(false);
    EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(ToggleTest, AGroupWithNoToggleOnTurnsItsFirstOnAndADisabledToggleLeavesIt) {
    auto* group = SceneObject::Create("Group", root())->AddComponent<ui::ToggleGroup>();
    ui::Toggle* a = MakeToggle("A", 20, group, false);
    ui::Toggle* b = MakeToggle("B", 100, group, false);
    // Both toggles were made off, so A being on afterwards is the group's doing.
    Frame({});  // the group starts
    EXPECT_TRUE(a->isOn());
    EXPECT_FALSE(b->isOn());
    // Deactivating A takes it out of the group but keeps its state. Turning B on then no longer
    // reaches A, so both are on while the group lists only B.
    a->sceneObject()->SetActive(false);
    b->SetIsOn(true);
    EXPECT_TRUE(a->isOn());  // no longer in the group: left as it was
    EXPECT_EQ(group->toggles().size(), 1u);
}

}  // namespace
}  // namespace velde::test
