#pragma once
// The script bindings of the engine helpers.

namespace velde::lua {
class State;
}

namespace Framework {

// API, EditorUtils, the extension methods of RectTransform, Transform and SceneObject,
// RenderTexture's pool, and Util's conversions and content checks (ui_helpers_lua.cpp).
// After the engine, render, resource and UI root bindings.
void RegisterUIHelperBindings(velde::lua::State& state);

}  // namespace Framework
