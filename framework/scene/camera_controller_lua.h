#pragma once
// The world camera's controller for scene data and the scripts (camera_controller_lua.cpp).

namespace velde::lua {
class State;
}

namespace Framework {

// CameraController as a component of stored objects.
void RegisterCameraComponents();
// Its script class (Camera and Transform must be declared already).
void RegisterCameraBindings(velde::lua::State& state);

}  // namespace Framework
