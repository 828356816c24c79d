/*
 * Ties the 2D collider and body components to the physics world. Enabling sets `in_physics_` and
 * asks the current engine's world to reconcile the object; disabling clears the flag and lets the
 * world drop what is no longer wanted. Setters store the new value first and then notify the
 * world, which reads it back from the component. While a Box2D body exists it holds the live
 * velocities; otherwise the component's own fields do.
 */
#include "engine/physics/collider_2d.h"

#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"

namespace velde {

// Copies settings only. The proxy, the world link and `in_physics_` start empty, so the copy joins
// the physics through its own OnEnable.
Collider2D::Collider2D(const Collider2D& other)
    : Behaviour(other), is_trigger_(other.is_trigger_), offset_(other.offset_) {}

Collider2D::~Collider2D() {
    if (proxy_) {
        if (auto world = world_.lock()) world->Forget2D(*proxy_);
        // The world may hold the proxy longer than this collider lives, so the back pointer is
        // cleared.
        proxy_->collider = nullptr;
    }
}

void Collider2D::OnEnable() {
    // Set before the reconcile, which takes up only colliders that carry the flag.
    in_physics_ = true;
    auto world = detail::PhysicsWorld::Get(true);
    if (!world) return;
    world_ = world;
    world->Reconcile2D(*sceneObject());
}

void Collider2D::OnDisable() {
    in_physics_ = false;
    if (auto world = world_.lock()) world->Leave2D(*this);
}

void Collider2D::SetIsTrigger(bool trigger) {
    if (is_trigger_ == trigger) return;
    is_trigger_ = trigger;
    ShapeChanged();
}

void Collider2D::SetOffset(const glm::vec2& offset) {
    if (offset_ == offset) return;
    offset_ = offset;
    ShapeChanged();
}

void Collider2D::ShapeChanged() {
    if (auto world = world_.lock()) world->Rebuild2D(*this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    if (proxy_ && proxy_->owner && proxy_->owner->rigidbody) return proxy_->owner->rigidbody;
    SceneObject* o = sceneObject();
    return o ? o->GetComponent<Rigidbody2D>() : nullptr;
}

void BoxCollider2D::SetSize(const glm::vec2& size) {
    if (size_ == size) return;
    size_ = size;
    ShapeChanged();
}

// Reads through velocity(), so a copy of a moving body gets its live velocity, not the last stored
// one.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& other)
    : Behaviour(other),
      body_type_(other.body_type_),
      mass_(other.mass_),
      gravity_scale_(other.gravity_scale_),
      velocity_(other.velocity()),
      angular_velocity_(other.angularVelocity()) {}

Rigidbody2D::~Rigidbody2D() {
    if (body_ && body_->rigidbody == this) body_->rigidbody = nullptr;
}

void Rigidbody2D::OnEnable() {
    in_physics_ = true;
    auto world = detail::PhysicsWorld::Get(true);
    if (!world) return;
    world_ = world;
    world->Reconcile2D(*sceneObject());
}

void Rigidbody2D::OnDisable() {
    in_physics_ = false;
    if (body_) {
        velocity_ = velocity();
        angular_velocity_ = angularVelocity();
    }
    if (auto world = world_.lock()) world->Reconcile2D(*sceneObject());
}

void Rigidbody2D::Changed() {
    if (auto world = world_.lock()) world->ApplyBodySettings2D(*this);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (body_type_ == type) return;
    body_type_ = type;
    // The Box2D body type is set only by a reconcile. While disabled the stored type waits for the
    // next enable.
    if (auto world = world_.lock(); world && in_physics_) world->Reconcile2D(*sceneObject());
}

void Rigidbody2D::SetIsKinematic(bool kinematic) {
    SetBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}

void Rigidbody2D::SetMass(float mass) {
    // Zero, negative and NaN all fail the test and become 1e-4.
    mass_ = mass > 0 ? mass : 1e-4f;
    Changed();
}

void Rigidbody2D::SetGravityScale(float scale) {
    gravity_scale_ = scale;
    Changed();
}

glm::vec2 Rigidbody2D::velocity() const {
    if (body_) {
        b2Vec2 v = body_->body->GetLinearVelocity();
        return {v.x, v.y};
    }
    return velocity_;
}

void Rigidbody2D::SetVelocity(const glm::vec2& v) {
    velocity_ = v;
    if (body_) body_->body->SetLinearVelocity(b2Vec2(v.x, v.y));
}

float Rigidbody2D::angularVelocity() const {
    // Box2D counts in radians: pi per second reads as 180 here.
    if (body_) return glm::degrees(body_->body->GetAngularVelocity());
    return angular_velocity_;
}

void Rigidbody2D::SetAngularVelocity(float degrees) {
    angular_velocity_ = degrees;
    if (body_) body_->body->SetAngularVelocity(glm::radians(degrees));
}

glm::vec2 Rigidbody2D::position() const {
    glm::vec3 p = transform()->position();
    return {p.x, p.y};
}

}  // namespace velde
