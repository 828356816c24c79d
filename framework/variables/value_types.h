#pragma once
// Plain value types that variables carry besides the glm vectors.

#include "engine/device/device.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Game::Variables {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// The rectangle encoding uses the engine's rectangle.
using Rect = velde::Rect;

}  // namespace Game::Variables
