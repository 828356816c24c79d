/*
 * Switches colliders on and off, edits rigid body constraints, projects positions to the screen
 * and colours outlines, for one object at a time. The collider switches all end in
 * SetEnabledBelow, which picks components by template type, and CancelCollider and ResetCollider
 * run the six single-kind functions in turn. No earlier state is stored. A null object makes a
 * call do nothing, or return zero for the screen position.
 */
#include "framework/scene/object_handle_utils_physics.h"

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

namespace {

// T chooses the component kind, so one loop serves all six collider classes. Passing false leaves
// inactive descendants out: a collider on a child that is inactive during the call keeps the
// enabled state it had.
template <typename T>
void SetEnabledBelow(velde::SceneObject* obj, bool enabled) {
    if (!obj) return;
    for (T* c : obj->GetComponentsInChildren<T>(false)) c->SetEnabled(enabled);
}

}  // namespace

void ObjectHandleUtils::CancelWheelCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::WheelCollider>(obj, false); }
void ObjectHandleUtils::CancelTerrainCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::TerrainCollider>(obj, false); }
void ObjectHandleUtils::CancelSphereCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::SphereCollider>(obj, false); }
void ObjectHandleUtils::CancelMeshCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::MeshCollider>(obj, false); }
void ObjectHandleUtils::CancelCapsuleCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::CapsuleCollider>(obj, false); }
void ObjectHandleUtils::CancelBoxColliders(velde::SceneObject* obj) { SetEnabledBelow<velde::BoxCollider>(obj, false); }
void ObjectHandleUtils::ResetWheelCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::WheelCollider>(obj, true); }
void ObjectHandleUtils::ResetTerrainCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::TerrainCollider>(obj, true); }
void ObjectHandleUtils::ResetSphereCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::SphereCollider>(obj, true); }
void ObjectHandleUtils::ResetMeshCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::MeshCollider>(obj, true); }
void ObjectHandleUtils::ResetCapsuleCollider(velde::SceneObject* obj) { SetEnabledBelow<velde::CapsuleCollider>(obj, true); }
void ObjectHandleUtils::ResetBoxColliders(velde::SceneObject* obj) { SetEnabledBelow<velde::BoxCollider>(obj, true); }

void ObjectHandleUtils::CancelCollider(velde::SceneObject* obj) {
    CancelWheelCollider(obj);
    CancelTerrainCollider(obj);
    CancelSphereCollider(obj);
    CancelMeshCollider(obj);
    CancelCapsuleCollider(obj);
    CancelBoxColliders(obj);
}

// Enables every collider it finds, not just those CancelCollider turned off. A box collider that
// was already disabled before a CancelCollider and ResetCollider pair comes out enabled.
void ObjectHandleUtils::ResetCollider(velde::SceneObject* obj) {
    ResetWheelCollider(obj);
    ResetTerrainCollider(obj);
    ResetSphereCollider(obj);
    ResetMeshCollider(obj);
    ResetCapsuleCollider(obj);
    ResetBoxColliders(obj);
}

void ObjectHandleUtils::SetBoxCollidersTrigger(velde::SceneObject* obj, bool isTrigger) {
    if (!obj) return;
    for (velde::BoxCollider* c : obj->GetComponentsInChildren<velde::BoxCollider>(false)) c->SetIsTrigger(isTrigger);
}

void ObjectHandleUtils::SetConstraints(velde::SceneObject* obj, bool fpx, bool fpy, bool fpz, bool frx, bool fry, bool frz) {
    velde::Rigidbody* rb = obj ? obj->GetComponent<velde::Rigidbody>() : nullptr;
    if (!rb) return;
    // Starting from the body's current bits keeps any bit outside the six below. The changes
    // gather in a local value, so the body gets a single SetConstraints call.
    int bits = rb->constraints();
    auto put = [&bits](int bit, bool on) { bits = on ? (bits | bit) : (bits & ~bit); };
    // Example: bits 4 with only fpx and fry true becomes 6 here, drops to 2 at fpy, and ends as 2
    // + 32 = 34.
    put(velde::kFreezePositionX, fpx);
    put(velde::kFreezePositionY, fpy);
    put(velde::kFreezePositionZ, fpz);
    put(velde::kFreezeRotationX, frx);
    put(velde::kFreezeRotationY, fry);
    put(velde::kFreezeRotationZ, frz);
    rb->SetConstraints(bits);
}

glm::vec3 ObjectHandleUtils::WorldToScreenPoint(velde::SceneObject* obj) {
    velde::Camera* camera = velde::Camera::main();
    if (!obj || !camera) return glm::vec3(0.0f);
    return camera->WorldToScreenPoint(obj->transform()->position());
}

void ObjectHandleUtils::SetOutlineColor(velde::ui::Outline* target, const glm::vec4& value) {
    if (!target) return;
    target->effectColor = value;
    // Touch comes after the colour is stored, so anything it sets off finds the new value.
    target->Touch();
}

void ObjectHandleUtils::SetTextOutlineColor(velde::ui::Text* target, const glm::vec4& value) {
    // The scene object is needed below to attach an outline, so a text without one is turned away
    // first.
    if (!target || !target->sceneObject()) return;
    velde::ui::Outline* outline = target->GetComponent<velde::ui::Outline>();
    if (!outline) outline = target->sceneObject()->AddComponent<velde::ui::Outline>();
    if (outline) SetOutlineColor(outline, value);
}
