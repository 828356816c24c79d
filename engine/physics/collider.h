#pragma once
// 3D colliders. A collider takes part in the physics while it is enabled and its object is
// active; sizes are in the object's local space (scaled by its world scale) and centred on
// `center`.
//
// A collider whose object has a Rigidbody moves with that body: the object's first enabled
// collider is the body's shape, further colliders on the same object follow the object and
// report contacts and ray hits but give no contact response of their own.

#include "engine/core/behaviour.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class btCollisionShape;

namespace velde {

class Rigidbody;

namespace detail {
struct BodyProxy;
class PhysicsWorld;
struct ShapeParts;
}

enum class ColliderKind { Box, Sphere, Capsule, Mesh, Wheel, Terrain };

class Collider : public Behaviour {
public:
    ~Collider() override;

    virtual ColliderKind kind() const = 0;

    bool isTrigger() const { return is_trigger_; }
    void SetIsTrigger(bool trigger);
    const glm::vec3& center() const { return center_; }
    void SetCenter(const glm::vec3& center);

    // The body this collider moves with: the object's Rigidbody, or null.
    Rigidbody* attachedRigidbody() const;
    // Whether the physics currently holds this collider (enabled and on an active object).
    bool inWorld() const { return proxy_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;
    Collider(const Collider& other);

    // Called by setters when the shape must be made again.
    void ShapeChanged();

private:
    friend class detail::PhysicsWorld;
    // The shape at the given world scale; parts it refers to (mesh data) go in parts.
    // forBody: the shape of a moving body (meshes become convex).
    virtual std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3& scale, bool forBody,
                                                         detail::ShapeParts& parts) const = 0;

    bool is_trigger_ = false;
    bool in_physics_ = false;
    glm::vec3 center_{0.0f};
    std::shared_ptr<detail::BodyProxy> proxy_;
    std::weak_ptr<detail::PhysicsWorld> world_;
};

class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider&) = default;
    ColliderKind kind() const override { return ColliderKind::Box; }
    const glm::vec3& size() const { return size_; }
    void SetSize(const glm::vec3& size);

private:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3&, bool, detail::ShapeParts&) const override;
    glm::vec3 size_{1.0f};
};

class SphereCollider final : public Collider {
public:
    SphereCollider() = default;
    SphereCollider(const SphereCollider&) = default;
    ColliderKind kind() const override { return ColliderKind::Sphere; }
    float radius() const { return radius_; }
    void SetRadius(float radius);

private:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3&, bool, detail::ShapeParts&) const override;
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() = default;
    CapsuleCollider(const CapsuleCollider&) = default;
    ColliderKind kind() const override { return ColliderKind::Capsule; }
    float radius() const { return radius_; }
    void SetRadius(float radius);
    // Full height, end caps included.
    float height() const { return height_; }
    void SetHeight(float height);
    // The axis of the height: 0 x, 1 y, 2 z.
    int direction() const { return direction_; }
    void SetDirection(int axis);

private:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3&, bool, detail::ShapeParts&) const override;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

// A triangle mesh: given vertices and triangle indices, or a built-in shape by name
// ("Cube": the unit cube; "Quad": 1 x 1 in the xy plane facing -z; "Plane": 10 x 10 in the xz
// plane facing up). A convex mesh uses the hull of its vertices; a mesh that moves with a
// body is always taken as convex.
class MeshCollider final : public Collider {
public:
    MeshCollider() = default;
    MeshCollider(const MeshCollider&) = default;
    ColliderKind kind() const override { return ColliderKind::Mesh; }

    // False (with an error line; the mesh is unchanged) when an index is out of range or
    // the count is not a multiple of 3.
    bool SetMesh(std::vector<glm::vec3> vertices, std::vector<int32_t> indices);
    bool SetBuiltinMesh(const std::string& name);  // false for an unknown name
    const std::vector<glm::vec3>& vertices() const { return vertices_; }
    const std::vector<int32_t>& indices() const { return indices_; }
    bool convex() const { return convex_; }
    void SetConvex(bool convex);

private:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3&, bool, detail::ShapeParts&) const override;
    std::vector<glm::vec3> vertices_;
    std::vector<int32_t> indices_;
    bool convex_ = false;
};

// A wheel: for contacts and rays, a sphere of its radius at its centre. The suspension
// values are kept for the scripts and scene data.
class WheelCollider final : public Collider {
public:
    WheelCollider() = default;
    WheelCollider(const WheelCollider&) = default;
    ColliderKind kind() const override { return ColliderKind::Wheel; }
    float radius() const { return radius_; }
    void SetRadius(float radius);
    float suspensionDistance = 0.3f;
    float mass = 20.0f;

private:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3&, bool, detail::ShapeParts&) const override;
    float radius_ = 0.5f;
};

// A height field with its corner at the object's position: `size` is (width along x,
// greatest height, length along z); the heights (0..1 of size.y) are `resolution` rows
// along z of `resolution` samples along x. No heights: flat at the object's height. Terrain
// never moves with a body.
class TerrainCollider final : public Collider {
public:
    TerrainCollider() = default;
    TerrainCollider(const TerrainCollider&) = default;
    ColliderKind kind() const override { return ColliderKind::Terrain; }
    const glm::vec3& size() const { return size_; }
    void SetSize(const glm::vec3& size);
    int resolution() const { return resolution_; }
    const std::vector<float>& heights() const { return heights_; }
    // False (with an error line) unless resolution >= 2 and heights has resolution² values.
    bool SetHeights(int resolution, std::vector<float> heights);

private:
    std::unique_ptr<btCollisionShape> BuildShape(const glm::vec3&, bool, detail::ShapeParts&) const override;
    glm::vec3 size_{100.0f, 10.0f, 100.0f};
    int resolution_ = 2;
    std::vector<float> heights_;
};

}  // namespace velde
