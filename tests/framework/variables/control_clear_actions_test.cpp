// Disposing component variables that hold the engine's standard controls: each control's
// listener lists are emptied (an input field also loses its validator); a subclass of a
// control has no action and keeps its listeners.
#include "framework/variables/variable.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"

#include <gtest/gtest.h>

namespace Game::Variables {
namespace {

using namespace velde::ui;

// Adds nothing to Button, so only its type differs. It shows that the clearing action is chosen by
// exact type and not by base class.
class SpecialButton : public Button {};

// Puts the control into a component variable and disposes the variable. The control itself stays
// alive, which lets the test inspect its listeners afterwards.
void Dispose(velde::Object* control) {
    Variable v("control", VariableType::Component);
    v.SetValue(control);
    v.Dispose();
}

TEST(ControlClearActionsTest, EachStandardControlLosesItsListeners) {
    velde::Engine engine(std::make_unique<velde::ManualClock>());
    velde::SceneObject* o = velde::SceneObject::Create("Controls");
    auto* button = o->AddComponent<Button>();
    auto* special = o->AddComponent<SpecialButton>();
    auto* toggle = o->AddComponent<Toggle>();
    auto* dropdown = o->AddComponent<Dropdown>();
    auto* scroll = o->AddComponent<ScrollRect>();
    auto* slider = o->AddComponent<Slider>();
    auto* field = o->AddComponent<InputField>();
    // Each list gets one listener, so a count of 0 at the end means it was emptied, and the
    // subclass's count of 1 means it was left alone.
    button->onClick.AddListener([] {});
    special->onClick.AddListener([] {});
    toggle->onValueChanged.AddListener([](bool) {});
    dropdown->onValueChanged.AddListener([](int) {});
    scroll->onValueChanged.AddListener([](glm::vec2) {});
    slider->onValueChanged.AddListener([](float) {});
    field->onValueChanged.AddListener([](const std::string&) {});
    field->onEndEdit.AddListener([](const std::string&) {});
    field->onSubmit.AddListener([](const std::string&) {});
    field->onValidateInput = [](const std::string&, int, char32_t c) { return c; };

    // The element type is spelled out because the pointers have different types, from which a
    // braced list could not deduce a common one.
    for (velde::Object* c : std::initializer_list<velde::Object*>{button, special, toggle, dropdown, scroll, slider, field})
        Dispose(c);
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
    EXPECT_EQ(special->onClick.listenerCount(), 1u);
    EXPECT_EQ(toggle->onValueChanged.listenerCount(), 0u);
    EXPECT_EQ(dropdown->onValueChanged.listenerCount(), 0u);
    EXPECT_EQ(scroll->onValueChanged.listenerCount(), 0u);
    EXPECT_EQ(slider->onValueChanged.listenerCount(), 0u);
    // The counts are unsigned, so their sum is 0 only if all three lists are empty.
    EXPECT_EQ(field->onValueChanged.listenerCount() + field->onEndEdit.listenerCount() + field->onSubmit.listenerCount(), 0u);
    EXPECT_FALSE(field->onValidateInput);
}

}  // namespace
}  // namespace Game::Variables
