#include "framework/variables/variable_type.h"

#include <array>

namespace Game::Variables {
namespace {

constexpr std::array<std::string_view, 13> kNames = {
    "Object", "SceneObject", "Component", "Boolean", "Integer", "Float",  "String",
    "Color",  "Vector2",     "Vector3",   "Vector4", "DataAsset", "Sprite",
};

}  // namespace

bool IsKnownVariableType(VariableType type) {
    const auto n = static_cast<int32_t>(type);
    return n >= 0 && n < static_cast<int32_t>(kNames.size());
}

std::string_view VariableTypeName(VariableType type) {
    return IsKnownVariableType(type) ? kNames[static_cast<size_t>(type)] : std::string_view();
}

std::optional<VariableType> VariableTypeFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) return static_cast<VariableType>(i);
    }
    return std::nullopt;
}

bool IsReferenceType(VariableType type) {
    switch (type) {
        case VariableType::Object:
        case VariableType::SceneObject:
        case VariableType::Component:
        case VariableType::DataAsset:
        case VariableType::Sprite:
            return true;
        default:
            return false;
    }
}

}  // namespace Game::Variables
