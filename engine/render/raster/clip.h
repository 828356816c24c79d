#pragma once
// Clipping of a triangle in clip space against the near and far planes and a guard band around
// the viewport, so every vertex that reaches the edge functions has w > 0 and small coordinates.

#include "engine/render/color.h"

#include <glm/glm.hpp>

namespace velde::raster {

struct ClipVertex {
    glm::vec4 clip;  // x, y, z, w after projection
    glm::vec2 uv;
    Color color;
};

// Up to 9 vertices (a triangle cut by 6 planes); returns how many, 0 when nothing is left.
inline constexpr int kMaxClipped = 9;
int ClipTriangle(const ClipVertex in[3], ClipVertex out[kMaxClipped]);

}  // namespace velde::raster
