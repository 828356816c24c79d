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
// Screen, SystemInfo, Input, Touch, TouchPhase, DeviceOrientation (device_lua.cpp).
void RegisterDeviceBindings(velde::lua::State& state);
// App, AppInfo, FrameworkConfig, Util, LuaAgent (core_lua.cpp).
void RegisterCoreBindings(velde::lua::State& state);
// NetworkManager, NetworkSocket, SocketState, SessionState; App.networkManager (network_lua.cpp).
void RegisterNetworkBindings(velde::lua::State& state);
// HttpRequestManager, HttpRequest, DownloadType, DownloadStatus; App.httpRequestManager (http_lua.cpp).
void RegisterHttpBindings(velde::lua::State& state);
// ObjectManager, TemplatePoolManager, SceneLoadManager, ReferenceCollector, typed variables
// (templates_lua.cpp; after the core, as it adds the managers' accessors to App).
void RegisterTemplateBindings(velde::lua::State& state);

namespace HotUpdate {
// HotUpdateRunner, the owner of an update run (hotupdate_lua.cpp).
void RegisterHotUpdateBindings(velde::lua::State& state);
}  // namespace HotUpdate

namespace Resource {
// ResourceManager and its requests, ResCounter, AssetWrap, BundleWrap (resource_lua.cpp).
void RegisterResourceBindings(velde::lua::State& state);
}  // namespace Resource

}  // namespace Framework
