#pragma once
// Rigidbody: makes its object's colliders move under the physics (dynamic) or under the
// transform (kinematic). Dynamic bodies write their pose to the transform after each
// step; kinematic ones follow the transform and push what they touch. Values set before
// the body exists (no enabled collider yet) are kept and applied when it does.

#include "engine/core/behaviour.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace velde {

class Collider;

namespace detail {
struct BodyProxy;
class PhysicsWorld;
}

class Rigidbody final : public Behaviour {
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& other);
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float mass);  // values <= 0 are taken as 1e-7
    bool useGravity() const { return use_gravity_; }
    void SetUseGravity(bool use);
    bool isKinematic() const { return is_kinematic_; }
    void SetIsKinematic(bool kinematic);
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angular_drag_; }
    void SetAngularDrag(float drag);
    // RigidbodyConstraints bits (physics.h).
    int constraints() const { return constraints_; }
    void SetConstraints(int bits);

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(const glm::vec3& w);

    // The body's pose: the object's world position and rotation.
    glm::vec3 position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& r);

    // A force (mass × acceleration) for the next step, or an instant change of momentum.
    void AddForce(const glm::vec3& force);
    void AddImpulse(const glm::vec3& impulse);
    bool IsSleeping() const;
    void WakeUp();

    // The collider that is this body's shape, or null while there is none.
    Collider* shapeCollider() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class detail::PhysicsWorld;
    void Changed();

    float mass_ = 1.0f;
    bool use_gravity_ = true;
    bool is_kinematic_ = false;
    float drag_ = 0.0f;
    float angular_drag_ = 0.05f;
    int constraints_ = 0;
    glm::vec3 velocity_{0.0f};
    glm::vec3 angular_velocity_{0.0f};
    glm::vec3 pending_force_{0.0f};
    bool in_physics_ = false;
    std::weak_ptr<detail::BodyProxy> body_;
    std::weak_ptr<detail::PhysicsWorld> world_;
};

}  // namespace velde
