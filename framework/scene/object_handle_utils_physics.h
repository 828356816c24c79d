#pragma once
// Static helpers the scripts use on scene objects: collider switching, box triggers, body
// constraints and screen positions. "Below obj" means obj and its active descendants.

#include <glm/glm.hpp>

namespace velde {
class SceneObject;
namespace ui {
class Outline;
class Text;
}  // namespace ui
}  // namespace velde

class ObjectHandleUtils {
public:
    static void CancelWheelCollider(velde::SceneObject* obj);
    static void CancelTerrainCollider(velde::SceneObject* obj);
    static void CancelSphereCollider(velde::SceneObject* obj);
    static void CancelMeshCollider(velde::SceneObject* obj);
    static void CancelCapsuleCollider(velde::SceneObject* obj);
    static void CancelBoxColliders(velde::SceneObject* obj);
    static void ResetWheelCollider(velde::SceneObject* obj);
    static void ResetTerrainCollider(velde::SceneObject* obj);
    static void ResetSphereCollider(velde::SceneObject* obj);
    static void ResetMeshCollider(velde::SceneObject* obj);
    static void ResetCapsuleCollider(velde::SceneObject* obj);
    static void ResetBoxColliders(velde::SceneObject* obj);
    // Every kind, in the order wheel, terrain, sphere, mesh, capsule, box.
    static void CancelCollider(velde::SceneObject* obj);
    static void ResetCollider(velde::SceneObject* obj);
    static void SetBoxCollidersTrigger(velde::SceneObject* obj, bool isTrigger);
    // On obj's rigid body (if any): each of the six bits set or cleared (position x 2, y 4,
    // z 8, rotation x 16, y 32, z 64).
    static void SetConstraints(velde::SceneObject* obj, bool freezePositionX, bool freezePositionY, bool freezePositionZ,
                               bool freezeRotationX, bool freezeRotationY, bool freezeRotationZ);
    // obj's position in the main camera's screen space (pixels, z = depth); zero without a
    // main camera or object.
    static glm::vec3 WorldToScreenPoint(velde::SceneObject* obj);
    // The outline effect's colour := value (rgba 0..1).
    static void SetOutlineColor(velde::ui::Outline* target, const glm::vec4& value);
    // The text's outline effect (attached first if it has none) gets the colour.
    static void SetTextOutlineColor(velde::ui::Text* target, const glm::vec4& value);
};

namespace Framework {

class ObjectHandleUtils {
public:
    static void CancelBoxColliders(velde::SceneObject* obj) { ::ObjectHandleUtils::CancelBoxColliders(obj); }
};

}  // namespace Framework
