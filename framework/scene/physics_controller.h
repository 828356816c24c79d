#pragma once
// PhysicsController: a scene object's rigid body as the scripts drive it (values buffered
// until the body is there), with optional feeler rays cast forward every physics step that
// select the objects in front; SelectController: the receiver of those selections.

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/physics/rigidbody.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace velde {
class Rigidbody;
class SceneObject;
}  // namespace velde

class SelectController : public velde::Behaviour {
public:
    std::string _onHitSelect = "OnHitSelect";
    void CallOnHitSelect(bool isSelect);
};

class PhysicsController : public velde::Behaviour {
public:
    velde::Ref<velde::Rigidbody> _rigidBody;
    glm::vec3 _tempVelocity{0.0f};
    glm::quat _tempRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool _tempKinematic = false;
    std::vector<velde::Ref<velde::SceneObject>> raycastObject;
    std::vector<float> raycastRadio{0.9f, 0.9f, 0.8f, 0.8f};
    bool _waitAwakeVelocity = false;
    bool _waitAwakeRotation = false;
    bool _waitAwakeKinematic = false;
    bool _enableRaycastCheck = false;
    float _raycastLength = 1.0f;
    float _raycastOffsetY = 0.5f;
    int _hitLayMask = 0;
    std::vector<velde::Ref<velde::Transform>> _curHitTransforms;
    std::vector<velde::Ref<velde::Transform>> _lastHitTransforms;
    velde::Ref<SelectController> _selectController;
    bool _appQuit = false;
    std::string _onClearSelect = "OnClearSelect";

    void SetVelocity(float x, float y, float z);
    void SetRotation(const glm::quat& rotation);
    // The body's rotation; the identity while there is no body.
    glm::quat GetRotation() const;
    void EnableKinematic(bool enable);
    void EnableRaycastCheck(bool enable);
    void SetRaycastLength(float length) { _raycastLength = length; }
    // The mask of the named layers; names no layer has add nothing.
    void SetRaycastLayerMask(const std::vector<std::string>& maskNames);

    void Awake() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationQuit() override { _appQuit = true; }

private:
    void CastFeeler(const glm::vec3& origin, const glm::vec3& direction, float length, bool& appended);
    void CallOnhitSelect(bool isSelect);
    void ClearSelect();
};
