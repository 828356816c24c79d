/*
 * Gives scene objects their collision shapes in Bullet. Enabling a collider links it to the
 * physics world, and setters that change a value call ShapeChanged, which asks that world for a
 * rebuild. Each BuildShape turns the component's fields and a scale into a Bullet shape. Triangle
 * meshes and terrain point into buffers kept in the ShapeParts argument, which therefore has to
 * outlive the shape. The world is held weakly, so a collider may outlast it.
 */
#include "engine/physics/collider.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>

namespace velde {

namespace {

float MaxOf(const glm::vec3& v) { return std::max({v.x, v.y, v.z}); }

}  // namespace

// Copies the settings but not the proxy or the world link, so the two colliders never share
// physics state.
Collider::Collider(const Collider& other)
    : Behaviour(other), is_trigger_(other.is_trigger_), center_(other.center_) {}

Collider::~Collider() {
    if (proxy_) {
        if (auto world = world_.lock()) world->Forget(*proxy_);
        // Cleared even when the world is gone, so that anything still holding the proxy cannot
        // follow it to a destroyed collider.
        proxy_->collider = nullptr;
    }
}

void Collider::OnEnable() {
    in_physics_ = true;
    auto world = detail::PhysicsWorld::Get(true);
    if (!world) return;
    world_ = world;
    world->Reconcile(*sceneObject());
}

// The world link is kept, so a setter called while disabled still reaches Rebuild.
void Collider::OnDisable() {
    in_physics_ = false;
    if (auto world = world_.lock()) world->Leave(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (is_trigger_ == trigger) return;
    is_trigger_ = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const glm::vec3& center) {
    if (center_ == center) return;
    center_ = center;
    ShapeChanged();
}

// Until the collider has been enabled with a world there is nothing to lock, and a change is only
// stored in the fields.
void Collider::ShapeChanged() {
    if (auto world = world_.lock()) world->Rebuild(*this);
}

// Prefers the body recorded in the proxy, then a Rigidbody on the same object; null when there is
// neither.
Rigidbody* Collider::attachedRigidbody() const {
    if (proxy_ && proxy_->rigidbody) return proxy_->rigidbody;
    SceneObject* o = sceneObject();
    return o ? o->GetComponent<Rigidbody>() : nullptr;
}

// Box ---------------------------------------------------------------------------------

void BoxCollider::SetSize(const glm::vec3& size) {
    if (size_ == size) return;
    size_ = size;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(const glm::vec3& scale, bool, detail::ShapeParts&) const {
    // Bullet takes half extents. A size of 2 x 0.1 x 2 at scale 1 gives 1, 0.05 and 1, and a
    // margin of 0.01 instead of 0.04. The lower limit keeps a zero size from making a degenerate
    // box.
    const glm::vec3 half = glm::max(glm::abs(size_ * scale) * 0.5f, glm::vec3(1e-4f));
    auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    // The margin lies inside a box; keep it small against thin boxes.
    shape->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
    return shape;
}

// Sphere ------------------------------------------------------------------------------

void SphereCollider::SetRadius(float radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(const glm::vec3& scale, bool, detail::ShapeParts&) const {
    // A sphere cannot be stretched, so the largest scale counts: radius 0.5 at scale (1, 3, 2)
    // becomes 1.5.
    return std::make_unique<btSphereShape>(std::max(std::fabs(radius_) * MaxOf(scale), 1e-4f));
}

// Capsule -----------------------------------------------------------------------------

void CapsuleCollider::SetRadius(float radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (height_ == height) return;
    height_ = height;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    axis = std::clamp(axis, 0, 2);
    if (direction_ == axis) return;
    direction_ = axis;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(const glm::vec3& scale, bool, detail::ShapeParts&) const {
    const int a = direction_;
    const float across = std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
    const float r = std::max(std::fabs(radius_) * across, 1e-4f);
    // Bullet's capsule height leaves out the round ends. Radius 0.5 and height 2 at scale 1 give
    // 1; a height below the diameter gives 0, which is a sphere.
    const float h = std::max(std::fabs(height_) * scale[a] - 2 * r, 0.0f);
    if (a == 0) return std::make_unique<btCapsuleShapeX>(r, h);
    if (a == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
    return std::make_unique<btCapsuleShape>(r, h);
}

// Mesh --------------------------------------------------------------------------------

bool MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<int32_t> indices) {
    if (indices.size() % 3 != 0) {
        Log::Error("MeshCollider on '{0}': {1} indices do not make whole triangles", sceneObject() ? sceneObject()->name() : name(),
                   indices.size());
        return false;
    }
    // Bullet later reads the vertices through raw pointers, so an index out of range would read
    // outside the buffer. Nothing is stored until the checks have passed, so a refused mesh leaves
    // the old one in place.
    for (int32_t i : indices)
        if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
            Log::Error("MeshCollider on '{0}': index {1} is outside the {2} vertices",
                       sceneObject() ? sceneObject()->name() : name(), i, vertices.size());
            return false;
        }
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ShapeChanged();
    return true;
}

bool MeshCollider::SetBuiltinMesh(const std::string& name) {
    if (name == "Cube") {
        std::vector<glm::vec3> v;
        // Bits 0, 1 and 2 of i choose the side in x, y and z: corner 5 is (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i) v.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        // Two triangles per face, wound outwards.
        return SetMesh(std::move(v), {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                      2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    }
    if (name == "Quad")
        return SetMesh({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, {0, 2, 1, 2, 3, 1});
    if (name == "Plane")
        return SetMesh({{-5, 0, -5}, {5, 0, -5}, {-5, 0, 5}, {5, 0, 5}}, {0, 2, 1, 2, 3, 1});
    Log::Error("MeshCollider: no built-in mesh named '{0}'", name);
    return false;
}

void MeshCollider::SetConvex(bool convex) {
    if (convex_ == convex) return;
    convex_ = convex;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(const glm::vec3& scale, bool forBody,
                                                           detail::ShapeParts& parts) const {
    if (vertices_.empty() || indices_.empty()) return nullptr;
    // Bullet's BVH triangle mesh is meant for static geometry, so a shape for a body is the convex
    // hull even when convex is off, with any hollows filled.
    if (convex_ || forBody) {
        auto hull = std::make_unique<btConvexHullShape>();
        for (const glm::vec3& v : vertices_) {
            const glm::vec3 s = v * scale;
            // False puts off the bounds update, which recalcLocalAabb then does once for all
            // points.
            hull->addPoint(btVector3(s.x, s.y, s.z), false);
        }
        hull->recalcLocalAabb();
        return hull;
    }
    parts.floats.reserve(vertices_.size() * 3);
    for (const glm::vec3& v : vertices_) {
        const glm::vec3 s = v * scale;
        parts.floats.insert(parts.floats.end(), {s.x, s.y, s.z});
    }
    parts.ints.assign(indices_.begin(), indices_.end());
    // Bullet keeps these pointers without copying the data, so they are taken after both buffers
    // are filled. Resizing either one later would leave them dangling.
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(parts.ints.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(parts.ints.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = static_cast<int>(vertices_.size());
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(parts.floats.data());
    mesh.m_vertexStride = 3 * sizeof(btScalar);
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    parts.mesh = std::make_unique<btTriangleIndexVertexArray>();
    parts.mesh->addIndexedMesh(mesh, PHY_INTEGER);
    return std::make_unique<btBvhTriangleMeshShape>(parts.mesh.get(), true);
}

// Wheel -------------------------------------------------------------------------------

void WheelCollider::SetRadius(float radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> WheelCollider::BuildShape(const glm::vec3& scale, bool, detail::ShapeParts&) const {
    return std::make_unique<btSphereShape>(std::max(std::fabs(radius_) * MaxOf(scale), 1e-4f));
}

// Terrain -----------------------------------------------------------------------------

void TerrainCollider::SetSize(const glm::vec3& size) {
    if (size_ == size) return;
    size_ = size;
    ShapeChanged();
}

bool TerrainCollider::SetHeights(int resolution, std::vector<float> heights) {
    // BuildShape divides by resolution - 1, so 2 is the smallest grid. A resolution of 3 needs
    // exactly 9 heights.
    if (resolution < 2 || heights.size() != static_cast<size_t>(resolution) * static_cast<size_t>(resolution)) {
        Log::Error("TerrainCollider on '{0}': {1} heights do not fill a {2} x {2} grid",
                   sceneObject() ? sceneObject()->name() : name(), heights.size(), resolution);
        return false;
    }
    resolution_ = resolution;
    heights_ = std::move(heights);
    ShapeChanged();
    return true;
}

std::unique_ptr<btCollisionShape> TerrainCollider::BuildShape(const glm::vec3& scale, bool, detail::ShapeParts& parts) const {
    // Without heights the terrain is a flat 2 x 2 grid at height 0.
    const int n = heights_.empty() ? 2 : resolution_;
    const float height = size_.y * scale.y;
    parts.floats.assign(static_cast<size_t>(n) * n, 0.0f);
    float lo = 0.0f, hi = 0.0f;
    for (size_t i = 0; i < heights_.size(); ++i) {
        parts.floats[i] = heights_[i] * height;
        // The range starts from the first sample, not from 0, so ground lying between 2 and 10
        // gets exactly those bounds.
        lo = i == 0 ? parts.floats[i] : std::min(lo, parts.floats[i]);
        hi = i == 0 ? parts.floats[i] : std::max(hi, parts.floats[i]);
    }
    auto field = std::make_unique<btHeightfieldTerrainShape>(n, n, parts.floats.data(), lo, hi, 1, false);
    const float width = std::max(size_.x * scale.x, 1e-3f), length = std::max(size_.z * scale.z, 1e-3f);
    // The n samples span n - 1 cells: 5 samples over a width of 100 lie 25 apart. The y scale
    // stays 1 because the samples already include it.
    field->setLocalScaling(btVector3(width / (n - 1), 1.0f, length / (n - 1)));
    // Bullet centres a height field on its bounds; the terrain's corner is the object.
    auto compound = std::make_unique<btCompoundShape>(false);
    btTransform at;
    at.setIdentity();
    // With heights from 2 to 10 the centred field runs from -4 to 4, and raising it by 6 restores
    // them.
    at.setOrigin(btVector3(width * 0.5f, (lo + hi) * 0.5f, length * 0.5f));
    compound->addChildShape(at, field.get());
    // A compound does not own its children, so parts keeps the field alive.
    parts.children.push_back(std::move(field));
    return compound;
}

}  // namespace velde
