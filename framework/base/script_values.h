#pragma once
// Engine values as the scripts' value tables, declared once for every binding: Color (r, g,
// b, a from 0 to 1; the engine's Color is a glm::vec4, which would otherwise cross as a
// Vector4) and Rect (x, y, width, height).

#include "engine/device/device.h"
#include "engine/render/color.h"
#include "lua/value_types.h"

#include <array>

namespace Framework {

struct ScriptColor {
    float r = 0, g = 0, b = 0, a = 1;

    ScriptColor() = default;
    ScriptColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    ScriptColor(const velde::Color& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}  // NOLINT: converts
    operator velde::Color() const { return {r, g, b, a}; }                   // NOLINT: converts
};

}  // namespace Framework

template <>
struct velde::lua::ValueTraits<Framework::ScriptColor> {
    using C = Framework::ScriptColor;
    static constexpr const char* kName = "Color";
    static constexpr std::array<ValueField<C>, 4> kFields{{{"r", &C::r}, {"g", &C::g}, {"b", &C::b}, {"a", &C::a}}};
};

template <>
struct velde::lua::ValueTraits<velde::Rect> {
    static constexpr const char* kName = "Rect";
    static constexpr std::array<ValueField<velde::Rect>, 4> kFields{{{"x", &velde::Rect::x},
                                                                     {"y", &velde::Rect::y},
                                                                     {"width", &velde::Rect::width},
                                                                     {"height", &velde::Rect::height}}};
};
