#pragma once
// How stored values become the render module's field values: enums by their names (or
// numbers), meshes as "builtin:Name" or an {"$asset": ...} mesh.

#include "engine/content/serialized_value.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"

#include "engine/core/enum_description.h"

namespace velde {

// A described enum by its name (or its number); false after a warning.
template <typename E>
bool ReadEnumByName(const nlohmann::json& j, FieldContext& ctx, E& out) {
    if (j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        if (auto value = EnumFromName<E>(text)) {
            out = *value;
            return true;
        }
        std::string known;
        for (const auto& entry : EnumDescription<E>::entries) known += (known.empty() ? "" : ", ") + std::string(entry.name);
        ctx.Warn(fmt::format("unknown name \"{0}\" (one of {1})", text, known));
        return false;
    }
    int32_t n = 0;
    if (!FieldCodec<int32_t>::Read(j, ctx, n)) return false;
    if (!IsDescribedValue(static_cast<E>(n))) {
        ctx.Warn(fmt::format("{0} is not one of the values", n));
        return false;
    }
    out = static_cast<E>(n);
    return true;
}

#define VELDE_NAMED_ENUM_CODEC(E)                                                     \
    template <>                                                                       \
    struct FieldCodec<E> {                                                            \
        static constexpr std::string_view kKind = "enum";                             \
        static bool Read(const nlohmann::json& j, FieldContext& ctx, E& out) {        \
            return ReadEnumByName(j, ctx, out);                                       \
        }                                                                             \
    };
VELDE_NAMED_ENUM_CODEC(CameraClearFlags)
VELDE_NAMED_ENUM_CODEC(LightType)
VELDE_NAMED_ENUM_CODEC(LightShadows)
#undef VELDE_NAMED_ENUM_CODEC

// [x, y, width, height].
template <>
struct FieldCodec<ViewportRect> {
    static constexpr std::string_view kKind = "rect";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, ViewportRect& out) {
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
            const Mesh* builtin = name.starts_with(kBuiltinMeshPrefix) ? BuiltinMesh(name) : nullptr;
            if (!builtin) {
                ctx.Warn(fmt::format(
                    "unknown mesh \"{0}\" (builtin:Cube, builtin:Quad, builtin:Plane, builtin:Sphere or an "
                    "{{\"$asset\": ...}} mesh)",
                    name));
                return false;
            }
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
