/*
 * Turns JSON into variables for templates and scenes. The fields are read in a fixed order,
 * because the name appears in warnings and the type decides which asset an "object" may name and
 * how a "value" is parsed. The variable is first built from its stored form, then a written-out
 * "value" is applied over it. A malformed name, type or data rejects the variable, but a bad
 * object or value only loses that part.
 */
#include "framework/variables/variable_serialization.h"

#include "engine/content/asset.h"
#include "engine/content/serialized_template.h"
#include "framework/variables/data_converter.h"

namespace velde {
namespace {

using Game::Variables::Color;
using Game::Variables::Value;
using Game::Variables::Variable;
using Game::Variables::VariableType;

// Tells ReadObjectReference which asset type fits. Scene objects and components both map to an
// object template; Object and the plain kinds accept any asset type.
std::string_view AssetTypeFor(VariableType type) {
    switch (type) {
        case VariableType::SceneObject:
        case VariableType::Component: return ObjectTemplateAsset::kTypeName;
        case VariableType::DataAsset: return DataAsset::kTypeName;
        case VariableType::Sprite: return SpriteAsset::kTypeName;
        default: return kAnyAssetType;
    }
}

// A plain value written out in JSON, for hand-authored content.
bool ReadPlain(const nlohmann::json& j, FieldContext& ctx, VariableType type, Value& out) {
    // Each case reads into the exact type that Variable::SetValue expects for the kind, since that
    // call converts nothing. The output is assigned only after a successful read.
    switch (type) {
        case VariableType::Boolean: {
            bool v = false;
            if (!FieldCodec<bool>::Read(j, ctx, v)) return false;
            out = v;
            return true;
        }
        case VariableType::Integer: {
            int32_t v = 0;
            if (!FieldCodec<int32_t>::Read(j, ctx, v)) return false;
            out = v;
            return true;
        }
        case VariableType::Float: {
            float v = 0;
            if (!FieldCodec<float>::Read(j, ctx, v)) return false;
            out = v;
            return true;
        }
        case VariableType::String: {
            std::string v;
            if (!FieldCodec<std::string>::Read(j, ctx, v)) return false;
            out = std::move(v);
            return true;
        }
        case VariableType::Color: {
            Color c;
            // Fills r, g, b and a through a pointer to the first, so Color must keep its four
            // floats adjacent and in this order. The vector cases below rely on the same layout.
            if (!ReadFloats(j, ctx, &c.r, 4)) return false;
            out = c;
            return true;
        }
        case VariableType::Vector2: {
            glm::vec2 v;
            if (!ReadFloats(j, ctx, &v.x, 2)) return false;
            out = v;
            return true;
        }
        case VariableType::Vector3: {
            glm::vec3 v;
            if (!ReadFloats(j, ctx, &v.x, 3)) return false;
            out = v;
            return true;
        }
        case VariableType::Vector4: {
            glm::vec4 v;
            if (!ReadFloats(j, ctx, &v.x, 4)) return false;
            out = v;
            return true;
        }
        default:
            ctx.Warn("a reference variable takes \"object\", not \"value\"");
            return false;
    }
}

}  // namespace

bool FieldCodec<Variable>::Read(const nlohmann::json& j, FieldContext& ctx, Variable& out) {
    if (!j.is_object()) {
        ctx.Warn("a variable must be a JSON object");
        return false;
    }
    std::string name;
    if (auto it = j.find("name"); it != j.end() && !FieldCodec<std::string>::Read(*it, ctx, name)) return false;

    // A variable without "type" is an Object reference.
    VariableType type = VariableType::Object;
    auto t = j.find("type");
    // A text must be a known name, but a number is taken unchecked: "Integer" and 4 give the same
    // kind, while 99 is kept and reported only on use.
    if (t != j.end() && t->is_string()) {
        auto known = Game::Variables::VariableTypeFromName(t->get<std::string>());
        if (!known) {
            ctx.Warn(fmt::format("variable {0}: unknown type {1}", name, t->get<std::string>()));
            return false;
        }
        type = *known;
    } else if (t != j.end()) {
        int32_t n = 0;
        if (!FieldCodec<int32_t>::Read(*t, ctx, n)) return false;
        type = static_cast<VariableType>(n);
    }

    // The text is stored without decoding, so bad base64 is not noticed here and later reads as
    // the type's default.
    std::string data;
    if (auto it = j.find("data"); it != j.end() && !FieldCodec<std::string>::Read(*it, ctx, data)) return false;

    Object* object = nullptr;
    if (auto it = j.find("object"); it != j.end()) {
        bool ok = true;
        object = ReadObjectReference(*it, ctx, AssetTypeFor(type), ok);
        if (!ok) object = nullptr;  // reported; the variable is kept without its reference
    }
    out = Variable::FromStored(std::move(name), type, std::move(data), object);

    // Comes after FromStored so that "value" wins when "data" is present too. The known-type test
    // is needed because SetValue throws for a number outside the enum. If the value cannot be
    // read, the variable keeps its "data".
    if (auto it = j.find("value"); it != j.end() && Game::Variables::IsKnownVariableType(type)) {
        Value v;
        if (ReadPlain(*it, ctx, type, v)) out.SetValue(v);
    }
    return true;
}

bool FieldCodec<Game::Variables::VariableArray>::Read(const nlohmann::json& j, FieldContext& ctx,
                                                      Game::Variables::VariableArray& out) {
    // Reads into a local list so that a failure leaves the caller's array as it was.
    std::vector<Variable> list;
    if (!FieldCodec<std::vector<Variable>>::Read(j, ctx, list)) return false;
    out = Game::Variables::VariableArray(std::move(list));
    return true;
}

}  // namespace velde
