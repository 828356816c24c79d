#pragma once
// The physics of one engine: a Bullet world for the 3D colliders and a Box2D world for the
// 2D ones, their bookkeeping, the fixed-step hook and message delivery. Internal to the
// physics module (and its benchmarks); everything else goes through physics.h and the
// components.

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_messages.h"

#include <btBulletDynamicsCommon.h>
#include <box2d/box2d.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velde {

class Collider;
class Collider2D;
class Rigidbody;
class Rigidbody2D;
class SceneObject;

namespace detail {

// What a built shape refers to and must outlive it.
struct ShapeParts {
    std::vector<std::unique_ptr<btCollisionShape>> children;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::vector<btScalar> floats;
    std::vector<int> ints;
};

enum class ProxyKind { Static, Dynamic, Kinematic, Follower };

// One Bullet collision object per collider in the world.
class PhysicsWorld;

// Which components of an object take physics messages, remembered while the object's
// components (by address and instance id) stay the same.
struct ReceiverCache {
    std::vector<std::pair<const void*, int32_t>> components;
    std::vector<std::pair<uint32_t, PhysicsMessages*>> receivers;  // index into components
};

struct BodyProxy {
    Collider* collider = nullptr;  // cleared when the collider leaves or goes away
    SceneObject* object = nullptr;
    int32_t id = 0;  // the collider's instance id: the order of ties and of messages
    ProxyKind kind = ProxyKind::Static;
    Rigidbody* rigidbody = nullptr;  // the object's body (dynamic, kinematic, follower)
    int layer = 0;
    bool trigger = false;
    bool inWorld = false;
    ShapeParts parts;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object3d;  // a btRigidBody unless static or follower
    btRigidBody* body = nullptr;
    glm::vec3 offset{0.0f};  // scaled centre, in the object's rotated frame
    glm::vec3 lastPosition{0.0f};
    glm::quat lastRotation{1, 0, 0, 0};
    glm::vec3 lastScale{1.0f};
    glm::vec3 preStepVelocity{0.0f};
    bool stale = false;  // the shape must be made again
    // Scratch of one ray query: one hit per collider.
    uint32_t rayStamp = 0;
    uint32_t rayIndex = 0;
    ReceiverCache receivers;
    std::weak_ptr<PhysicsWorld> world;
};

// One Box2D fixture per 2D collider in the world; the fixtures of one object share a body.
struct Body2D;
struct BodyProxy2D {
    Collider2D* collider = nullptr;
    int32_t id = 0;
    bool trigger = false;
    int layer = 0;
    Body2D* owner = nullptr;
    b2Fixture* fixture = nullptr;
    bool stale = false;
};

struct Body2D {
    SceneObject* object = nullptr;
    Ref<SceneObject> objectRef;
    b2Body* body = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    std::vector<std::shared_ptr<BodyProxy2D>> fixtures;
    ReceiverCache receivers;
    glm::vec3 lastPosition{0.0f};
    glm::quat lastRotation{1, 0, 0, 0};
    glm::vec3 lastScale{1.0f};
};

struct RawRayHit {
    BodyProxy* proxy = nullptr;
    float distance = 0.0f;
    glm::vec3 normal{0.0f};
};

class PhysicsWorld {
public:
    // The physics of the current engine; made (and hooked into its fixed step) on first
    // use when create is true. Null without an engine.
    static std::shared_ptr<PhysicsWorld> Get(bool create = true);

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // An object's colliders or body came, went or changed: bring its proxies up to date
    // (after the messages of the step when called from one of them).
    void Reconcile(SceneObject& object);
    void Reconcile2D(SceneObject& object);
    // A collider leaves the world (disabled, destroyed).
    void Leave(Collider& collider);
    void Leave2D(Collider2D& collider);
    // A collider's shape must be made again.
    void Rebuild(Collider& collider);
    void Rebuild2D(Collider2D& collider);
    // Mass, gravity, damping, constraints of a body that exists.
    void ApplyBodySettings(Rigidbody& rb);
    void ApplyBodySettings2D(Rigidbody2D& rb);
    // A body was moved by its setters: the proxy follows the transform now.
    void Teleport(BodyProxy& proxy);
    void Teleport2D(Body2D& body);
    // A component is being freed without having left the world.
    void Forget(BodyProxy& proxy);
    void Forget2D(BodyProxy2D& proxy);

    // One fixed step of dt seconds: push moved transforms, step both worlds, pull dynamic
    // bodies, then deliver the contact messages with the world locked.
    void Step(float dt);
    void SyncTransforms();
    bool locked() const { return locked_; }
    void DebugLines(const Physics::LineSink& line);

    // Every collider hit within maxDistance whose layer is in mask, one hit per collider,
    // in no particular order.
    void CastRay(const glm::vec3& origin, const glm::vec3& unitDirection, float maxDistance, int mask,
                 std::vector<RawRayHit>& out);

    void SetGravity(const glm::vec3& g);
    void SetGravity2D(const glm::vec2& g);
    // The layer matrix changed: pairs are filtered again.
    void RefilterAll();

    btDiscreteDynamicsWorld& bullet() { return *dynamics_; }
    b2World& box2d() { return *world2d_; }

    // Used by the Box2D listener.
    struct Event2D {
        bool begin = true;
        bool trigger = false;
        Ref<Collider2D> a, b;
    };
    bool stepping2d() const { return stepping2d_; }
    void Queue2D(Event2D e) { events2d_.push_back(std::move(e)); }

private:
    using PairKey = std::pair<int32_t, int32_t>;
    struct PairState {
        PairKey key;
        Ref<Collider> a, b;
        bool trigger = false;
        const btPersistentManifold* manifold = nullptr;
    };

    void ReconcileNow(SceneObject& object);
    void Reconcile2DNow(SceneObject& object);
    std::shared_ptr<BodyProxy> MakeProxy(Collider& c, ProxyKind kind, Rigidbody* rb);
    void RemoveProxy(const std::shared_ptr<BodyProxy>& proxy);
    void PlaceProxy(BodyProxy& p, const glm::vec3& position, const glm::quat& rotation);
    void SaveBodyState(BodyProxy& p);
    void Sweep2D();
    void PushTransforms();
    void PullTransforms();
    void CollectContacts();
    void Deliver();
    void Unlock();
    void DestroyBody2D(Body2D& body);
    void RebuildFixture(BodyProxy2D& proxy);
    void FitMass2D(Body2D& body);

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    // Proxies by collider id, so pushes, pulls and scans run in a fixed order.
    std::map<int32_t, std::shared_ptr<BodyProxy>> proxies_;

    std::unique_ptr<b2World> world2d_;
    std::unique_ptr<b2ContactListener> listener2d_;
    std::unique_ptr<b2ContactFilter> filter2d_;
    std::map<int32_t, std::unique_ptr<Body2D>> bodies2d_;  // by scene object id
    std::vector<Event2D> events2d_;
    bool stepping2d_ = false;

    // This step's and the last step's touching pairs, sorted by key; the messages of a step
    // point into them.
    std::vector<PairState> contacts_, previous_;
    std::vector<const PairState*> enters_, stays_, exits_;
    std::vector<int32_t> left_while_locked_;

    bool locked_ = false;
    std::vector<Ref<SceneObject>> pending_;
    std::vector<Ref<SceneObject>> pending2d_;
    std::vector<std::shared_ptr<BodyProxy>> pending_removals_;
    uint32_t ray_stamp_ = 0;
    glm::vec3 gravity_{0.0f, -9.81f, 0.0f};
};

}  // namespace detail
}  // namespace velde
