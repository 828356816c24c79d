#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Game::Variables {

// The kinds of value a variable holds. The numbers are stored with authored content.
enum class VariableType : int32_t {
    Object = 0,
    SceneObject = 1,
    Component = 2,
    Boolean = 3,
    Integer = 4,
    Float = 5,
    String = 6,
    Color = 7,
    Vector2 = 8,
    Vector3 = 9,
    Vector4 = 10,
    DataAsset = 11,
    Sprite = 12,
};

// "Integer" for VariableType::Integer; empty for a number outside the enum.
std::string_view VariableTypeName(VariableType type);
std::optional<VariableType> VariableTypeFromName(std::string_view name);
bool IsKnownVariableType(VariableType type);
// Object, SceneObject, Component, DataAsset and Sprite hold references; the rest plain values.
bool IsReferenceType(VariableType type);

}  // namespace Game::Variables
