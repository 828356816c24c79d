#pragma once
// Deep copies of scene objects (templates or live objects).
//
// The copy's root is named after the original with "(Clone)" appended; children keep
// their names. Active flags, layers, tags, local placement and every
// copyable component are copied. A Ref held by a copied component that names an object or
// component of the original tree names its counterpart in the copy; Refs to anything
// outside the tree are kept. Awake and OnEnable run on the copy once it is complete.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace velde {

class SceneObject;
class Transform;

// Without a parent the copy becomes a root of the active scene. With a parent, the
// original's local placement is kept relative to the parent, or its world placement when
// instantiateInWorldSpace is true.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr,
                         bool instantiateInWorldSpace = false);
// The copy placed at a world position and rotation.
SceneObject* Instantiate(const SceneObject& original, const glm::vec3& position, const glm::quat& rotation,
                         Transform* parent = nullptr);

}  // namespace velde
