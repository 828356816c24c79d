/*
 * Relays script commands to a rigid body and, on physics steps, casts rays to tell the objects
 * ahead whether they are hit. Velocity, rotation and the kinematic state wait in temporary fields,
 * with a flag each, until Awake finds the body. FixedUpdate gathers hits into _curHitTransforms,
 * compares them with _lastHitTransforms and notifies the SelectController on each hit object's
 * parent. ClearSelect drops both lists, so the next step starts with no memory of earlier hits.
 */
#include "framework/scene/physics_controller.h"

#include "engine/core/layers.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "framework/base/script_events.h"

#include <algorithm>

void SelectController::CallOnHitSelect(bool isSelect) { Framework::RaiseScriptEvent(this, _onHitSelect, isSelect); }

void PhysicsController::Awake() {
    _rigidBody = GetComponent<velde::Rigidbody>();
    // A flag is cleared only once its value has reached the body. A value that no script has set
    // leaves the body's own setting alone.
    if (_waitAwakeVelocity && _rigidBody) {
        _rigidBody->SetVelocity(_tempVelocity);
        _waitAwakeVelocity = false;
    }
    if (_waitAwakeRotation && _rigidBody) {
        _rigidBody->SetRotation(_tempRotation);
        _waitAwakeRotation = false;
    }
    if (_waitAwakeKinematic && _rigidBody) {
        _rigidBody->SetIsKinematic(_tempKinematic);
        _waitAwakeKinematic = false;
    }
}

void PhysicsController::SetVelocity(float x, float y, float z) {
    _tempVelocity = glm::vec3(x, y, z);
    if (_rigidBody) {
        _rigidBody->SetVelocity(_tempVelocity);
        _waitAwakeVelocity = false;
    } else {
        _waitAwakeVelocity = true;
    }
}

void PhysicsController::SetRotation(const glm::quat& rotation) {
    if (_rigidBody) {
        _rigidBody->SetRotation(rotation);
        _waitAwakeRotation = false;
    } else {
        _tempRotation = rotation;
        _waitAwakeRotation = true;
    }
}

glm::quat PhysicsController::GetRotation() const {
    return _rigidBody ? _rigidBody->rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

void PhysicsController::EnableKinematic(bool enable) {
    if (_rigidBody) {
        _rigidBody->SetIsKinematic(enable);
        _waitAwakeKinematic = false;
    } else {
        _tempKinematic = enable;
        _waitAwakeKinematic = true;
    }
}

void PhysicsController::EnableRaycastCheck(bool enable) {
    _enableRaycastCheck = enable;
    if (!enable) {
        Framework::RaiseScriptEvent(this, _onClearSelect);
        ClearSelect();
    }
}

// Layer 8 gives 256 and layer 9 gives 512, so naming both yields 768. A negative index is skipped
// because shifting by a negative count is undefined. An empty list yields 0.
void PhysicsController::SetRaycastLayerMask(const std::vector<std::string>& maskNames) {
    int mask = 0;
    for (const auto& name : maskNames) {
        const int layer = velde::LayerMask::NameToLayer(name);
        if (layer >= 0) mask |= 1 << layer;
    }
    _hitLayMask = mask;
}

void PhysicsController::CastFeeler(const glm::vec3& origin, const glm::vec3& direction, float length, bool& appended) {
    for (const velde::RaycastHit& hit : velde::Physics::RaycastAll(origin, direction, length, _hitLayMask)) {
        velde::Transform* t = hit.transform();
        // Hits without a parent are dropped because the SelectController is looked up on the
        // parent.
        if (!t || !t->parent()) continue;
        if (std::find(_curHitTransforms.begin(), _curHitTransforms.end(), t) != _curHitTransforms.end()) continue;
        _curHitTransforms.emplace_back(t);
        appended = true;
    }
}

void PhysicsController::FixedUpdate() {
    if (!_enableRaycastCheck || !(_raycastLength > 0) || !_rigidBody) return;
    velde::Transform* self = transform();
    const glm::vec3 origin = self->position() + glm::vec3(0.0f, _raycastOffsetY, 0.0f);
    _curHitTransforms.clear();
    bool appended = false;
    CastFeeler(origin, self->forward(), _raycastLength, appended);
    for (size_t j = 0; j < raycastObject.size(); ++j) {
        velde::SceneObject* o = raycastObject[j].get();
        if (!o) continue;
        // With _raycastLength 5 and the default factors, the object at index 2 gets a ray of 0.8 *
        // 5 = 4; an index past the end of raycastRadio gets the full 5.
        const float factor = j < raycastRadio.size() ? raycastRadio[j] : 1.0f;
        CastFeeler(origin, o->transform()->forward(), factor * _raycastLength, appended);
    }
    // Objects that left are told before those still hit. If two children of one parent were hit
    // and one drops out, the parent hears false, then true, and ends up selected.
    for (const auto& last : _lastHitTransforms) {
        if (!last || std::find(_curHitTransforms.begin(), _curHitTransforms.end(), last) != _curHitTransforms.end())
            continue;
        velde::Transform* parent = last->parent();
        _selectController = parent ? parent->GetComponent<SelectController>() : nullptr;
        CallOnhitSelect(false);
    }
    // Loops over a copy because a handler may call EnableRaycastCheck(false), which empties
    // _curHitTransforms. Objects that stay hit get true again on every step.
    for (const auto& cur : std::vector<velde::Ref<velde::Transform>>(_curHitTransforms)) {
        if (!cur) continue;
        velde::Transform* parent = cur->parent();
        _selectController = parent ? parent->GetComponent<SelectController>() : nullptr;
        CallOnhitSelect(true);
    }
    _lastHitTransforms = _curHitTransforms;
    // With no usable hit, appended is still false, so the clear event repeats on every such step.
    if (!appended) {
        ClearSelect();
        Framework::RaiseScriptEvent(this, _onClearSelect);
    }
}

void PhysicsController::CallOnhitSelect(bool isSelect) {
    if (_appQuit) return;
    if (SelectController* s = _selectController.get()) s->CallOnHitSelect(isSelect);
}

void PhysicsController::ClearSelect() {
    _selectController.reset();
    _curHitTransforms.clear();
    _lastHitTransforms.clear();
}

void PhysicsController::OnDisable() { ClearSelect(); }
void PhysicsController::OnDestroy() { ClearSelect(); }
