#pragma once
// Colours: linear RGBA floats in 0..1 (glm::vec4), stored in images as 8-bit RGBA.

#include <glm/glm.hpp>

#include <cstdint>

namespace velde {

using Color = glm::vec4;

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

// Rounds to the nearest 8-bit step; out-of-range values clamp.
inline uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}
inline Color32 ToColor32(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
inline Color ToColor(Color32 c) { return Color(c.r, c.g, c.b, c.a) * (1.0f / 255.0f); }

}  // namespace velde
