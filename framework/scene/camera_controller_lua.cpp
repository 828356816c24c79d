// The world camera's controller for the scripts:
//
//   function CameraController:OnCameraLateUpdate() ... end   -- every late step without a shot
//   local c = CameraController.ins
//   c.guidePosition = Vector3(3, 2, -10); c.guideFieldOfView = 40
//   c.OnCompleteAction = function() ... end; c.showGuide = true
//   local area = CameraController.GetCameraAreaPos()
#include "framework/scene/camera_controller_lua.h"

#include "engine/content/component_registry.h"
#include "engine/render/camera.h"
#include "framework/scene/camera_controller.h"
#include "lua/binding.h"
#include "lua/call.h"

namespace Framework {

namespace {

// A script function as a controller action; kept inside the std::function so the scripts can
// read back what they set.
struct ScriptAction {
    velde::lua::FunctionRef function;
    void operator()() const {
        lua_State* L = function.state();
        if (!L) return;
        // The height of the Lua stack is noted here and restored at the end, so whatever the push
        // or the call leaves behind is removed and the caller finds the stack as it was, even when
        // Push fails.
        const int top = lua_gettop(L);
        if (function.Push(L)) velde::lua::CallAndLog(L, 0, 0, "CameraController action");
        lua_settop(L, top);
    }
};

// target returns null unless the std::function holds exactly a ScriptAction. An unset action and
// one set from C++ therefore both read as an empty reference in the scripts.
velde::lua::FunctionRef ScriptFunctionOf(const CameraController::Action& action) {
    const ScriptAction* script = action.target<ScriptAction>();
    return script ? script->function : velde::lua::FunctionRef();
}

CameraController::Action ActionOf(velde::lua::FunctionRef function) {
    // An empty reference becomes an empty std::function and not a ScriptAction around nothing, so
    // the controller's tests before calling an action see that none is set.
    if (!function) return nullptr;
    return ScriptAction{std::move(function)};
}

}  // namespace

void RegisterCameraComponents() {
    using velde::ComponentRegistry;
    using C = CameraController;
    // Only settings are registered. _camera is looked up again in Awake, _fieldOfView and
    // _startTime are written when a shot begins, and the sequence and the actions exist only at
    // run time.
    ComponentRegistry::Register<C>("CameraController")
        .Field("_onLateUpdate", &C::_onLateUpdate)
        .Field("cameraAreaPos", &C::cameraAreaPos)
        .Field("guidePosition", &C::guidePosition)
        .Field("guideFieldOfView", &C::guideFieldOfView)
        .Field("showGuide", &C::showGuide)
        .Field("startDuration", &C::startDuration)
        .Field("stayDuration", &C::stayDuration)
        .Field("backDuration", &C::backDuration)
        .Field("cameraMinPos", &C::cameraMinPos)
        .Field("cameraMaxPos", &C::cameraMaxPos);
}

void RegisterCameraBindings(velde::lua::State& state) {
    using velde::lua::Class;
    using C = CameraController;
    // The component registration is included, so a caller of this function need not call
    // RegisterCameraComponents as well.
    RegisterCameraComponents();
    // Most properties go straight to the public members, so a script's write counts from the
    // controller's next read: showGuide is noticed at the next LateUpdate. _fieldOfView and
    // _startTime are also read by a running shot on each update, so writing them meanwhile changes
    // its course. "ins" has a getter only and looks up the current controller at each access. The
    // two actions pass through ScriptFunctionOf and ActionOf, since the controller stores them as
    // std::function and the scripts expect their own function back.
    Class<C>(state, "CameraController")
        .Base<velde::Behaviour>()
        .StaticProperty("ins", [] { return C::ins.get(); })
        .Static("GetCameraAreaPos", &C::GetCameraAreaPos)
        .Method("Dispose", &C::Dispose)
        .Property("cameraAreaPos", &C::cameraAreaPos, &C::cameraAreaPos)
        .Property("guidePosition", &C::guidePosition, &C::guidePosition)
        .Property("guideFieldOfView", &C::guideFieldOfView, &C::guideFieldOfView)
        .Property("showGuide", &C::showGuide, &C::showGuide)
        .Property("startDuration", &C::startDuration, &C::startDuration)
        .Property("stayDuration", &C::stayDuration, &C::stayDuration)
        .Property("backDuration", &C::backDuration, &C::backDuration)
        .Property("_fieldOfView", &C::_fieldOfView, &C::_fieldOfView)
        .Property("_startTime", &C::_startTime, &C::_startTime)
        .Property("_camera", [](const C& c) { return c._camera.get(); },
                  [](C& c, velde::Camera* camera) { c._camera = camera; })
        .Property("OnCompleteAction", [](const C& c) { return ScriptFunctionOf(c.OnCompleteAction); },
                  [](C& c, velde::lua::FunctionRef f) { c.OnCompleteAction = ActionOf(std::move(f)); })
        .Property("OnStartCompleteAction", [](const C& c) { return ScriptFunctionOf(c.OnStartCompleteAction); },
                  [](C& c, velde::lua::FunctionRef f) { c.OnStartCompleteAction = ActionOf(std::move(f)); })
        .Property("cameraMinPos", &C::cameraMinPos, &C::cameraMinPos)
        .Property("cameraMaxPos", &C::cameraMaxPos, &C::cameraMaxPos)
        .ScriptEvent("OnCameraLateUpdate", {}, "every late frame step while no guide shot is asked for");
}

}  // namespace Framework
