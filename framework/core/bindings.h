#pragma once
// Registers every native class the scripts can reach. Each subsystem keeps its bindings
// in its own *_lua.cpp beside the code it binds and adds one call here.

namespace velde::lua {
class State;
}

namespace Framework {

void RegisterAllBindings(velde::lua::State& state);

// Scene objects, components, transforms, time, application facts (engine_lua.cpp).
void RegisterEngineBindings(velde::lua::State& state);
// App, AppInfo, FrameworkConfig, Util, LuaAgent (core_lua.cpp).
void RegisterCoreBindings(velde::lua::State& state);

namespace Resource {
// ResourceManager and its requests, ResCounter, AssetWrap, BundleWrap (resource_lua.cpp).
void RegisterResourceBindings(velde::lua::State& state);
}  // namespace Resource

}  // namespace Framework
