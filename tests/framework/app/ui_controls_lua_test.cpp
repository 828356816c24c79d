// Scripts wiring the UI controls: listeners added from Lua hear real taps and typing, a Lua
// validator and the character limit shape the text, colour blocks set from Lua tint a
// disabled button, a listener can be removed by its function, and disposing the component
// variables that hold the controls leaves them without listeners.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/device/device.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "framework/variables/variable.h"

namespace velde::test {
namespace {

// Puts five controls on one canvas and drives them with device touches. Build must run before Tap,
// and an app must be booted before Log.
class UIControlsLuaTest : public LuaAgentTest {
protected:
    // Runs before the test body, so the UI types are registered by the time Boot starts the
    // scripts.
    UIControlsLuaTest() {
        ui::RegisterUITypes();
        Device::SetScreenSize(400, 300);
    }
    // The device state is static and would otherwise carry the screen size and touches into the
    // next test.
    ~UIControlsLuaTest() override { Device::Reset(); }

    // With anchors and pivot at zero, x and y place the control's corner nearest the canvas
    // origin. Each control is 80 by 40, so the button at (10, 10) reaches to (90, 50) and a tap at
    // (50, 30) hits its centre. The Image supplies the graphic that the tint check reads later.
    template <typename C>
    C* Make(const std::string& name, float x, float y) {
        SceneObject* o = SceneObject::Create(name, canvas_->transform());
        auto* rt = ui::EnsureRectTransform(*o);
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({x, y});
        rt->SetSizeDelta({80, 40});
        o->AddComponent<ui::Image>();
        return o->AddComponent<C>();
    }
    void Build() {
        // The canvas comes first because Make parents each control to canvas_.
        canvas_ = SceneObject::Create("Canvas")->AddComponent<ui::Canvas>();
        canvas_->sceneObject()->AddComponent<ui::GraphicRaycaster>();
        SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
        button_ = Make<ui::Button>("Button", 10, 10);
        field_ = Make<ui::InputField>("Field", 110, 10);
        toggle_ = Make<ui::Toggle>("Toggle", 210, 10);
        slider_ = Make<ui::Slider>("Slider", 10, 110);
        dropdown_ = Make<ui::Dropdown>("Dropdown", 110, 110);
    }
    // Press and release each get a frame of their own, since the device holds only the current
    // touches and a release set at once would replace the press unseen. Both use the same point,
    // so it counts as a tap and not a drag.
    void Tap(float x, float y) {
        Device::SetTouches({Touch{0, {x, y}, {0, 0}, TouchPhase::Began, 1}});
        Frames(1);
        Device::SetTouches({Touch{0, {x, y}, {0, 0}, TouchPhase::Ended, 1}});
        Frames(1);
        Device::SetTouches({});
    }
    // Reading does not empty the log, so each expected string repeats the earlier entries.
    std::string Log() { return app_->luaAgent()->InvokeGlobalFunction<std::string>("Log"); }

    ui::Canvas* canvas_ = nullptr;
    ui::Button* button_ = nullptr;
    ui::InputField* field_ = nullptr;
    ui::Toggle* toggle_ = nullptr;
    ui::Slider* slider_ = nullptr;
    ui::Dropdown* dropdown_ = nullptr;
};

TEST_F(UIControlsLuaTest, ScriptListenersHearTapsAndTypingAndGoWithTheVariables) {
    Script("Main.lua", R"lua(
local log = {}
local function add(s) log[#log + 1] = s end
function Main() end
function Log() return table.concat(log, ",") end
function Wire(button, field, toggle, slider, dropdown)
    button.onClick:AddListener(function() add("click") end)
    changed = function(t) add("changed:" .. t) end
    field.onValueChanged:AddListener(changed)
    field.onEndEdit:AddListener(function(t) add("end:" .. t) end)
    field.characterLimit = 3
    field.contentType = InputField.ContentType.Alphanumeric
    field.onValidateInput = function(text, index, ch)
        if ch == "x" then return nil end
        return ch:upper()
    end
    toggle.isOn = false
    toggle.onValueChanged:AddListener(function(on) add("toggle:" .. tostring(on)) end)
    slider.maxValue = 10
    slider.wholeNumbers = true
    slider.onValueChanged:AddListener(function(v) add("slider:" .. v) end)
    slider.value = 3.4
    dropdown:AddOptions({"one", "two"})
    dropdown.onValueChanged:AddListener(function(v) add("dropdown:" .. v .. ":" .. dropdown.options[v + 1].text) end)
    dropdown.value = 1
    local c = button.colors
    c.disabledColor = Color(0.1, 0.2, 0.3, 0.4)
    c.fadeDuration = 0
    button.colors = c
    return button.onClick.listenerCount + field.onEndEdit.listenerCount
end
function Unhook(field) return tostring(field.onValueChanged:RemoveListener(changed)) end
function Disable(button) button.interactable = false end
function Counts(button, field, toggle, slider, dropdown)
    return table.concat({button.onClick.listenerCount, field.onValueChanged.listenerCount,
        field.onEndEdit.listenerCount, tostring(field.onValidateInput == nil), toggle.onValueChanged.listenerCount,
        slider.onValueChanged.listenerCount, dropdown.onValueChanged.listenerCount}, " ")
end
)lua");
    Framework::LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    Build();
    // The 2 is one click listener plus one end-edit listener.
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Wire", button_, field_, toggle_, slider_, dropdown_), 2);
    // Values set by script raise events too: 3.4 becomes 3 because of wholeNumbers, and dropdown
    // index 1 reads options[2], "two". The toggle is silent, as isOn was set before its listener
    // was added.
    EXPECT_EQ(Log(), "slider:3,dropdown:1:two");

    Tap(50, 30);    // the button
    Tap(150, 30);   // the field
    // The validator raises a and b to capitals, refuses x, then accepts c. That reaches the limit
    // of 3, so d is dropped; the refused x used up no room.
    Device::AddInputString("abxcd");
    Frames(1);
    EXPECT_EQ(field_->text(), "ABC");
    // Focus leaves the field before the toggle reacts, so end:ABC is logged ahead of toggle:true.
    Tap(250, 30);   // the toggle: the field lets go
    EXPECT_EQ(Log(), "slider:3,dropdown:1:two,click,changed:A,changed:AB,changed:ABC,end:ABC,toggle:true");

    // Removal needs the very function that was added, which is why the script keeps it in the
    // global changed.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Unhook", field_), "true");
    field_->SetText("Q");
    EXPECT_EQ(Log().find("changed:Q"), std::string::npos);

    agent->CallGlobalFunction("Disable", button_);
    // No frame is run in between: Wire set fadeDuration to 0, so the tint must apply at once.
    EXPECT_EQ(button_->targetGraphic()->tintColor(), Color(0.1f, 0.2f, 0.3f, 0.4f));

    using Game::Variables::Variable;
    using Game::Variables::VariableType;
    // Dispose strips the listeners from the control but leaves the control alive, as Counts still
    // reads all five afterwards.
    for (velde::Object* c : std::initializer_list<velde::Object*>{button_, field_, toggle_, slider_, dropdown_}) {
        Variable v("control", VariableType::Component);
        v.SetValue(c);
        v.Dispose();
    }
    // The fourth entry says that the Lua validator is gone as well. The second was already 0 after
    // Unhook.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Counts", button_, field_, toggle_, slider_, dropdown_),
              "0 0 0 true 0 0 0");
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace velde::test
