/*
 * Turns one finger or the held primary mouse button into script events. Start resolves the two
 * layers, then FixedUpdate hands the pointer position to SetRaycastData, which classifies ray hits
 * with SetHitTransFormData, picks a target and then follows the drag on a horizontal plane. Once
 * no pointer is held, CallRaycastData reports the release and clears the gesture. The flags and
 * the first and last transforms carry that gesture from one physics step to the next.
 */
#include "framework/scene/touch_physics_controller.h"

#include "engine/core/scene_object.h"
#include "engine/device/device.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "framework/base/script_events.h"
#include "framework/scene/scene_input.h"

#include <optional>

using velde::Device;
using velde::RaycastHit;
using velde::Transform;

// Uses the same priority as FixedUpdate: exactly one touch, then the mouse. A zero result cannot
// be told apart from a pointer at the screen origin.
glm::vec3 TouchPhysicsController::GetInputPosition() const {
    if (Device::touchCount() == 1) {
        const glm::vec2 p = Device::GetTouch(0).position;
        return {p.x, p.y, 0.0f};
    }
    if (Device::GetMouseButton(0)) {
        const glm::vec2 p = Device::mousePosition();
        return {p.x, p.y, 0.0f};
    }
    return glm::vec3(0.0f);
}

// Layer numbers are looked up by name once and cached. Until this has run, both fields hold 0 and
// hits would be sorted against that layer.
void TouchPhysicsController::Start() {
    sceneObjectLayer = Framework::SceneInput::Layer("SceneObject");
    groundLayer = Framework::SceneInput::Layer("Ground");
}

// With two or more touches the touch branch is skipped, so a second finger ends the gesture unless
// the mouse button reads as held.
void TouchPhysicsController::FixedUpdate() {
    if (Device::touchCount() == 1) {
        const glm::vec2 p = Device::GetTouch(0).position;
        SetRaycastData({p.x, p.y, 0.0f});
        return;
    }
    if (Device::GetMouseButton(0)) {
        const glm::vec2 p = Device::mousePosition();
        SetRaycastData({p.x, p.y, 0.0f});
        return;
    }
    // CallRaycastData clears _hitting, so the release is reported once per gesture, and not at all
    // if nothing was picked.
    if (_hitting) CallRaycastData();
}

// This is more than a query, since it can raise an event on each call. An unclassified hit raises
// _onHitOther in the pick pass and again if the drag pass reaches it.
Transform* TouchPhysicsController::SetHitTransFormData(const RaycastHit& hit) {
    Transform* t = hit.transform();
    if (!t) return nullptr;
    Transform* candidate = nullptr;
    velde::SceneObject* o = t->sceneObject();
    if (o->layer() == sceneObjectLayer) {
        if (o->CompareTag("SceneObjectUI")) {
            Framework::RaiseScriptEvent(this, _onHitUI);
            return nullptr;
        }
        // For a scene object the collider's parent is what gets selected. A collider without a
        // parent leaves candidate null and is reported through _onHitOther.
        candidate = t->parent();
    } else if (o->layer() == groundLayer) {
        candidate = t;
    }
    if (candidate) return candidate;
    Framework::RaiseScriptEvent(this, _onHitOther, t->position());
    return nullptr;
}

void TouchPhysicsController::SetRaycastData(const glm::vec3& position) {
    // The pointer asked about is the one being followed: the single touch, else the mouse.
    const int pointerId = Device::touchCount() == 1 ? Device::GetTouch(0).fingerId : -1;
    // Returning here leaves the gesture flags as they are, so a drag that moves over the UI still
    // gets its release later.
    if (Framework::SceneInput::PointerOverUi(pointerId) || Framework::SceneInput::UiHitCount({position.x, position.y}) > 0)
        return;
    velde::Camera* camera = velde::Camera::main();
    if (!camera) return;
    const velde::Ray ray = camera->ScreenPointToRay(position);
    const std::vector<RaycastHit> hits = velde::Physics::RaycastAll(ray.origin, ray.direction);
    // A script event may destroy what a hit names: each hit is looked at through references.
    std::vector<velde::Ref<velde::Collider>> colliders;
    colliders.reserve(hits.size());
    // Kept parallel to hits by index, so colliders[i] tells whether hits[i] may still be used
    // after an event has run.
    for (const RaycastHit& h : hits) colliders.emplace_back(h.collider);
    auto usable = [&](size_t i) { return colliders[i] && hits[i].transform(); };

    // Pick pass: the pickable hit whose own position lies furthest back along z.
    std::optional<size_t> best;
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!usable(i) || !SetHitTransFormData(hits[i])) continue;
        if (!usable(i)) continue;
        const glm::vec3 p = hits[i].transform()->position();
        // The smallest z wins and a tie keeps the earlier hit: z values 4, -2, 1 select -2.
        // Testing best first matters because comparePosition still holds the value of an earlier
        // step.
        if (!best || p.z < comparePosition.z) {
            best = i;
            comparePosition = p;
        }
    }
    if (best && usable(*best)) {
        _hitting = true;
        if (Transform* picked = SetHitTransFormData(hits[*best])) {
            // Taken before the click event, whose handler may destroy the picked object. The raw
            // pointer must not be used after that event.
            velde::Ref<Transform> pickedRef(picked);
            if (!_isSendClick) {
                Framework::RaiseScriptEvent(this, _onTouchClick, picked->position());
                _isSendClick = true;
            }
            // Selection happens once per gesture, while _firstHitTransform stays set. Both fields
            // are filled before the event so that its handler can read them.
            if (pickedRef && !_firstHitTransform) {
                _firstHitTransform = pickedRef;
                _lastHitTransform = pickedRef;
                Framework::RaiseScriptEvent(this, _onHitSelect, pickedRef->position());
            }
        }
    }

    // Drag pass: the first classified hit whose height plane the ray meets.
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!usable(i)) continue;
        Transform* t = SetHitTransFormData(hits[i]);
        if (!t || !colliders[i]) continue;
        // This is the object carrying the collider, while t may be its parent. The drag plane
        // takes its height from the collider's object.
        hitTarget = colliders[i]->sceneObject();
        // A parallel ray also writes zero into targetPosition, and the loop then tries the next
        // hit.
        if (IntersectionOfRayAndFace(ray, glm::vec3(0, 1, 0), hitTarget->transform()->position(), targetPosition)) {
            if (!(_lastHitTransform == t)) _lastHitTransform = t;
            Framework::RaiseScriptEvent(this, _onHitTouch, targetPosition);
            break;
        }
    }
}

// The events go out before the reset, so their handlers can still read the first and last
// transforms of the gesture.
void TouchPhysicsController::CallRaycastData() {
    if (_lastHitTransform) Framework::RaiseScriptEvent(this, _onHitExcute, targetPosition);
    if (_isSendClick) Framework::RaiseScriptEvent(this, _onReleaseClick);
    _firstHitTransform.reset();
    _lastHitTransform.reset();
    _hitting = false;
    _isSendClick = false;
}

bool TouchPhysicsController::IntersectionOfRayAndFace(const velde::Ray& ray, const glm::vec3& normal,
                                                      const glm::vec3& point, glm::vec3& result) {
    const float d = glm::dot(ray.direction, normal);
    if (d == 0.0f) {
        result = glm::vec3(0.0f);
        return false;
    }
    // The distance along the ray is the height gap divided by the ray's approach to the plane.
    // From (0, 10, 0) along (0, -0.6, 0.8) to height 4, t is -6 / -0.6 = 10 and the result is (0,
    // 4, 8).
    const float t = glm::dot(point - ray.origin, normal) / d;
    result = ray.origin + t * ray.direction;
    return true;
}
