#pragma once
// What the physics world tells behaviours after a step.
//
// A behaviour that wants contact messages also derives from PhysicsMessages. After each
// fixed step the world calls, on every behaviour of both scene objects of a contact (whether
// the behaviour is enabled or not, as long as its object is active):
//   3D: OnCollisionEnter / Stay / Exit with a Collision, OnTriggerEnter / Stay / Exit with the
//       other collider;
//   2D: OnCollisionEnter2D / Exit2D with a Collision2D, OnTriggerEnter2D / Exit2D with the
//       other collider.
// The world is locked while these run: colliders and bodies added, removed, enabled or
// disabled in a callback take effect once every message of the step has been delivered. A
// collider destroyed in a callback receives no further message of that step.

#include <glm/glm.hpp>

#include <vector>

namespace velde {

class Collider;
class Collider2D;
class Rigidbody;
class Rigidbody2D;
class SceneObject;
class Transform;

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // from the other collider towards this one
    float separation = 0.0f; // negative while the shapes overlap
};

struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's body, if any
    glm::vec3 relativeVelocity{0.0f};
    std::vector<ContactPoint> contacts;  // empty in exit messages
    SceneObject* sceneObject() const;
    Transform* transform() const;
};

struct Collision2D {
    Collider2D* collider = nullptr;    // the other collider
    Rigidbody2D* rigidbody = nullptr;  // the other collider's body, if any
    glm::vec2 relativeVelocity{0.0f};
    SceneObject* sceneObject() const;
    Transform* transform() const;
};

class PhysicsMessages {
public:
    virtual ~PhysicsMessages() = default;
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}
};

}  // namespace velde
