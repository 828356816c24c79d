#pragma once
// The script bindings of the camera-facing behaviours, LineRendererPlayer and ObjectBehaviour.

namespace velde::lua {
class State;
}

namespace Framework {

// Billboard, FaceCamera, LineRendererPlayer, ObjectBehaviour (scene_render_lua.cpp); also
// registers their components.
void RegisterSceneRenderBindings(velde::lua::State& state);

}  // namespace Framework
