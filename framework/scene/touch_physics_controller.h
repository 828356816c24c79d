#pragma once
// The world-touch picker: every physics step it casts the main camera's ray under the finger
// (or the held primary mouse button), sorts what it hits by layer and tag, and tells the
// scripts about selection, dragging over the ground and release.

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"

#include <glm/glm.hpp>

#include <string>

namespace velde {
struct RaycastHit;
struct Ray;
class SceneObject;
}  // namespace velde

class TouchPhysicsController : public velde::Behaviour {
public:
    std::string _onHitSelect = "OnHitSelect";
    std::string _onHitTouch = "OnHitTouch";
    std::string _onHitExcute = "OnHitExcute";
    std::string _onHitOther = "OnHitOther";
    std::string _onHitUI = "OnHitUI";
    std::string _onTouchClick = "OnTouchClick";
    std::string _onReleaseClick = "OnReleaseClick";

    velde::Ref<velde::Transform> _firstHitTransform;
    velde::Ref<velde::Transform> _lastHitTransform;
    velde::Ref<velde::SceneObject> hitTarget;
    glm::vec3 targetPosition{0.0f};
    glm::vec3 comparePosition{0.0f};
    bool _hitting = false;
    bool _isSendClick = false;
    int sceneObjectLayer = 0;
    int groundLayer = 0;

    // A single touch (x, y, 0), else the held primary mouse button's position, else zero.
    glm::vec3 GetInputPosition() const;

    void Start() override;
    void FixedUpdate() override;

    // The transform a hit stands for (raising "OnHitUI" or "OnHitOther" when there is none).
    velde::Transform* SetHitTransFormData(const velde::RaycastHit& hit);
    // One pick at a screen position: the pick pass, then the drag pass.
    void SetRaycastData(const glm::vec3& position);
    // The release of a touch.
    void CallRaycastData();
    // Where the ray meets the plane through point with the given normal (a plane behind the
    // origin too); false, with the zero vector, when the ray runs parallel to it.
    static bool IntersectionOfRayAndFace(const velde::Ray& ray, const glm::vec3& normal, const glm::vec3& point,
                                         glm::vec3& result);
};
