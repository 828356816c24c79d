#pragma once
// Stored field values of serialized object trees and how they are read.
//
// Plain values are JSON numbers, booleans, strings and arrays ([x, y, z] for vectors).
// References to other assets are {"$asset": "Assets/Path/To/Asset.ext"}, resolved from
// bundles that are already loaded; references to objects of the same tree are
// {"$ref": "Child/Grandchild"} (a path of names from the template root, "" for the root
// itself; in a scene the path starts with a root object's name), optionally with
// "component": "TypeName" to name a component of that object.
//
// FieldCodec<V>::Read turns one stored value into a V; it returns false after a warning
// through the context, and the field keeps its default. Subsystems add codecs of their
// own value types by specialising FieldCodec beside the type.

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/core/enum_description.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

#include <fmt/format.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velde {

struct ComponentTypeInfo;

// The keys of the two reference shapes.
inline constexpr std::string_view kAssetReferenceKey = "$asset";
inline constexpr std::string_view kObjectReferenceKey = "$ref";

// Finds an asset of a loaded bundle by asset path (any letter case) and full type name;
// null when no loaded bundle has it.
using SerializedAssetResolver = std::function<Object*(std::string_view assetPath, std::string_view typeName)>;

// Installs the resolver used for {"$asset": ...} values (the resource layer installs one
// over its cache); returns the previous one.
SerializedAssetResolver SetSerializedAssetResolver(SerializedAssetResolver resolver);

// What reading a field can see: asset resolution, the objects of the tree being read, and
// the place to report problems with their location.
class FieldContext {
public:
    virtual ~FieldContext() = default;

    // {"$asset": path} of the given type; null (after a warning) when it cannot be found.
    Object* ResolveAsset(std::string_view assetPath, std::string_view typeName);
    // {"$ref": path} to an object of the tree being read; null (after a warning) when there
    // is no such object.
    virtual SceneObject* ResolveObject(std::string_view path) = 0;
    // The registered component type of that name (null after a warning).
    const ComponentTypeInfo* FindComponentType(std::string_view typeName);

    // "{source}: {object path}: {field}: {message}" as a warning.
    void Warn(std::string_view message);

    // Where reading currently is, for messages.
    std::string source;
    std::string objectPath;
    std::string field;
};

template <typename V, typename Enable = void>
struct FieldCodec;  // static constexpr std::string_view kKind; static bool Read(json, FieldContext&, V&)

template <>
struct FieldCodec<bool> {
    static constexpr std::string_view kKind = "bool";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, bool& out);
};

template <>
struct FieldCodec<int32_t> {
    static constexpr std::string_view kKind = "int";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, int32_t& out);
};

template <>
struct FieldCodec<float> {
    static constexpr std::string_view kKind = "float";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, float& out);
};

template <>
struct FieldCodec<double> {
    static constexpr std::string_view kKind = "double";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, double& out);
};

template <>
struct FieldCodec<std::string> {
    static constexpr std::string_view kKind = "string";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, std::string& out);
};

// Reads n numbers from a JSON array into out; false (after a warning) otherwise.
bool ReadFloats(const nlohmann::json& j, FieldContext& ctx, float* out, size_t n);

template <>
struct FieldCodec<glm::vec2> {
    static constexpr std::string_view kKind = "vector2";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, glm::vec2& out) {
        return ReadFloats(j, ctx, &out.x, 2);
    }
};

template <>
struct FieldCodec<glm::vec3> {
    static constexpr std::string_view kKind = "vector3";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, glm::vec3& out) {
        return ReadFloats(j, ctx, &out.x, 3);
    }
};

template <>
struct FieldCodec<glm::vec4> {
    static constexpr std::string_view kKind = "vector4";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, glm::vec4& out) {
        return ReadFloats(j, ctx, &out.x, 4);
    }
};

// [x, y, z, w] as a quaternion, or [x, y, z] as Euler angles in degrees.
template <>
struct FieldCodec<glm::quat> {
    static constexpr std::string_view kKind = "rotation";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, glm::quat& out);
};

template <typename E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr std::string_view kKind = "enum";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, E& out) {
        int32_t n = 0;
        if (!FieldCodec<int32_t>::Read(j, ctx, n)) return false;
        out = static_cast<E>(n);
        return true;
    }
};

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

// The codec of a described enum that stored data may name: `template <> struct
// FieldCodec<E> : NamedEnumCodec<E> {};` beside the registrations that store it.
template <typename E>
struct NamedEnumCodec {
    static constexpr std::string_view kKind = "enum";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, E& out) { return ReadEnumByName(j, ctx, out); }
};

template <typename V>
struct FieldCodec<std::vector<V>> {
    static constexpr std::string_view kKind = "array";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, std::vector<V>& out) {
        if (!j.is_array()) {
            ctx.Warn("expected an array");
            return false;
        }
        out.clear();
        out.reserve(j.size());
        for (const auto& item : j) {
            V v{};
            // A bad element is reported and kept at its default, so indices stay as authored.
            FieldCodec<V>::Read(item, ctx, v);
            out.push_back(std::move(v));
        }
        return true;
    }
};

// Any engine object reference: null (gives null), {"$asset": path} (the asset of
// assetType), or {"$ref": path} (that object of the tree, or its component named by
// "component"). ok turns false after a warning when the value has another shape or does
// not resolve.
Object* ReadObjectReference(const nlohmann::json& j, FieldContext& ctx, std::string_view assetType, bool& ok);

// The asset type an {"$asset": ...} reference to a T is loaded as: the asset's own type, or
// an object template for scene objects and their components.
template <typename T>
constexpr std::string_view SerializedAssetType() {
    if constexpr (requires { T::kTypeName; }) {
        return T::kTypeName;
    } else if constexpr (std::is_base_of_v<SceneObject, T> || std::is_base_of_v<Component, T>) {
        return ObjectTemplateAsset::kTypeName;
    } else {
        return kAnyAssetType;
    }
}

template <typename T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr std::string_view kKind = "reference";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, T*& out) {
        out = nullptr;
        bool ok = true;
        Object* found = ReadObjectReference(j, ctx, SerializedAssetType<T>(), ok);
        if (!ok || !found) return ok;
        if constexpr (std::is_base_of_v<Component, T>) {
            // A reference to an object stands for its first component of the field's type.
            if (auto* obj = dynamic_cast<SceneObject*>(found)) {
                out = obj->GetComponent<T>();
            } else {
                out = dynamic_cast<T*>(found);
            }
        } else {
            out = dynamic_cast<T*>(found);
        }
        if (!out) {
            ctx.Warn(fmt::format("the reference does not name a {0}", typeid(T).name()));
            return false;
        }
        return true;
    }
};

template <typename T>
struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr std::string_view kKind = "reference";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, Ref<T>& out) {
        T* raw = nullptr;
        const bool ok = FieldCodec<T*>::Read(j, ctx, raw);
        out = raw;
        return ok;
    }
};

}  // namespace velde
