#pragma once
// Teardown of instantiated scene objects: asset references are given back at once rather
// than at the end of the frame, and disposable components get to release what they hold.

namespace velde {
class SceneObject;
}

namespace Framework {

class Core {
public:
    // Nothing for null. Unbinds every asset bound anywhere in obj's tree (inactive objects
    // included), disposes each disposable component of obj and its active descendants, then
    // destroys obj.
    static void DestroySceneObject(velde::SceneObject* obj);
    // Run on every object an asset handle instantiates; nothing to do yet.
    static void InitSceneObject(velde::SceneObject* obj);
};

}  // namespace Framework
