#pragma once
// Registers every native class the scripts can reach. Each subsystem declares its own
// registration in its own *_lua.h beside the code it binds; this list calls them in order.

namespace velde::lua {
class State;
}

namespace Framework {

void RegisterAllBindings(velde::lua::State& state);

// Scene objects, components, transforms, time, application facts (engine_lua.cpp).
void RegisterEngineBindings(velde::lua::State& state);
// Screen, SystemInfo, Input, Touch, TouchPhase, DeviceOrientation (device_lua.cpp).
void RegisterDeviceBindings(velde::lua::State& state);
// App (with its managers), AppInfo, FrameworkConfig, Util, LuaAgent (core_lua.cpp).
void RegisterCoreBindings(velde::lua::State& state);
// Camera, Light, renderers, ParticleSystem, Texture, Shader, Util.WorldToScreenPoint (render_lua.cpp).
void RegisterRenderBindings(velde::lua::State& state);
// Button, Toggle, ToggleGroup, Slider, ScrollRect, InputField, Dropdown, their events,
// LayoutRebuilder (ui_controls_lua.cpp).
void RegisterUIControlBindings(velde::lua::State& state);

}  // namespace Framework
