#pragma once
// Where triangles land: a colour image, its depth buffer (0 near .. 1 far) and the pixel
// rectangle a camera may touch.

#include "engine/render/image.h"

#include <vector>

namespace velde::raster {

struct Target {
    Image* color = nullptr;
    std::vector<float>* depth = nullptr;  // width*height values, same rows as the image
    // The camera's pixels: x0 <= x < x1, y0 <= y < y1 (row 0 at the bottom).
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The viewport the clip-space coordinates map onto (may extend past the image).
    float vx = 0, vy = 0, vw = 0, vh = 0;

    int width() const { return color ? color->width() : 0; }
    int height() const { return color ? color->height() : 0; }
};

// Fills the target's rectangle; depth to 1 (far) when asked.
void ClearColor(Target& t, Color32 c);
void ClearDepth(Target& t);

}  // namespace velde::raster
