/*
 * Describes the physics components to the component registry, so that templates and scenes can
 * create them by name and set their fields from stored values. Each registration pairs a component
 * name with a chain of field names and functions, and nearly every function goes through the
 * component's own setter, so stored values get the same checks as values set from code. Some
 * fields build on what an earlier one left in the component, which makes the order of the chain,
 * and of the stored data, matter for meshes and terrain.
 */
#include "engine/physics/register.h"

#include "engine/content/component_registry.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/rigidbody.h"

#include <algorithm>

namespace velde {

namespace {

// Adds the fields shared by the 3D colliders and hands the registration back so the caller can
// chain its own. The chain's result is dropped and r itself is returned, so this relies on Field
// recording into r or into something r shares.
template <typename T>
ComponentRegistration<T> ColliderFields(ComponentRegistration<T> r) {
    // r's type depends on T, so the template keyword is needed for the compiler to read
    // Field<bool> as a template call.
    r.template Field<bool>("isTrigger", [](T& c, bool v) { c.SetIsTrigger(v); })
        .template Field<glm::vec3>("center", [](T& c, glm::vec3 v) { c.SetCenter(v); });
    return r;
}

}  // namespace

void RegisterPhysicsTypes() {
    ColliderFields(ComponentRegistry::Register<BoxCollider>("BoxCollider"))
        .Field<glm::vec3>("size", [](BoxCollider& c, glm::vec3 v) { c.SetSize(v); });
    ColliderFields(ComponentRegistry::Register<SphereCollider>("SphereCollider"))
        .Field<float>("radius", [](SphereCollider& c, float v) { c.SetRadius(v); });
    // The direction number goes to SetDirection unchanged; no range check happens here.
    ColliderFields(ComponentRegistry::Register<CapsuleCollider>("CapsuleCollider"))
        .Field<float>("radius", [](CapsuleCollider& c, float v) { c.SetRadius(v); })
        .Field<float>("height", [](CapsuleCollider& c, float v) { c.SetHeight(v); })
        .Field<int32_t>("direction", [](CapsuleCollider& c, int32_t v) { c.SetDirection(v); });
    // "vertices" come before "indices" in stored data.
    ColliderFields(ComponentRegistry::Register<MeshCollider>("MeshCollider"))
        .Field<std::string>("mesh", [](MeshCollider& c, std::string v) { c.SetBuiltinMesh(v); })
        .Field<std::vector<glm::vec3>>("vertices", [](MeshCollider& c, std::vector<glm::vec3> v) { c.SetMesh(std::move(v), {}); })
        .Field<std::vector<int32_t>>("indices", [](MeshCollider& c, std::vector<int32_t> v) { c.SetMesh(c.vertices(), std::move(v)); })
        .Field<bool>("convex", [](MeshCollider& c, bool v) { c.SetConvex(v); });
    // The radius goes through its setter, while the two fields given as member pointers are bound
    // to the data members directly and run no setter code.
    ColliderFields(ComponentRegistry::Register<WheelCollider>("WheelCollider"))
        .Field<float>("radius", [](WheelCollider& c, float v) { c.SetRadius(v); })
        .Field("suspensionDistance", &WheelCollider::suspensionDistance)
        .Field("mass", &WheelCollider::mass);
    // "resolution" comes before "heights" in stored data.
    ColliderFields(ComponentRegistry::Register<TerrainCollider>("TerrainCollider"))
        .Field<glm::vec3>("size", [](TerrainCollider& c, glm::vec3 v) { c.SetSize(v); })
        .Field<int32_t>("resolution", [](TerrainCollider& c, int32_t v) {
            // Fills a flat grid of v × v heights, so 3 gives 9 zeros and a negative value gives an
            // empty list. The cast to size_t comes before the multiplication, which keeps a large
            // square from overflowing int. The heights field then reads this resolution back; a
            // resolution arriving after it would replace the heights with zeros.
            c.SetHeights(v, std::vector<float>(static_cast<size_t>(std::max(v, 0)) * std::max(v, 0), 0.0f));
        })
        .Field<std::vector<float>>("heights", [](TerrainCollider& c, std::vector<float> v) { c.SetHeights(c.resolution(), std::move(v)); });
    ComponentRegistry::Register<Rigidbody>("Rigidbody")
        .Field<float>("mass", [](Rigidbody& r, float v) { r.SetMass(v); })
        .Field<bool>("useGravity", [](Rigidbody& r, bool v) { r.SetUseGravity(v); })
        .Field<bool>("isKinematic", [](Rigidbody& r, bool v) { r.SetIsKinematic(v); })
        .Field<float>("drag", [](Rigidbody& r, float v) { r.SetDrag(v); })
        .Field<float>("angularDrag", [](Rigidbody& r, float v) { r.SetAngularDrag(v); })
        .Field<int32_t>("constraints", [](Rigidbody& r, int32_t v) { r.SetConstraints(v); })
        .Field<glm::vec3>("velocity", [](Rigidbody& r, glm::vec3 v) { r.SetVelocity(v); })
        .Field<glm::vec3>("angularVelocity", [](Rigidbody& r, glm::vec3 v) { r.SetAngularVelocity(v); });
    // Does not use ColliderFields, because the 2D collider has a two-component offset where the 3D
    // ones have a three-component center.
    ComponentRegistry::Register<BoxCollider2D>("BoxCollider2D")
        .Field<bool>("isTrigger", [](BoxCollider2D& c, bool v) { c.SetIsTrigger(v); })
        .Field<glm::vec2>("offset", [](BoxCollider2D& c, glm::vec2 v) { c.SetOffset(v); })
        .Field<glm::vec2>("size", [](BoxCollider2D& c, glm::vec2 v) { c.SetSize(v); });
    ComponentRegistry::Register<Rigidbody2D>("Rigidbody2D")
        .Field<int32_t>("bodyType", [](Rigidbody2D& r, int32_t v) {
            // Maps the stored number by hand instead of casting it: 1 is Kinematic, 2 is Static,
            // and 0 or an unknown value such as 7 becomes Dynamic, so no invalid enum value gets
            // through.
            r.SetBodyType(v == 1 ? RigidbodyType2D::Kinematic : v == 2 ? RigidbodyType2D::Static : RigidbodyType2D::Dynamic);
        })
        .Field<bool>("isKinematic", [](Rigidbody2D& r, bool v) { r.SetIsKinematic(v); })
        .Field<float>("mass", [](Rigidbody2D& r, float v) { r.SetMass(v); })
        .Field<float>("gravityScale", [](Rigidbody2D& r, float v) { r.SetGravityScale(v); })
        .Field<glm::vec2>("velocity", [](Rigidbody2D& r, glm::vec2 v) { r.SetVelocity(v); })
        .Field<float>("angularVelocity", [](Rigidbody2D& r, float v) { r.SetAngularVelocity(v); });
}

}  // namespace velde
