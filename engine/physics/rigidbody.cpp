/*
 * Keeps a body's settings and velocities and passes them on to the Bullet body while there is one.
 * Enabling, disabling and switching between kinematic and dynamic ask the physics world to
 * reconcile the object, while smaller changes are applied to the existing body. Both the proxy and
 * the world are held weakly, so each use locks them first and falls back to the stored values when
 * they are gone. Live velocities are saved before a reconcile, since it may replace the body that
 * holds them.
 */
#include "engine/physics/rigidbody.h"

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace velde {

namespace {

glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

}  // namespace

// Reads the velocities through the getters, so a copy of a moving body starts with its current
// speed and not the last one set. The links to the proxy and the world are left empty: the copy
// must get its own when it is enabled.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Behaviour(other),
      mass_(other.mass_),
      use_gravity_(other.use_gravity_),
      is_kinematic_(other.is_kinematic_),
      drag_(other.drag_),
      angular_drag_(other.angular_drag_),
      constraints_(other.constraints_),
      velocity_(other.velocity()),
      angular_velocity_(other.angularVelocity()) {}

Rigidbody::~Rigidbody() {
    // The proxy can outlive this component, so its raw pointer back is cleared, but only if it
    // still points here and not to another body.
    if (auto p = body_.lock())
        if (p->rigidbody == this) p->rigidbody = nullptr;
}

void Rigidbody::OnEnable() {
    in_physics_ = true;
    auto world = detail::PhysicsWorld::Get(true);
    // Without an engine there is no world; world_ stays empty and the setters just store their
    // values.
    if (!world) return;
    world_ = world;
    world->Reconcile(*sceneObject());
}

void Rigidbody::OnDisable() {
    in_physics_ = false;
    // Must come before Reconcile, which may drop the body. Only a dynamic body's velocity is
    // saved; for a kinematic one the stored values stand.
    if (auto p = body_.lock()) {
        if (p->body && p->kind == detail::ProxyKind::Dynamic) {
            velocity_ = ToGlm(p->body->getLinearVelocity());
            angular_velocity_ = ToGlm(p->body->getAngularVelocity());
        }
    }
    if (auto world = world_.lock()) world->Reconcile(*sceneObject());
}

void Rigidbody::Changed() {
    if (auto world = world_.lock()) world->ApplyBodySettings(*this);
}

void Rigidbody::SetMass(float mass) {
    // NaN also fails the comparison and becomes 1e-7. A mass above zero matters because Bullet
    // treats zero mass as static and AddImpulse divides by it.
    mass_ = mass > 0 ? mass : 1e-7f;
    Changed();
}

void Rigidbody::SetUseGravity(bool use) {
    use_gravity_ = use;
    Changed();
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (is_kinematic_ == kinematic) return;
    if (auto p = body_.lock(); p && p->body && p->kind == detail::ProxyKind::Dynamic) {
        velocity_ = ToGlm(p->body->getLinearVelocity());
        angular_velocity_ = ToGlm(p->body->getAngularVelocity());
    }
    is_kinematic_ = kinematic;
    // world_ stays set after OnDisable, so in_physics_ is what keeps a disabled component from
    // reconciling; the new flag is then used at the next enable.
    if (auto world = world_.lock(); world && in_physics_) world->Reconcile(*sceneObject());
}

void Rigidbody::SetDrag(float drag) {
    drag_ = drag;
    Changed();
}

void Rigidbody::SetAngularDrag(float drag) {
    angular_drag_ = drag;
    Changed();
}

void Rigidbody::SetConstraints(int bits) {
    // Bits outside kFreezeAll are dropped.
    constraints_ = bits & kFreezeAll;
    Changed();
}

glm::vec3 Rigidbody::velocity() const {
    if (auto p = body_.lock(); p && p->body) return ToGlm(p->body->getLinearVelocity());
    return velocity_;
}

// The full vector is stored, but the live body gets it multiplied per axis by its linear factor:
// (3, 4, 5) with y frozen becomes (3, 0, 5). The body is then woken, as a sleeping one would not
// move.
void Rigidbody::SetVelocity(const glm::vec3& v) {
    velocity_ = v;
    if (auto p = body_.lock(); p && p->body && p->kind == detail::ProxyKind::Dynamic) {
        p->body->setLinearVelocity(ToBt(v) * p->body->getLinearFactor());  // frozen axes stay still
        p->body->activate(true);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    if (auto p = body_.lock(); p && p->body) return ToGlm(p->body->getAngularVelocity());
    return angular_velocity_;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    angular_velocity_ = w;
    if (auto p = body_.lock(); p && p->body && p->kind == detail::ProxyKind::Dynamic) {
        p->body->setAngularVelocity(ToBt(w) * p->body->getAngularFactor());
        p->body->activate(true);
    }
}

glm::vec3 Rigidbody::position() const { return transform()->position(); }
glm::quat Rigidbody::rotation() const { return transform()->rotation(); }

void Rigidbody::SetPosition(const glm::vec3& p) {
    // The transform moves first because Teleport makes the proxy follow it.
    transform()->SetPosition(p);
    if (auto proxy = body_.lock())
        if (auto world = world_.lock()) world->Teleport(*proxy);
}

void Rigidbody::SetRotation(const glm::quat& r) {
    transform()->SetRotation(r);
    if (auto proxy = body_.lock())
        if (auto world = world_.lock()) world->Teleport(*proxy);
}

// Without a dynamic body the force is dropped, not kept for later.
void Rigidbody::AddForce(const glm::vec3& force) {
    if (auto p = body_.lock(); p && p->body && p->kind == detail::ProxyKind::Dynamic) {
        p->body->applyCentralForce(ToBt(force));
        p->body->activate(true);
    }
}

void Rigidbody::AddImpulse(const glm::vec3& impulse) {
    if (auto p = body_.lock(); p && p->body && p->kind == detail::ProxyKind::Dynamic) {
        p->body->applyCentralImpulse(ToBt(impulse));
        p->body->activate(true);
    } else if (!is_kinematic_) {
        // With no dynamic body to push, the impulse becomes a change of the stored velocity: 10 on
        // a mass of 2 adds 5.
        velocity_ += impulse / mass_;
    }
}

// False also when there is no body or it is not dynamic.
bool Rigidbody::IsSleeping() const {
    auto p = body_.lock();
    return p && p->body && p->kind == detail::ProxyKind::Dynamic && !p->body->isActive();
}

void Rigidbody::WakeUp() {
    // Passing true forces activation even for kinematic bodies, which Bullet otherwise skips.
    if (auto p = body_.lock(); p && p->body) p->body->activate(true);
}

Collider* Rigidbody::shapeCollider() const {
    auto p = body_.lock();
    return p ? p->collider : nullptr;
}

}  // namespace velde
