/*
 * Checks stored JSON values and converts them to engine values. Each reader tests the shape first,
 * and on a mismatch warns through the FieldContext and returns false with the output untouched.
 * References take a longer way: asset paths go to one process-wide resolver, object paths to the
 * context's own lookup, and component names through the registry to an exact type match on the
 * found object.
 */
#include "engine/content/serialized_value.h"

#include "engine/core/transform.h"

#include "engine/content/component_registry.h"
#include "engine/core/log.h"

#include <cmath>
#include <limits>

namespace velde {
namespace {

// Built on first use, so a resolver can be installed during static initialisation of another
// source file.
SerializedAssetResolver& Resolver() {
    static SerializedAssetResolver resolver;
    return resolver;
}

}  // namespace

// Handing back the old resolver lets a caller put it back later. Passing an empty function
// uninstalls the current one, after which ResolveAsset finds nothing and warns.
SerializedAssetResolver SetSerializedAssetResolver(SerializedAssetResolver resolver) {
    return std::exchange(Resolver(), std::move(resolver));
}

Object* FieldContext::ResolveAsset(std::string_view assetPath, std::string_view typeName) {
    Object* found = Resolver() ? Resolver()(assetPath, typeName) : nullptr;
    if (!found) Warn(fmt::format("{0} ({1}) is not in any loaded bundle", assetPath, typeName));
    return found;
}

const ComponentTypeInfo* FieldContext::FindComponentType(std::string_view typeName) {
    const ComponentTypeInfo* info = ComponentRegistry::Find(typeName);
    if (!info) Warn(fmt::format("unknown component type {0}", typeName));
    return info;
}

// Empty parts are left out along with their separator: source "a.prefab", no object path and field
// "speed" give "a.prefab: speed: message".
void FieldContext::Warn(std::string_view message) {
    std::string where = source;
    if (!objectPath.empty()) where += ": " + objectPath;
    if (!field.empty()) where += ": " + field;
    Log::Warning("{0}: {1}", where, message);
}

bool FieldCodec<bool>::Read(const nlohmann::json& j, FieldContext& ctx, bool& out) {
    if (!j.is_boolean()) {
        ctx.Warn("expected true or false");
        return false;
    }
    out = j.get<bool>();
    return true;
}

bool FieldCodec<int32_t>::Read(const nlohmann::json& j, FieldContext& ctx, int32_t& out) {
    if (j.is_number_unsigned() || j.is_number_integer()) {
        // Unsigned values are compared as uint64_t because a huge one would turn negative as
        // int64_t: 18446744073709551615 would become -1 and pass the range test.
        const bool fits = j.is_number_unsigned()
                              ? j.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                              : j.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                    j.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (!fits) {
            ctx.Warn("the number is out of the 32-bit range");
            return false;
        }
        out = static_cast<int32_t>(j.get<int64_t>());
        return true;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // A float is taken only when nothing is lost: 3.0 gives 3, while 2.5 and 1e10 fall through
        // to the warning. NaN is refused too, as it never equals itself.
        if (d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) {
            out = static_cast<int32_t>(d);
            return true;
        }
    }
    ctx.Warn("expected a whole number");
    return false;
}

bool FieldCodec<float>::Read(const nlohmann::json& j, FieldContext& ctx, float& out) {
    if (!j.is_number()) {
        ctx.Warn("expected a number");
        return false;
    }
    out = j.get<float>();
    return true;
}

bool FieldCodec<double>::Read(const nlohmann::json& j, FieldContext& ctx, double& out) {
    if (!j.is_number()) {
        ctx.Warn("expected a number");
        return false;
    }
    out = j.get<double>();
    return true;
}

bool FieldCodec<std::string>::Read(const nlohmann::json& j, FieldContext& ctx, std::string& out) {
    if (!j.is_string()) {
        ctx.Warn("expected a text");
        return false;
    }
    out = j.get<std::string>();
    return true;
}

// All elements are checked before the first is written, so a bad third number can't leave out half
// filled. The caller must provide room for n floats.
bool ReadFloats(const nlohmann::json& j, FieldContext& ctx, float* out, size_t n) {
    bool ok = j.is_array() && j.size() == n;
    for (size_t i = 0; ok && i < n; ++i) ok = j[i].is_number();
    if (!ok) {
        ctx.Warn(fmt::format("expected an array of {0} numbers", n));
        return false;
    }
    for (size_t i = 0; i < n; ++i) out[i] = j[i].get<float>();
    return true;
}

bool FieldCodec<glm::quat>::Read(const nlohmann::json& j, FieldContext& ctx, glm::quat& out) {
    // The array length alone picks the meaning: three numbers are angles, and any other value must
    // pass as four quaternion parts.
    if (j.is_array() && j.size() == 3) {
        glm::vec3 degrees;
        if (!ReadFloats(j, ctx, &degrees.x, 3)) return false;
        out = FromEulerDegrees(degrees);  // the engine's Euler order: z, then x, then y
        return true;
    }
    float q[4];
    if (!ReadFloats(j, ctx, q, 4)) return false;
    // Data is stored x, y, z, w, but the glm constructor takes w first.
    const glm::quat raw(q[3], q[0], q[1], q[2]);
    // Normalising divides by the length, so a near-zero quaternion has to be refused first. Other
    // lengths are accepted: [0, 0, 0, 2] becomes the identity rotation.
    if (glm::length(raw) < 1e-6f) {
        ctx.Warn("a rotation of zero length");
        return false;
    }
    out = glm::normalize(raw);
    return true;
}

Component* FindComponentByName(SceneObject& obj, const ComponentTypeInfo& type) {
    for (int i = 0; i < obj.componentCount(); ++i) {
        Component* c = obj.GetComponentAt(i);
        // The match is on the exact type, so a component of a derived type is passed over; the
        // first match in component order wins.
        if (type.isExactly && type.isExactly(*c)) return c;
    }
    return nullptr;
}

// A null result has two meanings, told apart only by ok: a stored null is a valid empty reference
// and leaves ok true, while a failed lookup sets it false.
Object* ReadObjectReference(const nlohmann::json& j, FieldContext& ctx, std::string_view assetType, bool& ok) {
    ok = true;
    if (j.is_null()) return nullptr;
    if (j.is_object()) {
        // Tested before the object key, so a value holding both keys is read as an asset.
        if (auto it = j.find(kAssetReferenceKey); it != j.end() && it->is_string()) {
            Object* asset = ctx.ResolveAsset(it->get_ref<const std::string&>(), assetType);
            ok = asset != nullptr;
            return asset;
        }
        if (auto it = j.find(kObjectReferenceKey); it != j.end() && it->is_string()) {
            SceneObject* obj = ctx.ResolveObject(it->get_ref<const std::string&>());
            if (!obj) {
                ok = false;
                return nullptr;
            }
            auto comp = j.find("component");
            if (comp == j.end()) return obj;
            if (!comp->is_string()) {
                ctx.Warn("\"component\" must name a component type");
                ok = false;
                return nullptr;
            }
            const ComponentTypeInfo* type = ctx.FindComponentType(comp->get_ref<const std::string&>());
            Component* c = type ? FindComponentByName(*obj, *type) : nullptr;
            // An unknown type name was already reported by FindComponentType, so this warns only
            // when the type exists but the object lacks it.
            if (type && !c) ctx.Warn(fmt::format("{0} has no {1}", it->get<std::string>(), type->typeName));
            ok = c != nullptr;
            return c;
        }
    }
    ctx.Warn("expected null, {\"$asset\": path} or {\"$ref\": path}");
    ok = false;
    return nullptr;
}

}  // namespace velde
