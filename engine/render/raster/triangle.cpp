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

// Writes one shaded pixel, blended over what is there when asked; false when nothing changed.
template <bool kBlend>
[[gnu::always_inline]] inline bool Put(Color32& dst, const Color& color) {
    const Color32 src = ToColor32(color);
    if constexpr (kBlend) {
        const int alpha = src.a;
        if (alpha == 0) return false;
        dst = {BlendChannel(src.r, dst.r, alpha), BlendChannel(src.g, dst.g, alpha), BlendChannel(src.b, dst.b, alpha),
               uint8_t(alpha + (dst.a * (255 - alpha) + 127) / 255)};
    } else {
        dst = src;
    }
    return true;
}

// How an affine span reads its texture.
enum class TexelPath {
    None,     // no texture
    Sampled,  // through the texture's own filter at each pixel's coordinates
    Stepped,  // bilinear, the texel position stepped in fixed point
    Exact,    // one texel per pixel, stepped in whole texels (the filter would give that texel)
};

// The stepped texel position: 24.8 texels (the sampler's own fixed point) with 16 more bits.
inline constexpr int kStepBits = 16;

// A triangle whose vertices all have the same w: colour and texture coordinates are linear in
// screen space, so each span starts from the weights at its first pixel and steps from there,
// with no divide per pixel.
struct AffineSetup {
    Color color;     // at the current span's first pixel
    Color colorDx;   // per pixel to the right
    glm::vec2 uv;
    glm::vec2 uvDx;
    glm::vec2 uvDy;  // per row up
    // The exact texel path: the texel under the first pixel and the steps (+1 or -1).
    int texelX = 0, texelY = 0, texelDx = 1;
    // The stepped path: the position under the first pixel and its step per pixel.
    int64_t fx = 0, fy = 0, fxDx = 0, fyDx = 0;
};

// The depth of an affine span: the same per-pixel sums as the general loop, so coplanar
// surfaces compare the same whichever path drew them.
struct SpanDepth {
    float* row = nullptr;
    int64_t w0 = 0, w1 = 0, step0 = 0, step1 = 0, bias0 = 0, bias1 = 0;
    float invArea = 0, za = 0, zb = 0, zc = 0;
    bool test = true, write = true;
};

template <TexelPath kTex, bool kBlend, bool kDepth>
int64_t AffineSpan(Color32* row, int from, int to, const AffineSetup& s, const Texture* texture, SpanDepth d) {
    int64_t written = 0;
    [[maybe_unused]] const Color32* texels = nullptr;
    [[maybe_unused]] detail::Wrapper wx(1, TextureWrapMode::Clamp), wy(1, TextureWrapMode::Clamp);
    if constexpr (kTex == TexelPath::Stepped) {
        wx = detail::Wrapper(texture->image().width(), texture->wrapMode);
        wy = detail::Wrapper(texture->image().height(), texture->wrapMode);
    }
    if constexpr (kTex == TexelPath::Exact) {
        const Image& image = texture->image();
        wx = detail::Wrapper(image.width(), texture->wrapMode);
        texels = image.row(detail::Wrapper(image.height(), texture->wrapMode)(s.texelY));
    }
    int tx = s.texelX;
    for (int x = from, k = 0; x <= to; ++x, ++k, tx += s.texelDx) {
        [[maybe_unused]] float z = 0;
        if constexpr (kDepth) {
            const float l0 = float(d.w0 + d.bias0) * d.invArea, l1 = float(d.w1 + d.bias1) * d.invArea;
            z = d.za * l0 + d.zb * l1 + d.zc * (1.0f - l0 - l1);
            d.w0 += d.step0;
            d.w1 += d.step1;
            if (d.test && z > d.row[x]) continue;
        }
        Color color = s.color + s.colorDx * float(k);
        if constexpr (kTex == TexelPath::Exact)
            color *= ToColor(texels[wx(tx)]);
        else if constexpr (kTex == TexelPath::Stepped)
            color *= detail::Bilinear(texture->image(), wx, wy, int((s.fx + s.fxDx * k) >> kStepBits), int((s.fy + s.fyDx * k) >> kStepBits));
        else if constexpr (kTex == TexelPath::Sampled)
            color *= detail::SampleImage(texture->image(), texture->filterMode, texture->wrapMode, s.uv + s.uvDx * float(k));
        if (!Put<kBlend>(row[x], color)) continue;
        if constexpr (kDepth)
            if (d.write) d.row[x] = z;
        ++written;
    }
    return written;
}

// Whether every pixel centre of the box (nx by ny pixels from its corner) lands within a small
// fraction of a texel centre, stepping one texel per pixel along each axis and none across:
// bilinear filtering there gives the texel itself.
bool TexelAligned(const Texture& tex, glm::vec2 uvCorner, glm::vec2 uvDx, glm::vec2 uvDy, int nx, int ny, int& dx, int& dy) {
    const float w = float(tex.image().width()), h = float(tex.image().height());
    const float sux = uvDx.x * w, svx = uvDx.y * h, suy = uvDy.x * w, svy = uvDy.y * h;
    dx = sux > 0 ? 1 : -1;
    dy = svy > 0 ? 1 : -1;
    const float fx = uvCorner.x * w - 0.5f, fy = uvCorner.y * h - 0.5f;
    // A texel step of 1/256 is the filter's finest weight; keep the drift under half of it.
    constexpr float kSlack = 1.0f / 512.0f;
    const float driftX = std::abs(fx - std::round(fx)) + std::abs(sux - float(dx)) * float(nx) + std::abs(suy) * float(ny);
    const float driftY = std::abs(fy - std::round(fy)) + std::abs(svx) * float(nx) + std::abs(svy - float(dy)) * float(ny);
    return driftX < kSlack && driftY < kSlack && std::abs(fx) < 1e6f && std::abs(fy) < 1e6f;
}

// Whether the texel positions over the box stay well inside the sampler's fixed-point range.
bool StepsInRange(const Texture& tex, glm::vec2 uvCorner, glm::vec2 uvDx, glm::vec2 uvDy, int nx, int ny) {
    const float w = float(tex.image().width()), h = float(tex.image().height());
    constexpr float kLimit = float(1 << 20);  // texels
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 uv = uvCorner + uvDx * float(i & 1 ? nx : 0) + uvDy * float(i & 2 ? ny : 0);
        if (!(std::abs(uv.x * w) < kLimit && std::abs(uv.y * h) < kLimit)) return false;
    }
    return true;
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

    // Equal w at every vertex (screen-space and orthographic drawing): the affine spans.
    const bool affine = a.invW == b.invW && b.invW == c.invW;
    if (affine) {
        // A span's first pixel takes the general loop's sums, which divide by the summed weights:
        // a flat colour stays exactly that colour.
        auto at = [&](float l0, float l1) {
            const float l2 = 1.0f - l0 - l1;
            const float wv = 1.0f / (a.invW * l0 + b.invW * l1 + c.invW * l2);
            return std::pair{(a.colorW * l0 + b.colorW * l1 + c.colorW * l2) * wv, (a.uvW * l0 + b.uvW * l1 + c.uvW * l2) * wv};
        };
        const float wv = 1.0f / a.invW;
        const float l0x = float(e0.stepX) * invArea, l1x = float(e1.stepX) * invArea;
        const float l0y = float(e0.stepY) * invArea, l1y = float(e1.stepY) * invArea;
        AffineSetup s;
        s.colorDx = ((a.colorW - c.colorW) * l0x + (b.colorW - c.colorW) * l1x) * wv;
        s.uvDx = ((a.uvW - c.uvW) * l0x + (b.uvW - c.uvW) * l1x) * wv;
        s.uvDy = ((a.uvW - c.uvW) * l0y + (b.uvW - c.uvW) * l1y) * wv;
        TexelPath path = state.texture ? TexelPath::Sampled : TexelPath::None;
        int texelDy = 1;
        glm::vec2 uvCorner{};
        const Image* texImage = state.texture ? &state.texture->image() : nullptr;
        if (texImage && texImage->width() > 0 && texImage->height() > 0) {
            uvCorner = at(float(e0.value + bias0) * invArea, float(e1.value + bias1) * invArea).second;
            if (TexelAligned(*state.texture, uvCorner, s.uvDx, s.uvDy, x1 - x0 + 1, y1 - y0 + 1, s.texelDx, texelDy))
                path = TexelPath::Exact;
            else if (state.texture->filterMode != FilterMode::Point &&
                     StepsInRange(*state.texture, uvCorner, s.uvDx, s.uvDy, x1 - x0 + 1, y1 - y0 + 1))
                path = TexelPath::Stepped;
        }
        const float texW = texImage ? float(texImage->width()) : 0.0f, texH = texImage ? float(texImage->height()) : 0.0f;
        SpanDepth d;
        d.step0 = e0.stepX, d.step1 = e1.stepX, d.bias0 = bias0, d.bias1 = bias1;
        d.invArea = invArea, d.za = a.z, d.zb = b.z, d.zc = c.z;
        d.test = state.depthTest, d.write = state.depthWrite;
        auto span = [&]<TexelPath kTex>(Color32* row, int from, int to) {
            if (d.row)
                return state.blend ? AffineSpan<kTex, true, true>(row, from, to, s, state.texture, d)
                                   : AffineSpan<kTex, false, true>(row, from, to, s, state.texture, d);
            return state.blend ? AffineSpan<kTex, true, false>(row, from, to, s, state.texture, d)
                               : AffineSpan<kTex, false, false>(row, from, to, s, state.texture, d);
        };
        for (int y = y0; y <= y1; ++y) {
            int64_t first = 0, last = x1 - x0;
            SpanInside(e0.value, e0.stepX, first, last);
            SpanInside(e1.value, e1.stepX, first, last);
            SpanInside(e2.value, e2.stepX, first, last);
            if (first <= last) {
                const int64_t w0 = e0.value + e0.stepX * first, w1 = e1.value + e1.stepX * first;
                const auto [color, uv] = at(float(w0 + bias0) * invArea, float(w1 + bias1) * invArea);
                s.color = color;
                s.uv = uv;
                d.row = depth ? depth + size_t(y) * size_t(width) : nullptr;
                d.w0 = w0, d.w1 = w1;
                Color32* row = image.row(y);
                const int from = x0 + int(first), to = x0 + int(last);
                switch (path) {
                    case TexelPath::None: written += span.template operator()<TexelPath::None>(row, from, to); break;
                    case TexelPath::Sampled: written += span.template operator()<TexelPath::Sampled>(row, from, to); break;
                    case TexelPath::Stepped: {
                        const double scale = 256.0 * double(1 << kStepBits);
                        s.fx = std::llround((double(uv.x) * texW - 0.5) * scale);
                        s.fy = std::llround((double(uv.y) * texH - 0.5) * scale);
                        s.fxDx = std::llround(double(s.uvDx.x) * texW * scale);
                        s.fyDx = std::llround(double(s.uvDx.y) * texH * scale);
                        written += span.template operator()<TexelPath::Stepped>(row, from, to);
                        break;
                    }
                    case TexelPath::Exact: {
                        // The texel under the span's first pixel, from the box corner in whole steps.
                        const float fx = uvCorner.x * texW - 0.5f, fy = uvCorner.y * texH - 0.5f;
                        s.texelX = int(std::lround(fx)) + s.texelDx * (from - x0);
                        s.texelY = int(std::lround(fy)) + texelDy * (y - y0);
                        written += span.template operator()<TexelPath::Exact>(row, from, to);
                        break;
                    }
                }
            }
            e0.value += e0.stepY;
            e1.value += e1.stepY;
            e2.value += e2.stepY;
        }
        return written;
    }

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
            if (!(state.blend ? Put<true>(row[x], color) : Put<false>(row[x], color))) continue;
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

