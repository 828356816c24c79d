/*
 * Components that give an object a shape and motion in the 2D physics. They hold the settings,
 * while the physics world, a friend of both classes, makes the Box2D side and sets or clears
 * `proxy_` and `body_`. A null link means the physics holds nothing for that component at the
 * moment. The world itself is held weakly, so a component does not keep it alive.
 */
#pragma once
// 2D physics: colliders in the xy plane of their object, bodies that move in it and turn
// about z. As in 3D, the object's first enabled collider is its body's shape. Contacts
// are reported when at least one of the two bodies is dynamic.

#include "engine/core/behaviour.h"

#include <glm/glm.hpp>

#include <memory>

namespace velde {

class Rigidbody2D;

namespace detail {
struct Body2D;
struct BodyProxy2D;
class PhysicsWorld;
}

class Collider2D : public Behaviour {
public:
    ~Collider2D() override;

    bool isTrigger() const { return is_trigger_; }
    void SetIsTrigger(bool trigger);
    const glm::vec2& offset() const { return offset_; }
    void SetOffset(const glm::vec2& offset);
    // Takes the body its proxy is tied to; failing that, looks for a Rigidbody2D on the object.
    Rigidbody2D* attachedRigidbody() const;
    bool inWorld() const { return proxy_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider2D() = default;
    Collider2D(const Collider2D& other);
    void ShapeChanged();

private:
    friend class detail::PhysicsWorld;
    // Full width and height before the object's world scale; the world halves them for Box2D.
    virtual glm::vec2 boxSize() const = 0;

    bool is_trigger_ = false;
    // Set from OnEnable to OnDisable, even while no proxy exists yet.
    bool in_physics_ = false;
    glm::vec2 offset_{0.0f};
    std::shared_ptr<detail::BodyProxy2D> proxy_;
    std::weak_ptr<detail::PhysicsWorld> world_;
};

class BoxCollider2D final : public Collider2D {
public:
    BoxCollider2D() = default;
    BoxCollider2D(const BoxCollider2D&) = default;
    const glm::vec2& size() const { return size_; }
    void SetSize(const glm::vec2& size);

private:
    glm::vec2 boxSize() const override { return size_; }
    glm::vec2 size_{1.0f};
};

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

class Rigidbody2D final : public Behaviour {
public:
    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& other);
    ~Rigidbody2D() override;

    RigidbodyType2D bodyType() const { return body_type_; }
    void SetBodyType(RigidbodyType2D type);
    bool isKinematic() const { return body_type_ == RigidbodyType2D::Kinematic; }
    void SetIsKinematic(bool kinematic);
    float mass() const { return mass_; }
    void SetMass(float mass);
    float gravityScale() const { return gravity_scale_; }
    void SetGravityScale(float scale);

    glm::vec2 velocity() const;
    void SetVelocity(const glm::vec2& v);
    float angularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degrees);
    glm::vec2 position() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class detail::PhysicsWorld;
    void Changed();

    RigidbodyType2D body_type_ = RigidbodyType2D::Dynamic;
    float mass_ = 1.0f;
    float gravity_scale_ = 1.0f;
    // Returned by velocity() only while there is no body, and used to start a newly made one.
    glm::vec2 velocity_{0.0f};
    float angular_velocity_ = 0.0f;
    bool in_physics_ = false;
    // Owned by the world, which nulls it when the body is destroyed or passes to another
    // Rigidbody2D.
    detail::Body2D* body_ = nullptr;
    std::weak_ptr<detail::PhysicsWorld> world_;
};

}  // namespace velde
