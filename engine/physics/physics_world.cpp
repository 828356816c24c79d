/*
 * Runs Bullet for 3D and Box2D for 2D on behalf of one engine and keeps both matched to the scene.
 * Components ask for changes through the Reconcile family, which compares what an object has
 * enabled with what the physics holds for it and makes, keeps or drops proxies. Each Step pushes
 * moved transforms in, simulates, pulls the results out, compares contacts with the step before
 * and delivers messages. While messages run, `locked_` turns changes into queue entries that
 * Unlock works off afterwards. Rays and debug lines read the same proxies.
 */
#include "engine/physics/physics_world.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/layer_matrix.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/rigidbody.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>

namespace velde {
namespace detail {

// The engine's hook-failure report (engine/core), so a failing message reads like a
// failing hook.
void ReportHookFailure(const Object& where, const char* hook, std::exception_ptr error);

namespace {

btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
// glm's constructor takes w first and Bullet's takes it last. Mixing up the two orders compiles
// and gives a wrong rotation.
btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

BodyProxy* ProxyOf(const btCollisionObject* o) { return o ? static_cast<BodyProxy*>(o->getUserPointer()) : nullptr; }
BodyProxy2D* ProxyOf(b2Fixture* f) {
    return f ? reinterpret_cast<BodyProxy2D*>(f->GetUserData().pointer) : nullptr;
}

// A Follower counts as moving, since its object carries it along and it can so enter a trigger.
bool Moves(ProxyKind k) { return k != ProxyKind::Static; }

// The turn about z, read from where the rotation sends the x axis: 90 degrees about z sends it to
// (0, 1, 0), and atan2(1, 0) is pi/2.
float AngleOf(const glm::quat& rotation) {
    glm::vec3 x = rotation * glm::vec3(1, 0, 0);
    return std::atan2(x.y, x.x);
}

// Keyed by address and held weakly. An engine made where a dead one stood finds an expired entry
// and gets a world of its own.
std::unordered_map<Engine*, std::weak_ptr<PhysicsWorld>>& Worlds() {
    static std::unordered_map<Engine*, std::weak_ptr<PhysicsWorld>> worlds;
    return worlds;
}

// Which pairs the broadphase hands to the narrowphase: layers that collide, never two
// colliders of one object, and of two colliders that do not move under the physics only a
// moving one against a trigger.
struct LayerFilter final : btOverlapFilterCallback {
    // Bullet asks this when it adds a pair and then keeps an accepted pair without asking again. A
    // changed layer, kind or trigger flag therefore takes effect by making the proxy again.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        BodyProxy* a = ProxyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        BodyProxy* b = ProxyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b || a->object == b->object) return false;
        if (LayerCollisionIgnored(a->layer, b->layer)) return false;
        if (a->kind == ProxyKind::Dynamic || b->kind == ProxyKind::Dynamic) return true;
        // Past this point neither side is Dynamic. A Kinematic against a Static trigger gives a
        // pair, a Kinematic against a plain Static does not, and two Statics give none even if one
        // is a trigger.
        if (!Moves(a->kind) && !Moves(b->kind)) return false;
        return a->trigger || b->trigger;
    }
};

// Box2D does not allow its world to be changed inside these callbacks, so begin and end are only
// queued here and told to the behaviours after the step.
struct Listener2D final : b2ContactListener {
    explicit Listener2D(PhysicsWorld& w) : world(w) {}
    void BeginContact(b2Contact* c) override { Record(c, true); }
    void EndContact(b2Contact* c) override { Record(c, false); }
    void Record(b2Contact* c, bool begin) {
        // Contacts dropped outside a step (a fixture or body removed) end silently.
        if (!world.stepping2d()) return;
        BodyProxy2D* a = ProxyOf(c->GetFixtureA());
        BodyProxy2D* b = ProxyOf(c->GetFixtureB());
        if (!a || !b || !a->collider || !b->collider) return;
        // The lower id goes first whichever fixture Box2D calls A, so the order in which the two
        // sides are told does not depend on Box2D.
        if (b->id < a->id) std::swap(a, b);
        // Holds Refs, because a message delivered earlier may destroy a collider that this event
        // names.
        world.Queue2D({begin, a->trigger || b->trigger, Ref<Collider2D>(a->collider), Ref<Collider2D>(b->collider)});
    }
    PhysicsWorld& world;
};

struct Filter2D final : b2ContactFilter {
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        BodyProxy2D* a = ProxyOf(fa);
        BodyProxy2D* b = ProxyOf(fb);
        if (!a || !b || a->owner == b->owner) return false;
        if (LayerCollisionIgnored(a->layer, b->layer)) return false;
        // The base class tests Box2D's own filter data, which RebuildFixture leaves at its
        // defaults, so it lets these pairs through.
        return b2ContactFilter::ShouldCollide(fa, fb);
    }
};

// Every hit of a ray, one per collider (a mesh reports each triangle it crosses).
struct AllHitsCallback final : btCollisionWorld::RayResultCallback {
    AllHitsCallback(int mask, float start, float length, uint32_t stamp, std::vector<RawRayHit>& out)
        : mask_(static_cast<uint32_t>(mask)), start_(start), length_(length), stamp_(stamp), out_(out) {}

    // Decides by the ray's layer mask in place of Bullet's filter groups: mask 5 (bits 0 and 2)
    // lets layers 0 and 2 through. Proxies whose collider has left are passed over, so every
    // recorded hit has a collider.
    bool needsCollision(btBroadphaseProxy* p) const override {
        BodyProxy* proxy = ProxyOf(static_cast<btCollisionObject*>(p->m_clientObject));
        // The object's layer as it is now: a layer change reaches the pair filter at the
        // next step, but rays see it at once.
        return proxy && proxy->collider && ((mask_ >> proxy->object->layer()) & 1u);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        BodyProxy* proxy = ProxyOf(r.m_collisionObject);
        // Bullet may hand over the normal in the object's own space; the object's basis then turns
        // it into world space.
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // The fraction refers to the clipped segment, not to the caller's ray. A segment that
        // starts at 5 with length 20 and is hit at 0.25 gives a distance of 10.
        float distance = start_ + r.m_hitFraction * length_;
        // A matching stamp means this cast has already hit the proxy and `rayIndex` is its slot in
        // `out_`, so a nearer triangle overwrites that slot. Marks of older casts carry other
        // stamps and need no clearing.
        if (proxy->rayStamp == stamp_) {
            RawRayHit& h = out_[proxy->rayIndex];
            if (distance < h.distance) {
                h.distance = distance;
                h.normal = ToGlm(n);
            }
        } else {
            proxy->rayStamp = stamp_;
            proxy->rayIndex = static_cast<uint32_t>(out_.size());
            out_.push_back({proxy, distance, ToGlm(n)});
        }
        m_collisionObject = r.m_collisionObject;
        // The closest fraction is never lowered, so Bullet does not shorten the ray and goes on to
        // report hits behind the first.
        return m_closestHitFraction;
    }

    uint32_t mask_;
    float start_, length_;
    uint32_t stamp_;
    std::vector<RawRayHit>& out_;
};

// The behaviours of an object that take physics messages.
struct Receiver {
    // Asked before each call: an earlier message may have destroyed the component, and `messages`
    // would then dangle.
    Ref<Component> ref;
    PhysicsMessages* messages;
};

// Fills `out` with the object's components that take physics messages, or leaves it empty if the
// object is dead or inactive. The dynamic_cast for each component is done once and kept in
// `cache`, which holds as long as the components agree in number, order, address and id.
void Receivers(SceneObject* o, ReceiverCache* cache, std::vector<Receiver>& out) {
    out.clear();
    if (!o || !o->alive() || !o->activeInHierarchy()) return;
    const int n = o->componentCount();
    bool same = cache && cache->components.size() == static_cast<size_t>(n);
    for (int i = 0; same && i < n; ++i) {
        const Component* c = o->GetComponentAt(i);
        // The address alone is not enough, since a new component can be allocated where a removed
        // one stood.
        same = cache->components[i].first == c && cache->components[i].second == c->GetInstanceID();
    }
    if (!same) {
        // Looked up again only when the object's components changed.
        ReceiverCache fresh;
        for (int i = 0; i < n; ++i) {
            Component* c = o->GetComponentAt(i);
            fresh.components.emplace_back(c, c->GetInstanceID());
            if (auto* m = dynamic_cast<PhysicsMessages*>(c)) fresh.receivers.emplace_back(static_cast<uint32_t>(i), m);
        }
        // With no cache to fill, as for a collider that lost its proxy during this step's
        // messages, the fresh list is used once and dropped.
        if (!cache) {
            for (auto [i, m] : fresh.receivers) out.push_back({Ref<Component>(o->GetComponentAt(static_cast<int>(i))), m});
            return;
        }
        *cache = std::move(fresh);
    }
    // The stored indices fit here because the cache has just been found, or made, to match the
    // current components.
    for (auto [i, m] : cache->receivers) out.push_back({Ref<Component>(o->GetComponentAt(static_cast<int>(i))), m});
}

// Calls one message on a receiver that is still alive. An exception is reported and stops here, so
// the remaining receivers are still told and Deliver still gets to Unlock.
template <typename F>
void Call(Receiver& r, const char* hook, F&& f) {
    Component* c = r.ref.get();
    if (!c) return;
    try {
        f(*r.messages);
    } catch (...) {
        ReportHookFailure(*c, hook, std::current_exception());
    }
}

// A body's velocity as the step found it, before contacts changed it.
glm::vec3 VelocityOf(const Collider* c, const BodyProxy* p) {
    // Messages go out after the solver has run: a body that hit the ground at 5 may be at rest by
    // then. Kinds without a saved value use their Rigidbody's velocity, or zero if they have none.
    if (p && p->kind == ProxyKind::Dynamic) return p->preStepVelocity;
    Rigidbody* rb = c ? c->attachedRigidbody() : nullptr;
    return rb ? rb->velocity() : glm::vec3(0.0f);
}

// In 2D this is the velocity at the time of the message; a collider without a body counts as at
// rest.
glm::vec2 VelocityOf(const Collider2D* c) {
    Rigidbody2D* rb = c ? c->attachedRigidbody() : nullptr;
    return rb ? rb->velocity() : glm::vec2(0.0f);
}

}  // namespace

// Finds the world of the current engine. Null when there is no engine, or when there is no world
// yet and `create` is false, so a mere query does not start the physics.
std::shared_ptr<PhysicsWorld> PhysicsWorld::Get(bool create) {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    auto& worlds = Worlds();
    auto it = worlds.find(engine);
    if (it != worlds.end()) {
        if (auto world = it->second.lock()) return world;
    }
    if (!create) return nullptr;
    // Worlds of engines that are gone leave expired entries behind.
    std::erase_if(worlds, [](const auto& entry) { return entry.second.expired(); });
    auto world = std::make_shared<PhysicsWorld>();
    worlds[engine] = world;
    // The hook owns the world: it goes with the engine.
    engine->AddFixedStepHook([world] { world->Step(static_cast<float>(Time::fixedDeltaTime())); },
                             Engine::FixedStepPhase::Physics);
    return world;
}

PhysicsWorld::PhysicsWorld() {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    filter_ = std::make_unique<LayerFilter>();
    // Set before any object is added, so that every pair goes through the filter.
    dynamics_->getPairCache()->setOverlapFilterCallback(filter_.get());
    gravity_ = DefaultGravity();
    dynamics_->setGravity(ToBt(gravity_));

    glm::vec2 g2 = DefaultGravity2D();
    world2d_ = std::make_unique<b2World>(b2Vec2(g2.x, g2.y));
    listener2d_ = std::make_unique<Listener2D>(*this);
    filter2d_ = std::make_unique<Filter2D>();
    world2d_->SetContactListener(listener2d_.get());
    world2d_->SetContactFilter(filter2d_.get());
}

PhysicsWorld::~PhysicsWorld() {
    // Colliders that outlive the world (none in a normal shutdown) forget their proxies.
    std::vector<std::shared_ptr<BodyProxy>> proxies;
    // Copied first, because RemoveProxy erases from `proxies_` and would break a loop over the map
    // itself.
    for (auto& [id, p] : proxies_) proxies.push_back(p);
    for (auto& p : pending_removals_) proxies.push_back(p);
    for (auto& p : proxies) {
        if (p->collider) p->collider->proxy_.reset();
        // Cleared only if the Rigidbody still refers to this proxy and not to a newer one.
        if (p->rigidbody && p->rigidbody->body_.lock() == p) p->rigidbody->body_.reset();
        RemoveProxy(p);
    }
    proxies_.clear();
    for (auto& [id, b] : bodies2d_) {
        if (b->rigidbody) b->rigidbody->body_ = nullptr;
        for (auto& f : b->fixtures)
            if (f->collider) f->collider->proxy_.reset();
    }
    world2d_->SetContactListener(nullptr);
    bodies2d_.clear();
    // Both worlds keep raw pointers to their helpers (listener, filters, dispatcher, broadphase,
    // solver), so they are dropped explicitly while those still exist.
    world2d_.reset();
    dynamics_.reset();
}

// ---------------------------------------------------------------------------------------
// 3D bookkeeping

void PhysicsWorld::Reconcile(SceneObject& object) {
    // During messages the pairs being delivered point to Bullet manifolds, and removing an object
    // would free them. The object is queued by Ref, so one that is destroyed meanwhile is skipped.
    if (locked_) {
        pending_.emplace_back(&object);
        return;
    }
    ReconcileNow(object);
}

// Makes the object's proxies match its enabled components. The first enabled Rigidbody owns the
// body, and the first enabled collider other than a terrain is its shape. For example, a box, a
// sphere and a terrain with a non-kinematic Rigidbody become Dynamic, Follower and Static; without
// a Rigidbody all three are Static.
void PhysicsWorld::ReconcileNow(SceneObject& object) {
    if (!object.alive()) return;
    Rigidbody* rb = nullptr;
    for (Rigidbody* r : object.GetComponents<Rigidbody>())
        if (r->in_physics_) {
            rb = r;
            break;
        }
    const auto colliders = object.GetComponents<Collider>();
    Collider* shape = nullptr;
    if (rb)
        for (Collider* c : colliders)
            if (c->in_physics_ && c->kind() != ColliderKind::Terrain) {
                shape = c;
                break;
            }
    for (Collider* c : colliders) {
        if (!c->in_physics_) {
            if (c->proxy_) {
                RemoveProxy(c->proxy_);
                c->proxy_.reset();
            }
            continue;
        }
        ProxyKind kind = ProxyKind::Static;
        if (rb && c->kind() != ColliderKind::Terrain)
            kind = c == shape ? (rb->is_kinematic_ ? ProxyKind::Kinematic : ProxyKind::Dynamic) : ProxyKind::Follower;
        Rigidbody* owner = kind == ProxyKind::Static ? nullptr : rb;
        // A proxy that still fits is left alone. This makes repeated calls cheap and keeps its
        // contacts, which a new Bullet object would start without.
        if (c->proxy_ && c->proxy_->kind == kind && c->proxy_->rigidbody == owner && !c->proxy_->stale) continue;
        if (c->proxy_) {
            // The new body takes its start velocity from the Rigidbody's fields. Without saving
            // first, resizing the collider of a moving body would throw its current speed away.
            SaveBodyState(*c->proxy_);
            RemoveProxy(c->proxy_);
            c->proxy_.reset();
        }
        c->proxy_ = MakeProxy(*c, kind, owner);
    }
    // A Rigidbody with no usable shape, because there is no collider or the shape could not be
    // built, has no Bullet body and is not simulated.
    if (rb) {
        if (shape && shape->proxy_)
            rb->body_ = shape->proxy_;
        else
            rb->body_.reset();
    }
}

void PhysicsWorld::Leave(Collider& collider) {
    // `p` keeps the proxy alive past the reset below. Its collider pointer is cleared at once, so
    // rays and contacts pass it over even if Bullet gives it up only after the messages.
    if (auto p = collider.proxy_) {
        SaveBodyState(*p);
        p->collider = nullptr;
        collider.proxy_.reset();
        if (locked_)
            pending_removals_.push_back(p);
        else
            RemoveProxy(p);
        // A collider that leaves takes its contacts along without exit messages (once the
        // step's messages, which point into the pairs, are delivered).
        const int32_t id = collider.GetInstanceID();
        if (locked_)
            left_while_locked_.push_back(id);
        else
            std::erase_if(contacts_, [id](const PairState& e) { return e.key.first == id || e.key.second == id; });
    }
    // The other colliders are looked at again, as one of them may now have to become the body's
    // shape.
    if (SceneObject* o = collider.sceneObject()) Reconcile(*o);
}

// Works on the proxy alone and, unlike Leave, does not touch the collider's object. The map entry
// must be this very proxy: a newer one under the same id stays.
void PhysicsWorld::Forget(BodyProxy& proxy) {
    proxy.collider = nullptr;
    auto it = proxies_.find(proxy.id);
    if (it == proxies_.end() || it->second.get() != &proxy) return;
    auto p = it->second;
    if (locked_)
        pending_removals_.push_back(p);
    else
        RemoveProxy(p);
}

void PhysicsWorld::Rebuild(Collider& collider) {
    if (!collider.in_physics_) return;
    // Without the mark ReconcileNow would see the same kind and owner and keep the old shape.
    if (collider.proxy_) collider.proxy_->stale = true;
    if (SceneObject* o = collider.sceneObject()) Reconcile(*o);
}

// Builds the shape and its Bullet object, places it, applies the settings and registers it.
// Dynamic and Kinematic get a btRigidBody, Static and Follower a plain collision object. If no
// shape can be built it returns null before anything is registered, and the collider stays out of
// the world.
std::shared_ptr<BodyProxy> PhysicsWorld::MakeProxy(Collider& c, ProxyKind kind, Rigidbody* rb) {
    auto p = std::make_shared<BodyProxy>();
    p->collider = &c;
    p->object = c.sceneObject();
    p->id = c.GetInstanceID();
    p->kind = kind;
    p->rigidbody = rb;
    p->layer = p->object->layer();
    p->trigger = c.isTrigger();
    Transform* t = c.transform();
    const glm::vec3 scale = t->lossyScale();
    const glm::vec3 position = t->position();
    const glm::quat rotation = t->rotation();
    const bool forBody = kind == ProxyKind::Dynamic || kind == ProxyKind::Kinematic;
    p->shape = c.BuildShape(glm::abs(scale), forBody, p->parts);
    if (!p->shape) return nullptr;
    // The shape is built with the scale's absolute value, while the offset keeps the sign: scale
    // -2 and center 1 on an axis give -2, so a mirrored object has its collider on the mirrored
    // side.
    p->offset = c.center() * scale;

    if (forBody) {
        // Bullet takes mass 0 as immovable. A Kinematic body gets it on purpose; a Dynamic one
        // gets at least 1e-7 so that it can still move.
        const float mass = kind == ProxyKind::Dynamic ? std::max(rb->mass_, 1e-7f) : 0.0f;
        btVector3 inertia(0, 0, 0);
        if (mass > 0) p->shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, p->shape.get(), inertia);
        auto body = std::make_unique<btRigidBody>(info);
        p->body = body.get();
        p->object3d = std::move(body);
        if (kind == ProxyKind::Kinematic) {
            p->body->setCollisionFlags(p->body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // It moves only when its transform does, so it is kept from falling asleep and Bullet
            // goes on working out its contacts.
            p->body->setActivationState(DISABLE_DEACTIVATION);
        }
    } else {
        p->object3d = std::make_unique<btCollisionObject>();
        p->object3d->setCollisionShape(p->shape.get());
        int flags = p->object3d->getCollisionFlags();
        // Contacts of a Follower are found and reported but not solved; pushing is left to the
        // body's first collider.
        if (kind == ProxyKind::Follower) {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
            p->object3d->setActivationState(DISABLE_DEACTIVATION);
        } else {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
        }
        p->object3d->setCollisionFlags(flags);
    }
    if (p->trigger)
        p->object3d->setCollisionFlags(p->object3d->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // The pair filter, rays and contacts get from a Bullet object to its proxy through this
    // pointer. It must be set before the object is added below, since the filter rejects objects
    // without a proxy.
    p->object3d->setUserPointer(p.get());
    PlaceProxy(*p, position, rotation);
    // Bullet keeps a second transform for interpolation, which would otherwise start at the
    // origin.
    if (p->body) p->body->setInterpolationWorldTransform(p->body->getWorldTransform());
    p->lastPosition = position;
    p->lastRotation = rotation;
    p->lastScale = scale;

    if (p->body) {
        // ApplyBodySettings finds the body through `body_`, so the link has to come first.
        rb->body_ = p;
        ApplyBodySettings(*rb);
        if (kind == ProxyKind::Dynamic) {
            p->body->setLinearVelocity(ToBt(rb->velocity_));
            p->body->setAngularVelocity(ToBt(rb->angular_velocity_));
        }
        // All objects join group 1 with a mask of every group, which leaves the choice of pairs to
        // LayerFilter.
        dynamics_->addRigidBody(p->body, 1, -1);
    } else {
        dynamics_->addCollisionObject(p->object3d.get(), 1, -1);
    }
    p->inWorld = true;
    proxies_[p->id] = p;
    return p;
}

// Moves the live velocities into the Rigidbody's fields so that they outlast the Bullet body. The
// other kinds get their motion from the transform and have nothing to save.
void PhysicsWorld::SaveBodyState(BodyProxy& p) {
    if (p.kind != ProxyKind::Dynamic || !p.body || !p.rigidbody) return;
    p.rigidbody->velocity_ = ToGlm(p.body->getLinearVelocity());
    p.rigidbody->angular_velocity_ = ToGlm(p.body->getAngularVelocity());
}

// A second call for the same proxy changes nothing: `inWorld` guards the Bullet side, and the map
// entry is erased only if it is this proxy, as a newer one may already be registered under the id.
void PhysicsWorld::RemoveProxy(const std::shared_ptr<BodyProxy>& p) {
    if (!p) return;
    if (p->inWorld) {
        if (p->body)
            dynamics_->removeRigidBody(p->body);
        else
            dynamics_->removeCollisionObject(p->object3d.get());
        p->inWorld = false;
    }
    auto it = proxies_.find(p->id);
    if (it != proxies_.end() && it->second == p) proxies_.erase(it);
    p->collider = nullptr;
}

void PhysicsWorld::PlaceProxy(BodyProxy& p, const glm::vec3& position, const glm::quat& rotation) {
    btTransform tr;
    // The offset turns with the object: position (10, 0, 0), offset (1, 0, 0) and 90 degrees about
    // z put the origin at (10, 1, 0). PullTransforms undoes the same sum.
    tr.setOrigin(ToBt(position + rotation * p.offset));
    tr.setRotation(ToBt(rotation));
    p.object3d->setWorldTransform(tr);
    // Bounds would otherwise be refreshed only in the next step, and a ray cast before it would
    // search the old place. An object not yet added gets its bounds on joining.
    if (p.inWorld) dynamics_->updateSingleAabb(p.object3d.get());
}

void PhysicsWorld::Teleport(BodyProxy& p) {
    if (!p.collider) return;
    Transform* t = p.collider->transform();
    // Recorded as the last known pose, so that the next PushTransforms does not take this move for
    // a new one.
    p.lastPosition = t->position();
    p.lastRotation = t->rotation();
    PlaceProxy(p, p.lastPosition, p.lastRotation);
    if (p.body && p.kind == ProxyKind::Dynamic) {
        p.body->setInterpolationWorldTransform(p.body->getWorldTransform());
        // A sleeping body would stay hanging at its new place.
        p.body->activate(true);
    }
}

// Writes the Rigidbody's settings to its Bullet body. With no body there is nothing to do, as
// MakeProxy calls this again when it makes one.
void PhysicsWorld::ApplyBodySettings(Rigidbody& rb) {
    auto p = rb.body_.lock();
    if (!p || !p->body) return;
    btRigidBody* body = p->body;
    if (p->kind == ProxyKind::Dynamic) {
        const float mass = std::max(rb.mass_, 1e-7f);
        btVector3 inertia(0, 0, 0);
        // Inertia depends on both mass and shape, so it is worked out anew whenever the mass is
        // set.
        p->shape->calculateLocalInertia(mass, inertia);
        body->setMassProps(mass, inertia);
        body->updateInertiaTensor();
    }
    int flags = body->getFlags();
    // The flag is needed besides the gravity value: Bullet gives world gravity to unflagged bodies
    // when they are added, and SetGravity tests the same flag to leave this body out.
    if (rb.use_gravity_) {
        body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(ToBt(gravity_));
    } else {
        body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    // Bullet takes damping as a fraction from 0 to 1, so a drag of 3 acts like 1.
    body->setDamping(std::clamp(rb.drag_, 0.0f, 1.0f), std::clamp(rb.angular_drag_, 0.0f, 1.0f));
    const int c = rb.constraints_;
    // A frozen axis gets factor 0 and a free one 1: constraints 2 | 8 freeze x and z and give (0,
    // 1, 0).
    const btVector3 linear(c & kFreezePositionX ? 0 : 1, c & kFreezePositionY ? 0 : 1, c & kFreezePositionZ ? 0 : 1);
    const btVector3 angular(c & kFreezeRotationX ? 0 : 1, c & kFreezeRotationY ? 0 : 1, c & kFreezeRotationZ ? 0 : 1);
    body->setLinearFactor(linear);
    body->setAngularFactor(angular);
    // Bullet applies the factors to forces and impulses only; a frozen axis also drops its
    // velocity.
    body->setLinearVelocity(body->getLinearVelocity() * linear);
    body->setAngularVelocity(body->getAngularVelocity() * angular);
    if (p->kind == ProxyKind::Dynamic) body->activate(true);
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    gravity_ = g;
    dynamics_->setGravity(ToBt(g));
    // Bullet hands new gravity on only to bodies that are awake. This loop reaches the sleeping
    // ones too and wakes them, so that they start to move under it.
    for (auto& [id, p] : proxies_)
        if (p->body && p->kind == ProxyKind::Dynamic && !(p->body->getFlags() & BT_DISABLE_WORLD_GRAVITY)) {
            p->body->setGravity(ToBt(g));
            p->body->activate(true);
        }
}

void PhysicsWorld::RefilterAll() {
    // Accepted pairs are not filtered again, so each proxy is marked to be made anew and its pairs
    // are then found from scratch.
    for (auto& [id, p] : proxies_) p->stale = true;
    // Gathered before any reconcile, which replaces entries of `proxies_` and would break the
    // loop. An object with three colliders is listed three times, but after the first call nothing
    // is stale.
    std::vector<Ref<SceneObject>> objects;
    for (auto& [id, p] : proxies_)
        if (p->collider) objects.emplace_back(p->object);
    for (auto& o : objects)
        if (o) Reconcile(*o);
    for (auto& [id, b] : bodies2d_)
        for (auto& f : b->fixtures) f->stale = true;
    std::vector<Ref<SceneObject>> objects2d;
    for (auto& [id, b] : bodies2d_) objects2d.push_back(b->objectRef);
    for (auto& o : objects2d)
        if (o) Reconcile2D(*o);
}

// ---------------------------------------------------------------------------------------
// 2D bookkeeping

void PhysicsWorld::Reconcile2D(SceneObject& object) {
    if (locked_) {
        pending2d_.emplace_back(&object);
        return;
    }
    Reconcile2DNow(object);
}

// Keeps one Box2D body per object, with a fixture for each enabled collider. The body is static
// without a Rigidbody2D, and a Rigidbody2D without colliders still has one. When neither is left,
// or the object is dead, the body is destroyed.
void PhysicsWorld::Reconcile2DNow(SceneObject& object) {
    auto it = bodies2d_.find(object.GetInstanceID());
    Body2D* b = it != bodies2d_.end() ? it->second.get() : nullptr;
    Rigidbody2D* rb = nullptr;
    std::vector<Collider2D*> colliders;
    if (object.alive()) {
        for (Rigidbody2D* r : object.GetComponents<Rigidbody2D>())
            if (r->in_physics_) {
                rb = r;
                break;
            }
        for (Collider2D* c : object.GetComponents<Collider2D>())
            if (c->in_physics_) colliders.push_back(c);
    }
    if (!rb && colliders.empty()) {
        if (b) {
            DestroyBody2D(*b);
            bodies2d_.erase(it);
        }
        return;
    }
    const b2BodyType type = !rb                                         ? b2_staticBody
                            : rb->body_type_ == RigidbodyType2D::Dynamic ? b2_dynamicBody
                            : rb->body_type_ == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                                           : b2_staticBody;
    Transform* t = object.transform();
    if (!b) {
        auto made = std::make_unique<Body2D>();
        b = made.get();
        b->object = &object;
        b->objectRef = Ref<SceneObject>(&object);
        // The pose the body is made at, so that the next PushTransforms sees no move.
        b->lastPosition = t->position();
        b->lastRotation = t->rotation();
        b->lastScale = t->lossyScale();
        b2BodyDef def;
        def.type = type;
        def.position.Set(b->lastPosition.x, b->lastPosition.y);
        def.angle = AngleOf(b->lastRotation);
        if (rb) {
            def.linearVelocity.Set(rb->velocity_.x, rb->velocity_.y);
            def.angularVelocity = glm::radians(rb->angular_velocity_);
            def.gravityScale = rb->gravity_scale_;
        }
        def.userData.pointer = reinterpret_cast<uintptr_t>(b);
        b->body = world2d_->CreateBody(&def);
        bodies2d_[object.GetInstanceID()] = std::move(made);
    } else if (b->body->GetType() != type) {
        b->body->SetType(type);
    }
    if (b->rigidbody && b->rigidbody != rb) {
        b->rigidbody->velocity_ = glm::vec2(b->body->GetLinearVelocity().x, b->body->GetLinearVelocity().y);
        // The former Rigidbody2D must let go, or its setters would go on driving a body that is no
        // longer its own.
        b->rigidbody->body_ = nullptr;
    }
    b->rigidbody = rb;
    if (rb) {
        rb->body_ = b;
        b->body->SetGravityScale(rb->gravity_scale_);
    }
    // Fixtures: drop those whose collider left or changed, add the missing ones.
    std::erase_if(b->fixtures, [&](const std::shared_ptr<BodyProxy2D>& f) {
        // A fixture stays only while its collider exists, is enabled and has not changed since the
        // fixture was made.
        const bool keep = f->collider && f->collider->in_physics_ && !f->stale &&
                          std::find(colliders.begin(), colliders.end(), f->collider) != colliders.end();
        if (keep) return false;
        if (f->fixture) b->body->DestroyFixture(f->fixture);
        f->fixture = nullptr;
        // Emptying `proxy_` is what makes the loop below build a new fixture for a collider that
        // changed. A proxy other than this one is left alone.
        if (f->collider && f->collider->proxy_ == f) f->collider->proxy_.reset();
        f->collider = nullptr;
        return true;
    });
    for (Collider2D* c : colliders) {
        if (c->proxy_) continue;
        auto f = std::make_shared<BodyProxy2D>();
        f->collider = c;
        f->id = c->GetInstanceID();
        f->owner = b;
        c->proxy_ = f;
        RebuildFixture(*f);
        b->fixtures.push_back(std::move(f));
    }
    // Box2D works the mass out again from the densities when fixtures or the body type change, so
    // the Rigidbody2D's mass is put back last.
    FitMass2D(*b);
}

// Makes the fixture again from the collider's current size, offset and trigger flag and the
// object's layer and scale. `owner` and `collider` must be set. Callers fit the mass afterwards.
void PhysicsWorld::RebuildFixture(BodyProxy2D& f) {
    Body2D& b = *f.owner;
    if (f.fixture) b.body->DestroyFixture(f.fixture);
    f.trigger = f.collider->isTrigger();
    f.layer = b.object->layer();
    const glm::vec3 s = glm::abs(b.object->transform()->lossyScale());
    // Box2D wants half extents: size (2, 1) at scale (3, 1) gives (3, 0.5). The lower limit keeps
    // a zero or negative size from making a degenerate polygon.
    const glm::vec2 half = glm::max(f.collider->boxSize() * 0.5f * glm::vec2(s.x, s.y), glm::vec2(0.001f));
    const glm::vec2 centre = f.collider->offset() * glm::vec2(s.x, s.y);
    b2PolygonShape shape;
    shape.SetAsBox(half.x, half.y, b2Vec2(centre.x, centre.y), 0.0f);
    b2FixtureDef def;
    def.shape = &shape;
    // Gives each fixture a mass in proportion to its area, which FitMass2D then scales to the mass
    // of the body.
    def.density = 1.0f;
    def.friction = 0.4f;
    def.isSensor = f.trigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&f);
    f.fixture = b.body->CreateFixture(&def);
    f.stale = false;
}

void PhysicsWorld::FitMass2D(Body2D& b) {
    if (!b.rigidbody || b.body->GetType() != b2_dynamicBody) return;
    b2MassData md;
    b.body->GetMassData(&md);
    const float mass = std::max(b.rigidbody->mass_, 1e-4f);
    // Inertia grows in proportion to mass: fixtures of total mass 2 on a body meant to weigh 6 get
    // three times the inertia. Without fixture mass there is no ratio, and it is left as it is.
    if (md.mass > 0) md.I *= mass / md.mass;
    md.mass = mass;
    b.body->SetMassData(&md);
}

// Box2D frees the fixtures together with the body, so here only the pointers to them are cleared.
// The caller must erase the entry from `bodies2d_`, since its `body` is null afterwards.
void PhysicsWorld::DestroyBody2D(Body2D& b) {
    for (auto& f : b.fixtures) {
        if (f->collider && f->collider->proxy_ == f) f->collider->proxy_.reset();
        f->collider = nullptr;
        f->fixture = nullptr;
    }
    b.fixtures.clear();
    if (b.rigidbody) {
        b.rigidbody->body_ = nullptr;
        b.rigidbody = nullptr;
    }
    world2d_->DestroyBody(b.body);
    b.body = nullptr;
}

void PhysicsWorld::Leave2D(Collider2D& collider) {
    // Only unlinks the two. The reconcile below finds a fixture without a collider and destroys
    // it, after the messages if they are running.
    if (auto f = collider.proxy_) f->collider = nullptr;
    collider.proxy_.reset();
    if (SceneObject* o = collider.sceneObject()) Reconcile2D(*o);
}

// Called from the collider's destructor, so it asks nothing of the collider. The sweep finds the
// fixture by its null collider pointer.
void PhysicsWorld::Forget2D(BodyProxy2D& f) {
    f.collider = nullptr;
    if (locked_ || !f.owner) return;  // swept after the messages
    Sweep2D();
}

void PhysicsWorld::Rebuild2D(Collider2D& collider) {
    if (!collider.in_physics_) return;
    if (collider.proxy_) collider.proxy_->stale = true;
    if (SceneObject* o = collider.sceneObject()) Reconcile2D(*o);
}

void PhysicsWorld::ApplyBodySettings2D(Rigidbody2D& rb) {
    Body2D* b = rb.body_;
    if (!b) return;
    b->body->SetGravityScale(rb.gravity_scale_);
    FitMass2D(*b);
    // A sleeping body would not respond to a new gravity scale until something touched it.
    b->body->SetAwake(true);
}

void PhysicsWorld::Teleport2D(Body2D& b) {
    Transform* t = b.object->transform();
    b.lastPosition = t->position();
    b.lastRotation = t->rotation();
    b.body->SetTransform(b2Vec2(b.lastPosition.x, b.lastPosition.y), AngleOf(b.lastRotation));
}

void PhysicsWorld::SetGravity2D(const glm::vec2& g) { world2d_->SetGravity(b2Vec2(g.x, g.y)); }

// Fixtures whose collider was freed and bodies whose object is gone.
void PhysicsWorld::Sweep2D() {
    for (auto it = bodies2d_.begin(); it != bodies2d_.end();) {
        Body2D& b = *it->second;
        if (!b.objectRef) {
            DestroyBody2D(b);
            it = bodies2d_.erase(it);
            continue;
        }
        std::erase_if(b.fixtures, [&](const std::shared_ptr<BodyProxy2D>& f) {
            if (f->collider) return false;
            if (f->fixture) b.body->DestroyFixture(f->fixture);
            f->fixture = nullptr;
            return true;
        });
        ++it;
    }
}

// ---------------------------------------------------------------------------------------
// The step

void PhysicsWorld::PushTransforms() {
    // Reconciling replaces entries of `proxies_`, so objects with a new scale or layer are only
    // noted in the loop and handled after it.
    std::vector<Ref<SceneObject>> rebuild;
    for (auto& [id, p] : proxies_) {
        if (!p->collider) continue;
        Transform* t = p->collider->transform();
        const glm::vec3 scale = t->lossyScale();
        if (scale != p->lastScale || p->object->layer() != p->layer) {
            p->stale = true;
            rebuild.emplace_back(p->object);
            continue;
        }
        const glm::vec3 position = t->position();
        const glm::quat rotation = t->rotation();
        // The last pose is the one the physics itself last read or wrote. If it is unchanged,
        // nobody moved the object, and the body is left undisturbed, asleep or not.
        if (position == p->lastPosition && rotation == p->lastRotation) continue;
        p->lastPosition = position;
        p->lastRotation = rotation;
        PlaceProxy(*p, position, rotation);
        if (p->kind == ProxyKind::Dynamic) {
            p->body->setInterpolationWorldTransform(p->body->getWorldTransform());
            p->body->activate(true);
        }
    }
    for (auto& o : rebuild)
        if (o) ReconcileNow(*o);

    std::vector<Body2D*> refit;
    for (auto& [id, b] : bodies2d_) {
        if (!b->objectRef) continue;
        Transform* t = b->object->transform();
        const glm::vec3 scale = t->lossyScale();
        bool layerChanged = false;
        for (auto& f : b->fixtures) layerChanged |= f->layer != b->object->layer();
        if (scale != b->lastScale || layerChanged) {
            b->lastScale = scale;
            // In 2D the body stays and only its fixtures are made again, so its velocity is kept.
            // Their mass has to be fitted again below.
            for (auto& f : b->fixtures)
                if (f->collider) RebuildFixture(*f);
            refit.push_back(b.get());
        }
        const glm::vec3 position = t->position();
        const glm::quat rotation = t->rotation();
        if (position == b->lastPosition && rotation == b->lastRotation) continue;
        Teleport2D(*b);
        b->body->SetAwake(true);
    }
    for (Body2D* b : refit) FitMass2D(*b);
}

void PhysicsWorld::PullTransforms() {
    for (auto& [id, p] : proxies_) {
        // Only awake Dynamic bodies are moved by Bullet; the other kinds follow their transforms,
        // and a sleeping body has not moved.
        if (p->kind != ProxyKind::Dynamic || !p->collider || !p->body->isActive()) continue;
        const btTransform& tr = p->body->getWorldTransform();
        const glm::quat rotation = ToGlm(tr.getRotation());
        // Undoes PlaceProxy: origin (10, 1, 0), 90 degrees about z and offset (1, 0, 0) lead back
        // to position (10, 0, 0).
        const glm::vec3 position = ToGlm(tr.getOrigin()) - rotation * p->offset;
        Transform* t = p->collider->transform();
        t->SetPositionAndRotation(position, rotation);
        // Read back from the transform instead of using the values just set, since it may return
        // them slightly rounded. PushTransforms compares exactly, and a tiny difference would
        // count as a move and wake the body in every step.
        p->lastPosition = t->position();
        p->lastRotation = t->rotation();
    }
    for (auto& [id, b] : bodies2d_) {
        if (!b->objectRef || b->body->GetType() != b2_dynamicBody || !b->body->IsAwake()) continue;
        const b2Vec2 p = b->body->GetPosition();
        Transform* t = b->object->transform();
        const float z = t->position().z;
        // Box2D knows nothing of z, so the object keeps its own; the rotation becomes a pure turn
        // about z.
        t->SetPositionAndRotation(glm::vec3(p.x, p.y, z), glm::angleAxis(b->body->GetAngle(), glm::vec3(0, 0, 1)));
        b->lastPosition = t->position();
        b->lastRotation = t->rotation();
    }
}

void PhysicsWorld::CollectContacts() {
    // From here to the end of Deliver both lists must stay as they are: `exits_` points into
    // `previous_`, `enters_` and `stays_` mostly into `contacts_`.
    previous_.swap(contacts_);
    contacts_.clear();
    const int count = dispatcher_->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        // A manifold can exist as soon as the bounds overlap; without points the shapes do not
        // touch.
        if (m->getNumContacts() == 0) continue;
        BodyProxy* a = ProxyOf(m->getBody0());
        BodyProxy* b = ProxyOf(m->getBody1());
        if (!a || !b || !a->collider || !b->collider) continue;
        const bool trigger = a->trigger || b->trigger;
        if (trigger) {
            // Triggers count overlap, not the contact margin around the shapes.
            bool overlap = false;
            for (int j = 0; j < m->getNumContacts() && !overlap; ++j) overlap = m->getContactPoint(j).getDistance() <= 0;
            if (!overlap) continue;
        }
        // The lower id goes first, so a pair has the same key in each step whichever body Bullet
        // names first.
        if (b->id < a->id) std::swap(a, b);
        contacts_.push_back({PairKey{a->id, b->id}, Ref<Collider>(a->collider), Ref<Collider>(b->collider), trigger, m});
    }
    // A pair may have several manifolds (compound shapes): the first counts.
    std::stable_sort(contacts_.begin(), contacts_.end(), [](const PairState& x, const PairState& y) { return x.key < y.key; });
    contacts_.erase(std::unique(contacts_.begin(), contacts_.end(),
                                [](const PairState& x, const PairState& y) { return x.key == y.key; }),
                    contacts_.end());
    enters_.clear();
    stays_.clear();
    exits_.clear();
    // Walks both sorted lists side by side. With old pairs (1,2), (1,4) and new pairs (1,2),
    // (1,3), the first is a stay, (1,3) an enter and (1,4) an exit.
    auto old = previous_.begin();
    for (const PairState& state : contacts_) {
        // Old pairs with a smaller key have no match any more. Their exit is told only if both
        // colliders still exist and are in the world.
        for (; old != previous_.end() && old->key < state.key; ++old)
            if (old->a && old->b && old->a->inWorld() && old->b->inWorld()) exits_.push_back(&*old);
        if (old != previous_.end() && old->key == state.key) {
            // A pair that changed between trigger and solid gets an exit of the old kind and an
            // enter of the new one.
            if (old->trigger != state.trigger) {
                exits_.push_back(&*old);
                enters_.push_back(&state);
            } else {
                stays_.push_back(&state);
            }
            ++old;
        } else {
            enters_.push_back(&state);
        }
    }
    for (; old != previous_.end(); ++old)
        if (old->a && old->b && old->a->inWorld() && old->b->inWorld()) exits_.push_back(&*old);
}

// Tells both sides of each pair, the lower id first: 3D enters, stays and exits, then the 2D
// events in the order they were queued. Any callback may destroy or disable things, so Refs are
// checked again between calls.
void PhysicsWorld::Deliver() {
    enum Phase { kEnter, kStay, kExit };
    std::vector<Receiver> receivers;
    auto send = [&](Collider* self, Collider* other, const PairState& st, Phase phase) {
        Receivers(self->sceneObject(), self->proxy_ ? &self->proxy_->receivers : nullptr, receivers);
        if (receivers.empty()) return;
        Ref<Collider> otherRef(other);
        if (st.trigger) {
            for (auto& r : receivers) {
                // A receiver called just before may have destroyed the other collider.
                if (!otherRef) return;
                Collider& o = *otherRef;
                switch (phase) {
                case kEnter: Call(r, "OnTriggerEnter", [&](PhysicsMessages& m) { m.OnTriggerEnter(o); }); break;
                case kStay: Call(r, "OnTriggerStay", [&](PhysicsMessages& m) { m.OnTriggerStay(o); }); break;
                case kExit: Call(r, "OnTriggerExit", [&](PhysicsMessages& m) { m.OnTriggerExit(o); }); break;
                }
            }
            return;
        }
        // One collision record for every message, so its contact list keeps its memory.
        static thread_local Collision c;
        // The record is shared by all sends, so each field is set anew here, and a receiver has to
        // copy what it wants to keep.
        c.contacts.clear();
        c.collider = other;
        c.rigidbody = other->attachedRigidbody();
        // Seen from the receiver: a box falling at (0, -5, 0) onto a resting floor gets (0, -5,
        // 0), and the floor gets (0, 5, 0).
        c.relativeVelocity = VelocityOf(self, self->proxy_.get()) - VelocityOf(other, other->proxy_.get());
        // An exit comes from the previous step's list, and its manifold may have been freed since,
        // so it is not read.
        if (phase != kExit && st.manifold) {
            const bool selfIsBody0 = ProxyOf(st.manifold->getBody0()) == self->proxy_.get();
            for (int j = 0; j < st.manifold->getNumContacts(); ++j) {
                const btManifoldPoint& pt = st.manifold->getContactPoint(j);
                glm::vec3 n = ToGlm(pt.m_normalWorldOnB);
                ContactPoint cp;
                cp.point = (ToGlm(pt.getPositionWorldOnA()) + ToGlm(pt.getPositionWorldOnB())) * 0.5f;
                // Bullet's normal points from body 1 towards body 0. It is turned round when the
                // receiver is body 1, so that it points towards the receiver.
                cp.normal = selfIsBody0 ? n : -n;
                cp.separation = pt.getDistance();
                c.contacts.push_back(cp);
            }
        }
        for (auto& r : receivers) {
            if (!otherRef) return;
            switch (phase) {
            case kEnter: Call(r, "OnCollisionEnter", [&](PhysicsMessages& m) { m.OnCollisionEnter(c); }); break;
            case kStay: Call(r, "OnCollisionStay", [&](PhysicsMessages& m) { m.OnCollisionStay(c); }); break;
            case kExit: Call(r, "OnCollisionExit", [&](PhysicsMessages& m) { m.OnCollisionExit(c); }); break;
            }
        }
    };
    auto pass = [&](const std::vector<const PairState*>& list, Phase phase) {
        for (const PairState* state : list) {
            const PairState& st = *state;
            if (Collider* a = st.a.get(); a && st.b) send(a, st.b.get(), st, phase);
            // Both Refs are asked again, as the send to the first side may have destroyed either
            // collider.
            if (Collider* b = st.b.get(); b && st.a) send(b, st.a.get(), st, phase);
        }
    };
    locked_ = true;
    pass(enters_, kEnter);
    pass(stays_, kStay);
    pass(exits_, kExit);

    std::vector<Event2D> events;
    events.swap(events2d_);
    for (auto& e : events) {
        auto send2d = [&](Collider2D* self, Collider2D* other) {
            // The receiver list is kept once per 2D body, while in 3D each collider's proxy has
            // its own.
            Receivers(self->sceneObject(), self->proxy_ && self->proxy_->owner ? &self->proxy_->owner->receivers : nullptr,
                      receivers);
            if (receivers.empty()) return;
            Ref<Collider2D> otherRef(other);
            Collision2D c;
            c.collider = other;
            c.rigidbody = other->attachedRigidbody();
            c.relativeVelocity = VelocityOf(self) - VelocityOf(other);
            for (auto& r : receivers) {
                if (!otherRef) return;
                Collider2D& o = *otherRef;
                if (e.trigger && e.begin)
                    Call(r, "OnTriggerEnter2D", [&](PhysicsMessages& m) { m.OnTriggerEnter2D(o); });
                else if (e.trigger)
                    Call(r, "OnTriggerExit2D", [&](PhysicsMessages& m) { m.OnTriggerExit2D(o); });
                else if (e.begin)
                    Call(r, "OnCollisionEnter2D", [&](PhysicsMessages& m) { m.OnCollisionEnter2D(c); });
                else
                    Call(r, "OnCollisionExit2D", [&](PhysicsMessages& m) { m.OnCollisionExit2D(c); });
            }
        };
        if (Collider2D* a = e.a.get(); a && e.b) send2d(a, e.b.get());
        if (Collider2D* b = e.b.get(); b && e.a) send2d(b, e.a.get());
    }
    Unlock();
}

// Works off what was queued during the messages. Old proxies leave before objects are reconciled
// and may get new ones; the 2D sweep comes last and takes the fixtures of colliders destroyed
// meanwhile.
void PhysicsWorld::Unlock() {
    locked_ = false;
    // Dropped now, so that the next step does not take these pairs for ended contacts.
    for (int32_t id : left_while_locked_)
        std::erase_if(contacts_, [id](const PairState& e) { return e.key.first == id || e.key.second == id; });
    left_while_locked_.clear();
    auto removals = std::move(pending_removals_);
    // A moved-from vector is not certain to be empty, so it is cleared.
    pending_removals_.clear();
    for (auto& p : removals) RemoveProxy(p);
    auto objects = std::move(pending_);
    pending_.clear();
    for (auto& o : objects)
        if (o) ReconcileNow(*o);
    auto objects2d = std::move(pending2d_);
    pending2d_.clear();
    for (auto& o : objects2d)
        if (o) Reconcile2DNow(*o);
    Sweep2D();
}

void PhysicsWorld::Step(float dt) {
    if (dt <= 0) return;
    PushTransforms();
    if (!proxies_.empty()) {
        // Trigger pairs start each step without the points of the last one: a point kept
        // from a deep overlap can read as overlap after the shapes parted. Nothing is
        // solved for them, so nothing needs the history.
        for (int i = 0, n = dispatcher_->getNumManifolds(); i < n; ++i) {
            btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
            BodyProxy* a = ProxyOf(m->getBody0());
            BodyProxy* b = ProxyOf(m->getBody1());
            if ((a && a->trigger) || (b && b->trigger)) m->clearManifold();
        }
        // Saved after the transforms are pushed and before the solver changes anything; collision
        // messages take their relative velocity from it.
        for (auto& [id, p] : proxies_)
            if (p->kind == ProxyKind::Dynamic) p->preStepVelocity = ToGlm(p->body->getLinearVelocity());
        // With 0 substeps Bullet advances by the whole `dt` at once instead of cutting it into
        // fixed steps of its own; the engine's step is fixed already.
        dynamics_->stepSimulation(dt, 0);
    }
    if (!bodies2d_.empty()) {
        stepping2d_ = true;
        // The solver makes 8 passes over velocities and 3 over positions; more would be stiffer
        // and slower.
        world2d_->Step(dt, 8, 3);
        stepping2d_ = false;
    }
    // Done before the messages, so callbacks find the transforms where this step left them.
    PullTransforms();
    CollectContacts();
    Deliver();
}

void PhysicsWorld::SyncTransforms() { PushTransforms(); }

namespace {

// Bullet's wireframe drawing, handed on as segments.
class LineCollector final : public btIDebugDraw {
public:
    // Keeps only a reference to the sink, so it must not outlive the call that passed it in.
    explicit LineCollector(const Physics::LineSink& line) : line_(line) {}
    void drawLine(const btVector3& from, const btVector3& to, const btVector3&) override { line_(ToGlm(from), ToGlm(to)); }
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int) override {}
    // Wireframe is the only mode asked for, so Bullet draws the shapes and leaves out its other
    // debug aids.
    int getDebugMode() const override { return DBG_DrawWireframe; }

private:
    const Physics::LineSink& line_;
};

}  // namespace

void PhysicsWorld::DebugLines(const Physics::LineSink& line) {
    if (!proxies_.empty()) {
        LineCollector collector(line);
        dynamics_->setDebugDrawer(&collector);
        dynamics_->debugDrawWorld();
        // The collector is a local, so Bullet must forget it before it goes out of scope.
        dynamics_->setDebugDrawer(nullptr);
    }
    for (auto& [id, b] : bodies2d_) {
        if (!b->objectRef) continue;
        const float z = b->object->transform()->position().z;
        for (b2Fixture* f = b->body->GetFixtureList(); f; f = f->GetNext()) {
            if (f->GetType() != b2Shape::e_polygon) continue;
            const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int i = 0; i < poly->m_count; ++i) {
                const b2Vec2 a = b2Mul(b->body->GetTransform(), poly->m_vertices[i]);
                // The modulo closes the outline: with 4 vertices the last edge runs from 3 back to
                // 0.
                const b2Vec2 c = b2Mul(b->body->GetTransform(), poly->m_vertices[(i + 1) % poly->m_count]);
                line(glm::vec3(a.x, a.y, z), glm::vec3(c.x, c.y, z));
            }
        }
    }
}

// Collects one raw hit per collider in no set order; callers sort them. `dir` must have unit
// length, since the values of t below are used as distances.
void PhysicsWorld::CastRay(const glm::vec3& origin, const glm::vec3& dir, float maxDistance, int mask,
                           std::vector<RawRayHit>& out) {
    out.clear();
    if (proxies_.empty() || !(maxDistance > 0)) return;
    // Clip the ray to the bounds of everything in the world (with a margin), so an endless
    // ray keeps its precision: Bullet reports hits as fractions of the cast segment.
    btVector3 lo, hi;
    broadphase_->getBroadphaseAabb(lo, hi);
    float tmin = 0.0f, tmax = maxDistance;
    // Narrows the range of t axis by axis. From the origin along +x with bounds from 9 to 11, the
    // margin makes it 8 to 12, so an endless ray is cast only from t = 8 to 12. An empty range
    // means a miss.
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis], d = dir[axis];
        const float a = lo[axis] - 1.0f, b = hi[axis] + 1.0f;
        // Parallel to this pair of planes: outside them the ray cannot hit, inside them the axis
        // sets no limit. It also avoids dividing by nearly zero.
        if (std::fabs(d) < 1e-12f) {
            if (o < a || o > b) return;
            continue;
        }
        float t1 = (a - o) / d, t2 = (b - o) / d;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return;
    }
    // An infinite end point could not be cast.
    if (!std::isfinite(tmax)) return;
    const glm::vec3 from = origin + dir * tmin;
    const glm::vec3 to = origin + dir * tmax;
    // The new stamp sets this cast apart from the marks that earlier ones left in the proxies.
    AllHitsCallback cb(mask, tmin, tmax - tmin, ++ray_stamp_, out);
    dynamics_->rayTest(ToBt(from), ToBt(to), cb);
}

}  // namespace detail
}  // namespace velde
