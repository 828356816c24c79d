#pragma once
// Texture sampling, inline for the rasteriser's inner loop: bilinear weights in 8-bit fixed
// point, so a texel blend is the same integer sum on every machine.

#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

namespace velde::detail {

// Wraps an integer texel coordinate into 0..size-1.
inline int WrapCoord(int i, int size, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Clamp:
            return std::clamp(i, 0, size - 1);
        case TextureWrapMode::Mirror: {
            const int period = 2 * size;
            int m = i % period;
            if (m < 0) m += period;
            return m < size ? m : period - 1 - m;
        }
        case TextureWrapMode::MirrorOnce: {
            int m = i < 0 ? -i - 1 : i;
            return std::min(m, size - 1);
        }
        case TextureWrapMode::Repeat:
        default: {
            int m = i % size;
            return m < 0 ? m + size : m;
        }
    }
}

// Texel coordinates wrapped, with the common power-of-two repeat as a mask.
struct Wrapper {
    int size;
    int mask;  // size - 1 when size is a power of two and the mode repeats, else -1
    TextureWrapMode mode;
    Wrapper(int n, TextureWrapMode m) :
        size(n), mask(m == TextureWrapMode::Repeat && (n & (n - 1)) == 0 ? n - 1 : -1), mode(m) {}
    int operator()(int i) const { return mask >= 0 ? (i & mask) : WrapCoord(i, size, mode); }
};

// A float texel position as 24.8 fixed point, kept well inside the int range.
inline int ToFixed8(float v) {
    const float f = std::floor(v * 256.0f);
    return int(std::clamp(f, -1073741824.0f, 1073741824.0f));
}

// Bilinear filtering at a 24.8 fixed-point texel position: integer weights, so sampling is
// exact and the rasteriser's stepped spans give the same colours as a sample per pixel.
[[gnu::always_inline]] inline Color Bilinear(const Image& image, const Wrapper& wx, const Wrapper& wy, int fx, int fy) {
    const int ax = fx & 255, ay = fy & 255;
    const int xa = wx(fx >> 8), xb = wx((fx >> 8) + 1);
    const Color32* ra = image.row(wy(fy >> 8));
    const Color32* rb = image.row(wy((fy >> 8) + 1));
    const Color32 c00 = ra[xa], c10 = ra[xb], c01 = rb[xa], c11 = rb[xb];
    auto mix = [&](uint8_t p, uint8_t q, uint8_t r, uint8_t t) {
        const int top = p * (256 - ax) + q * ax;
        const int bottom = r * (256 - ax) + t * ax;
        return float(top * (256 - ay) + bottom * ay) * (1.0f / (65536.0f * 255.0f));
    };
    return Color(mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
                 mix(c00.a, c10.a, c01.a, c11.a));
}

// The colour at uv (0..1 across, origin bottom left).
[[gnu::always_inline]] inline Color SampleImage(const Image& image_, FilterMode filterMode, TextureWrapMode wrapMode, glm::vec2 uv) {
    const int w = image_.width(), h = image_.height();
    if (w == 0 || h == 0) return Color(1.0f);
    const Wrapper wx(w, wrapMode), wy(h, wrapMode);
    // Texel centres sit at half steps; fixed-point weights (8 bits) keep sampling exact.
    const int fx = ToFixed8(uv.x * float(w) - 0.5f), fy = ToFixed8(uv.y * float(h) - 0.5f);
    if (filterMode == FilterMode::Point) return ToColor(image_.at(wx((fx + 128) >> 8), wy((fy + 128) >> 8)));
    return Bilinear(image_, wx, wy, fx, fy);
}

}  // namespace velde::detail
