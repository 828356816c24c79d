/*
 * Maps JSON values onto render fields through FieldCodec specialisations. The enum codecs inherit
 * their reading from NamedEnumCodec, the rectangle reads four floats, and a mesh goes by the JSON
 * type: strings name built-in meshes and other values go to the Mesh* codec.
 */
#pragma once
// How stored values become the render module's field values: enums by their names (or
// numbers), meshes as "builtin:Name" or an {"$asset": ...} mesh.

#include "engine/content/serialized_value.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"

namespace velde {

template <>
struct FieldCodec<CameraClearFlags> : NamedEnumCodec<CameraClearFlags> {};
template <>
struct FieldCodec<LightType> : NamedEnumCodec<LightType> {};
template <>
struct FieldCodec<LightShadows> : NamedEnumCodec<LightShadows> {};

// [x, y, width, height].
template <>
struct FieldCodec<ViewportRect> {
    static constexpr std::string_view kKind = "rect";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, ViewportRect& out) {
        // Fills four floats starting at x, so ViewportRect must keep its four members adjacent and
        // in this order.
        return ReadFloats(j, ctx, &out.x, 4);
    }
};

// "builtin:Cube" or {"$asset": "Assets/.../Mesh.obj"}.
struct MeshSource {
    Ref<Mesh> mesh;
};

template <>
struct FieldCodec<MeshSource> {
    static constexpr std::string_view kKind = "mesh";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, MeshSource& out) {
        if (j.is_string()) {
            const auto& name = j.get_ref<const std::string&>();
            // The prefix is required here although BuiltinMesh also accepts bare names: "Cube"
            // alone gets the warning.
            const Mesh* builtin = name.starts_with(kBuiltinMeshPrefix) ? BuiltinMesh(name) : nullptr;
            if (!builtin) {
                ctx.Warn(fmt::format(
                    "unknown mesh \"{0}\" (builtin:Cube, builtin:Quad, builtin:Plane, builtin:Sphere or an "
                    "{{\"$asset\": ...}} mesh)",
                    name));
                return false;
            }
            // Built-in meshes are shared, so a change made through this reference shows up for
            // every user of the mesh.
            out.mesh = const_cast<Mesh*>(builtin);
            return true;
        }
        Mesh* mesh = nullptr;
        if (!FieldCodec<Mesh*>::Read(j, ctx, mesh)) return false;
        out.mesh = mesh;
        return true;
    }
};

}  // namespace velde
