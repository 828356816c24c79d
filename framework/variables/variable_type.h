#pragma once

#include "engine/core/enum_description.h"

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

}  // namespace Game::Variables

template <>
struct velde::EnumDescription<Game::Variables::VariableType> {
    using E = Game::Variables::VariableType;
    static constexpr EnumEntry<E> entries[] = {
        {E::Object, "Object"},   {E::SceneObject, "SceneObject"}, {E::Component, "Component"}, {E::Boolean, "Boolean"},
        {E::Integer, "Integer"}, {E::Float, "Float"},             {E::String, "String"},       {E::Color, "Color"},
        {E::Vector2, "Vector2"}, {E::Vector3, "Vector3"},         {E::Vector4, "Vector4"},     {E::DataAsset, "DataAsset"},
        {E::Sprite, "Sprite"}};
};

namespace Game::Variables {

// "Integer" for VariableType::Integer; empty for a number outside the enum.
std::string_view VariableTypeName(VariableType type);
std::optional<VariableType> VariableTypeFromName(std::string_view name);
bool IsKnownVariableType(VariableType type);
// Object, SceneObject, Component, DataAsset and Sprite hold references; the rest plain values.
bool IsReferenceType(VariableType type);

}  // namespace Game::Variables
