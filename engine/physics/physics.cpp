/*
 * Answers ray queries and holds the settings that callers reach without knowing the physics world.
 * Each call looks up the current engine's world: queries do without one and return a miss or a
 * default, while setting gravity creates it. Rays are checked and normalised, cast by the world
 * into raw hits, then ordered and turned into public hits. The layer matrix is kept here for the
 * whole process, and the worlds' pair filters read it.
 */
#include "engine/physics/physics.h"

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/layer_matrix.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velde {

namespace {

// One row of bits per layer, where a set bit means the pair is ignored. It starts at zero, so all
// layers collide.
std::array<uint32_t, kLayerCount>& IgnoredLayers() {
    static std::array<uint32_t, kLayerCount> ignored{};
    return ignored;
}

bool ValidLayer(int layer) { return layer >= 0 && layer < kLayerCount; }

// Makes the direction unit length, so hit distances are in world units: (0, 3, 4) has length 5 and
// becomes (0, 0.6, 0.8). The negated comparisons also reject NaN; an infinite `maxDistance` is
// accepted.
bool PrepareRay(const glm::vec3& direction, float maxDistance, glm::vec3& unit) {
    const float length = glm::length(direction);
    if (!(length > 0) || !std::isfinite(length) || !(maxDistance > 0)) return false;
    unit = direction / length;
    return true;
}

// Orders by distance, then by the lower id, so equal distances give the same result each time.
bool HitBefore(const detail::RawRayHit& a, const detail::RawRayHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.proxy->id < b.proxy->id;
}

RaycastHit MakeHit(const detail::RawRayHit& raw, const glm::vec3& origin, const glm::vec3& unit) {
    RaycastHit hit;
    hit.distance = raw.distance;
    hit.point = origin + unit * raw.distance;
    const float n = glm::length(raw.normal);
    // A zero normal is passed on as it is instead of being divided by zero.
    hit.normal = n > 0 ? raw.normal / n : raw.normal;
    hit.collider = raw.proxy->collider;
    return hit;
}

}  // namespace

namespace detail {

bool LayerCollisionIgnored(int layer1, int layer2) {
    // Layers out of range count as colliding, and the check keeps the index and the shift below in
    // range.
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) return false;
    return (IgnoredLayers()[layer1] >> layer2) & 1u;
}

glm::vec3 DefaultGravity() { return {0.0f, -9.81f, 0.0f}; }
glm::vec2 DefaultGravity2D() { return {0.0f, -9.81f}; }

}  // namespace detail

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }

SceneObject* Collision::sceneObject() const { return collider ? collider->sceneObject() : nullptr; }
Transform* Collision::transform() const { return collider ? collider->transform() : nullptr; }
SceneObject* Collision2D::sceneObject() const { return collider ? collider->sceneObject() : nullptr; }
Transform* Collision2D::transform() const { return collider ? collider->transform() : nullptr; }

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit, float maxDistance,
                      int layerMask) {
    glm::vec3 unit;
    if (!PrepareRay(direction, maxDistance, unit)) return false;
    auto world = detail::PhysicsWorld::Get(false);
    if (!world) return false;
    // Keeps its memory from one call to the next on the same thread; CastRay empties it first.
    static thread_local std::vector<detail::RawRayHit> raw;
    world->CastRay(origin, unit, maxDistance, layerMask, raw);
    if (raw.empty()) return false;
    const auto best = std::min_element(raw.begin(), raw.end(), HitBefore);
    if (hit) *hit = MakeHit(*best, origin, unit);
    return true;
}

std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                            int layerMask) {
    std::vector<RaycastHit> hits;
    glm::vec3 unit;
    if (!PrepareRay(direction, maxDistance, unit)) return hits;
    auto world = detail::PhysicsWorld::Get(false);
    if (!world) return hits;
    static thread_local std::vector<detail::RawRayHit> raw;
    world->CastRay(origin, unit, maxDistance, layerMask, raw);
    std::sort(raw.begin(), raw.end(), HitBefore);
    hits.reserve(raw.size());
    for (auto& r : raw) hits.push_back(MakeHit(r, origin, unit));
    return hits;
}

glm::vec3 Physics::gravity() {
    auto world = detail::PhysicsWorld::Get(false);
    if (!world) return detail::DefaultGravity();
    btVector3 g = world->bullet().getGravity();
    return {g.x(), g.y(), g.z()};
}

void Physics::SetGravity(const glm::vec3& gravity) {
    // Creates the world if needed, so that the value has a place to stay. With no current engine
    // the call has no effect.
    if (auto world = detail::PhysicsWorld::Get(true)) world->SetGravity(gravity);
}

void Physics::SyncTransforms() {
    if (auto world = detail::PhysicsWorld::Get(false)) world->SyncTransforms();
}

void Physics::DebugLines(const LineSink& line) {
    if (auto world = detail::PhysicsWorld::Get(false)) world->DebugLines(line);
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!ValidLayer(layer1) || !ValidLayer(layer2)) return;
    auto& m = IgnoredLayers();
    if (ignore) {
        // Both rows are written to keep the matrix symmetric: ignoring 3 and 5 sets bit 5 in row 3
        // and bit 3 in row 5.
        m[layer1] |= 1u << layer2;
        m[layer2] |= 1u << layer1;
    } else {
        m[layer1] &= ~(1u << layer2);
        m[layer2] &= ~(1u << layer1);
    }
    // Pairs already accepted were judged by the old matrix, so an existing world has to filter
    // them again.
    if (auto world = detail::PhysicsWorld::Get(false)) world->RefilterAll();
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) { return detail::LayerCollisionIgnored(layer1, layer2); }

void Physics::ResetLayerCollisionMatrix() { IgnoredLayers().fill(0); }

glm::vec2 Physics2D::gravity() {
    auto world = detail::PhysicsWorld::Get(false);
    if (!world) return detail::DefaultGravity2D();
    b2Vec2 g = world->box2d().GetGravity();
    return {g.x, g.y};
}

void Physics2D::SetGravity(const glm::vec2& gravity) {
    if (auto world = detail::PhysicsWorld::Get(true)) world->SetGravity2D(gravity);
}

}  // namespace velde
