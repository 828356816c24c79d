#include "engine/render/raster/clip.h"

namespace velde::raster {

namespace {

// Guard band: x and y within this many viewports of the centre.
constexpr float kGuard = 8.0f;

// The signed distance of a vertex to plane i (inside when >= 0).
float Distance(const glm::vec4& c, int plane) {
    switch (plane) {
        case 0: return c.z + c.w;           // near: z >= -w
        case 1: return c.w - c.z;           // far: z <= w
        case 2: return c.x + kGuard * c.w;  // left
        case 3: return kGuard * c.w - c.x;  // right
        case 4: return c.y + kGuard * c.w;  // bottom
        default: return kGuard * c.w - c.y; // top
    }
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
    return {a.clip + (b.clip - a.clip) * t, a.uv + (b.uv - a.uv) * t, a.color + (b.color - a.color) * t};
}

}  // namespace

int ClipTriangle(const ClipVertex in[3], ClipVertex out[kMaxClipped]) {
    // Most triangles need no cut: check all planes first.
    bool inside = true;
    for (int p = 0; p < 6 && inside; ++p)
        for (int i = 0; i < 3; ++i)
            if (Distance(in[i].clip, p) < 0.0f) {
                inside = false;
                break;
            }
    if (inside) {
        for (int i = 0; i < 3; ++i) out[i] = in[i];
        return 3;
    }
    ClipVertex bufA[kMaxClipped], bufB[kMaxClipped];
    ClipVertex* src = bufA;
    ClipVertex* dst = bufB;
    int n = 3;
    for (int i = 0; i < 3; ++i) src[i] = in[i];
    for (int p = 0; p < 6 && n > 0; ++p) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const ClipVertex& a = src[i];
            const ClipVertex& b = src[(i + 1) % n];
            const float da = Distance(a.clip, p), db = Distance(b.clip, p);
            if (da >= 0.0f && m < kMaxClipped) dst[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f) && m < kMaxClipped) dst[m++] = Lerp(a, b, da / (da - db));
        }
        n = m;
        std::swap(src, dst);
    }
    for (int i = 0; i < n; ++i) out[i] = src[i];
    return n < 3 ? 0 : n;
}

}  // namespace velde::raster
