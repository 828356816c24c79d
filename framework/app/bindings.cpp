/*
 * Fills one script state with the native classes by calling each subsystem's registration in a
 * fixed sequence, engine classes first.
 */
#include "framework/app/bindings.h"

#include "framework/audio/audio_lua.h"
#include "framework/base/json_lua.h"
#include "framework/hotupdate/hotupdate_lua.h"
#include "framework/http/http_lua.h"
#include "framework/network/network_lua.h"
#include "framework/platform/platform_lua.h"
#include "framework/resource/resource_lua.h"
#include "framework/scene/animation_lua.h"
#include "framework/scene/scene_lua.h"
#include "framework/scene/scene_render_lua.h"
#include "framework/ui/ui_lua.h"
#include "framework/ui/widgets/widgets_lua.h"
#include "framework/weather/weather_lua.h"
#include "framework/ui/screen_adapt_lua.h"
#include "framework/ui/ui_helpers_lua.h"
#include "framework/ui/tween_lua.h"

namespace Framework {

// A new registration belongs below the one that declares its base class. The order is kept by hand
// here, so moving a line can break a class that names its base further down.
void RegisterAllBindings(velde::lua::State& state) {
    // Bases before the classes deriving from them.
    RegisterEngineBindings(state);
    RegisterJsonBindings(state);
    RegisterDeviceBindings(state);
    Resource::RegisterResourceBindings(state);
    // App and LuaAgent, declared in this call, name velde::Behaviour as their base, which is why
    // it cannot move above the engine bindings.
    RegisterCoreBindings(state);
    RegisterRenderBindings(state);
    RegisterTemplateBindings(state);
    RegisterNetworkBindings(state);
    RegisterHttpBindings(state);
    RegisterAudioBindings(state);
    RegisterAnimationBindings(state);
    RegisterSceneBindings(state);
    RegisterSceneRenderBindings(state);
    RegisterUIControlBindings(state);
    UI::RegisterUIBindings(state);
    RegisterWidgetBindings(state);
    RegisterWeatherBindings(state);
    RegisterPlatformBindings(state);
    HotUpdate::RegisterHotUpdateBindings(state);
    RegisterScreenAdaptBindings(state);
    RegisterUIHelperBindings(state);
    RegisterTweenBindings(state);
}

}  // namespace Framework
