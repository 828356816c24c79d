#pragma once
// Integer edge functions on a grid of 1/16 pixel: the same triangle covers the same pixels on
// every machine, and two triangles sharing an edge never both draw a pixel of it (top-left rule).

#include <cmath>
#include <cstdint>

namespace velde::raster {

inline constexpr int kSubpixelBits = 4;
inline constexpr int64_t kSubpixel = 1 << kSubpixelBits;

struct FixedPoint {
    int64_t x, y;
};

// Screen coordinates (pixels) to the subpixel grid, rounding to nearest.
inline FixedPoint ToFixed(float x, float y) {
    return {int64_t(std::llround(double(x) * kSubpixel)), int64_t(std::llround(double(y) * kSubpixel))};
}

// Twice the signed area of (a, b, p): positive when p is to the left of a->b with y up.
inline int64_t Edge(FixedPoint a, FixedPoint b, FixedPoint p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// For a counter-clockwise triangle (y up): an edge that is a top edge (horizontal, running
// towards -x) or a left edge (running down) owns the pixels exactly on it.
inline bool IsTopLeft(FixedPoint a, FixedPoint b) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    return dy < 0 || (dy == 0 && dx < 0);
}

// An edge function stepped across the pixel grid.
struct EdgeStepper {
    int64_t value;  // at the current pixel centre, with the fill-rule bias
    int64_t stepX;  // per pixel to the right
    int64_t stepY;  // per pixel up

    EdgeStepper(FixedPoint a, FixedPoint b, FixedPoint start) :
        value(Edge(a, b, start) - (IsTopLeft(a, b) ? 0 : 1)),
        stepX(-(b.y - a.y) * kSubpixel),
        stepY((b.x - a.x) * kSubpixel) {}
};

}  // namespace velde::raster
