#pragma once
// The script bindings of the resource subsystem.

namespace velde::lua {
class State;
}

namespace Framework {

namespace Resource {
// ResourceManager and its requests, ResCounter, AssetWrap, BundleWrap (resource_lua.cpp).
void RegisterResourceBindings(velde::lua::State& state);
}  // namespace Resource

// ObjectManager, TemplatePoolManager, SceneLoadManager, ReferenceCollector, typed variables
// (templates_lua.cpp).
void RegisterTemplateBindings(velde::lua::State& state);

}  // namespace Framework
