#pragma once
// Small value types cross as Lua tables with the prelude's metatables ("Vector3" ...).
// A type takes part by specialising ValueTraits with its script name and float fields;
// glm's vectors and quaternion are declared here, engine types (Color, Rect) beside
// their bindings.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>

namespace velde::lua {

template <class T>
struct ValueField {
    const char* name;
    float T::*member;
};

template <class T>
struct ValueTraits;  // kName, kFields

template <>
struct ValueTraits<glm::vec2> {
    static constexpr const char* kName = "Vector2";
    static constexpr std::array<ValueField<glm::vec2>, 2> kFields{{{"x", &glm::vec2::x}, {"y", &glm::vec2::y}}};
};

template <>
struct ValueTraits<glm::vec3> {
    static constexpr const char* kName = "Vector3";
    static constexpr std::array<ValueField<glm::vec3>, 3> kFields{
        {{"x", &glm::vec3::x}, {"y", &glm::vec3::y}, {"z", &glm::vec3::z}}};
};

template <>
struct ValueTraits<glm::vec4> {
    static constexpr const char* kName = "Vector4";
    static constexpr std::array<ValueField<glm::vec4>, 4> kFields{
        {{"x", &glm::vec4::x}, {"y", &glm::vec4::y}, {"z", &glm::vec4::z}, {"w", &glm::vec4::w}}};
};

template <>
struct ValueTraits<glm::quat> {
    static constexpr const char* kName = "Quaternion";
    static constexpr std::array<ValueField<glm::quat>, 4> kFields{
        {{"x", &glm::quat::x}, {"y", &glm::quat::y}, {"z", &glm::quat::z}, {"w", &glm::quat::w}}};
};

}  // namespace velde::lua
