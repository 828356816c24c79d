#include "engine/render/raster/triangle.h"

#include "engine/render/raster/edge.h"
#include "engine/render/texture.h"
#include "engine/render/texture_sample.h"

#include <algorithm>

namespace velde::raster {

namespace {

struct ScreenVertex {
    FixedPoint p;
    float z;      // depth 0..1
    float invW;   // 1 / clip w
    glm::vec2 uvW;  // uv / w
    Color colorW;   // colour / w
};

ScreenVertex Project(const Target& t, const ClipVertex& v) {
    const float invW = 1.0f / v.clip.w;
    const float nx = v.clip.x * invW, ny = v.clip.y * invW, nz = v.clip.z * invW;
    ScreenVertex s;
    s.p = ToFixed(t.vx + (nx * 0.5f + 0.5f) * t.vw, t.vy + (ny * 0.5f + 0.5f) * t.vh);
    s.z = std::clamp(nz * 0.5f + 0.5f, 0.0f, 1.0f);
    s.invW = invW;
    s.uvW = v.uv * invW;
    s.colorW = v.color * invW;
    return s;
}

inline uint8_t BlendChannel(uint8_t src, uint8_t dst, int a) {
    return uint8_t((src * a + dst * (255 - a) + 127) / 255);
}

// Narrows [first, last] (pixel steps from the row's start) to where w + step * k >= 0.
inline void SpanInside(int64_t w, int64_t step, int64_t& first, int64_t& last) {
    if (step > 0) {
        if (w < 0) first = std::max(first, (-w + step - 1) / step);
    } else if (step < 0) {
        if (w < 0)
            last = -1;
        else
            last = std::min(last, w / -step);
    } else if (w < 0) {
        last = -1;
    }
}

int64_t Rasterize(Target& t, ScreenVertex a, ScreenVertex b, ScreenVertex c, const DrawState& state) {
    int64_t area = Edge(a.p, b.p, c.p);
    if (area == 0) return 0;
    // Fronts are clockwise on screen (negative area with y up).
    const bool front = area < 0;
    if ((state.cull == Cull::Back && !front) || (state.cull == Cull::Front && front)) return 0;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    // Pixel bounds of the triangle within the camera's rectangle.
    const int64_t minX = std::min({a.p.x, b.p.x, c.p.x}), maxX = std::max({a.p.x, b.p.x, c.p.x});
    const int64_t minY = std::min({a.p.y, b.p.y, c.p.y}), maxY = std::max({a.p.y, b.p.y, c.p.y});
    // Pixel centres at (i + 0.5): the first centre at or right of minX.
    const int x0 = int(std::max<int64_t>(t.x0, (minX - kSubpixel / 2 + kSubpixel - 1) >> kSubpixelBits));
    const int x1 = int(std::min<int64_t>(t.x1 - 1, (maxX - kSubpixel / 2) >> kSubpixelBits));
    const int y0 = int(std::max<int64_t>(t.y0, (minY - kSubpixel / 2 + kSubpixel - 1) >> kSubpixelBits));
    const int y1 = int(std::min<int64_t>(t.y1 - 1, (maxY - kSubpixel / 2) >> kSubpixelBits));
    if (x0 > x1 || y0 > y1) return 0;

    const FixedPoint start{int64_t(x0) * kSubpixel + kSubpixel / 2, int64_t(y0) * kSubpixel + kSubpixel / 2};
    EdgeStepper e0(b.p, c.p, start), e1(c.p, a.p, start), e2(a.p, b.p, start);
    const float invArea = 1.0f / float(area);
    const int width = t.width();
    Image& image = *t.color;
    float* depth = t.depth ? t.depth->data() : nullptr;
    int64_t written = 0;
    // The fill-rule bias (-1 on edges that do not own their pixels) is undone for the weights.
    const int64_t bias0 = IsTopLeft(b.p, c.p) ? 0 : 1, bias1 = IsTopLeft(c.p, a.p) ? 0 : 1;

    for (int y = y0; y <= y1; ++y) {
        // The row's span inside all three edges, found exactly from the edge values.
        int64_t first = 0, last = x1 - x0;
        SpanInside(e0.value, e0.stepX, first, last);
        SpanInside(e1.value, e1.stepX, first, last);
        SpanInside(e2.value, e2.stepX, first, last);
        int64_t w0 = e0.value + e0.stepX * first, w1 = e1.value + e1.stepX * first, w2 = e2.value + e2.stepX * first;
        Color32* row = image.row(y);
        float* drow = depth ? depth + size_t(y) * size_t(width) : nullptr;
        for (int x = x0 + int(first); x <= x0 + int(last); ++x, w0 += e0.stepX, w1 += e1.stepX, w2 += e2.stepX) {
            if ((w0 | w1 | w2) < 0) continue;
            const float l0 = float(w0 + bias0) * invArea;
            const float l1 = float(w1 + bias1) * invArea;
            const float l2 = 1.0f - l0 - l1;
            const float z = a.z * l0 + b.z * l1 + c.z * l2;
            if (drow) {
                if (state.depthTest && z > drow[x]) continue;
            }
            const float invW = a.invW * l0 + b.invW * l1 + c.invW * l2;
            const float wv = 1.0f / invW;
            Color color = (a.colorW * l0 + b.colorW * l1 + c.colorW * l2) * wv;
            if (state.texture) {
                const glm::vec2 uv = (a.uvW * l0 + b.uvW * l1 + c.uvW * l2) * wv;
                color *= detail::SampleImage(state.texture->image(), state.texture->filterMode, state.texture->wrapMode, uv);
            }
            const Color32 src = ToColor32(color);
            Color32& dst = row[x];
            if (state.blend) {
                const int alpha = src.a;
                if (alpha == 0) continue;
                dst = {BlendChannel(src.r, dst.r, alpha), BlendChannel(src.g, dst.g, alpha),
                       BlendChannel(src.b, dst.b, alpha), uint8_t(alpha + (dst.a * (255 - alpha) + 127) / 255)};
            } else {
                dst = src;
            }
            if (drow && state.depthWrite) drow[x] = z;
            ++written;
        }
        e0.value += e0.stepY;
        e1.value += e1.stepY;
        e2.value += e2.stepY;
    }
    return written;
}

}  // namespace

int64_t DrawTriangle(Target& target, const ClipVertex v[3], const DrawState& state) {
    if (!target.color || target.x0 >= target.x1 || target.y0 >= target.y1) return 0;
    ClipVertex poly[kMaxClipped];
    const int n = ClipTriangle(v, poly);
    if (n < 3) return 0;
    ScreenVertex s[kMaxClipped];
    for (int i = 0; i < n; ++i) s[i] = Project(target, poly[i]);
    int64_t written = 0;
    for (int i = 1; i + 1 < n; ++i) written += Rasterize(target, s[0], s[i], s[i + 1], state);
    return written;
}

void ClearColor(Target& t, Color32 c) {
    if (!t.color) return;
    for (int y = t.y0; y < t.y1; ++y) std::fill(t.color->row(y) + t.x0, t.color->row(y) + t.x1, c);
}

void ClearDepth(Target& t) {
    if (!t.depth) return;
    const size_t w = size_t(t.width());
    for (int y = t.y0; y < t.y1; ++y)
        std::fill(t.depth->begin() + ptrdiff_t(size_t(y) * w + size_t(t.x0)),
                  t.depth->begin() + ptrdiff_t(size_t(y) * w + size_t(t.x1)), 1.0f);
}

}  // namespace velde::raster

