#pragma once
// Scene queries and world settings of the 3D and 2D physics.
//
// The physics of an engine is made when the first collider or body of that engine is
// enabled (or a query or setting asks for it) and steps in every fixed step, after
// FixedUpdate. Queries see the colliders where the last step (or SyncTransforms) left
// them; colliders enabled since, and changes of their shape, are seen at once.

#include "engine/core/layers.h"

#include <glm/glm.hpp>

#include <functional>
#include <limits>
#include <vector>

namespace velde {

class Collider;
class Rigidbody;
class Transform;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
    Transform* transform() const;
    Rigidbody* rigidbody() const;
};

// Rigidbody constraint bits.
enum RigidbodyConstraints : int {
    kConstraintsNone = 0,
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

class Physics {
public:
    static constexpr int kAllLayers = -1;
    // Every layer but "Ignore Raycast".
    static constexpr int kDefaultRaycastLayers = ~(1 << 2);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest hit along the ray (direction need not be unit length); ties go to the
    // collider made first. False (hit untouched) when nothing is hit or direction is zero.
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit = nullptr,
                        float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers);
    // One hit per collider, nearest first; equal distances in the order the colliders were
    // made.
    static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                              float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers);

    static glm::vec3 gravity();
    static void SetGravity(const glm::vec3& gravity);  // (0, -9.81, 0) unless changed

    // Pushes moved transforms to the colliders now instead of at the next step.
    static void SyncTransforms();

    // The outlines of every collider in the world, as world-space segments: 3D shapes as
    // wireframes, 2D boxes in their object's z plane (debug pictures).
    using LineSink = std::function<void(const glm::vec3& from, const glm::vec3& to)>;
    static void DebugLines(const LineSink& line);

    // The layer collision matrix, shared by the 3D and 2D physics: colliders on two layers
    // that ignore each other neither collide nor trigger. Rays use their own masks.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Every pair collides again (tests).
    static void ResetLayerCollisionMatrix();
};

class Physics2D {
public:
    static glm::vec2 gravity();
    static void SetGravity(const glm::vec2& gravity);  // (0, -9.81) unless changed
};

}  // namespace velde
