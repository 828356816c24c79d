#pragma once
// The scene-interaction behaviours for the scripts and for scene data (scene_lua.cpp).

namespace velde::lua {
class State;
}

namespace Framework {

// The physics components and the touch, contact and helper behaviours, for templates and
// scenes; also names the content project's layers. Safe to call more than once.
void RegisterSceneComponents();
// Their script classes; calls RegisterSceneComponents first.
void RegisterSceneBindings(velde::lua::State& state);

}  // namespace Framework
