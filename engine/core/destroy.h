#pragma once
// Destruction of scene objects and components.
//
// Destroy takes effect at the end of the current frame (called between frames: at the end
// of the next one); the object stays alive and reachable until then.
// Destroying a scene object takes its components and children; destroying a component
// removes it from its object. The Transform cannot be destroyed on its own.
// DestroyImmediate runs OnDisable and OnDestroy now; memory is released once no engine
// callback is running, so a behaviour may destroy itself from its own hooks.

namespace velde {

class Object;
class SceneObject;

void Destroy(Object* object);
void DestroyImmediate(Object* object);

// Moves a root object (and its children) to the keep-alive scene, which scene loads leave alone.
void DontDestroyOnLoad(SceneObject* object);

}  // namespace velde
