// The rasteriser on its own: coverage by the fill rule, depth, perspective-correct texture
// coordinates, flat (screen-space) texturing, blending, clipping and culling.

#include "engine/render/raster/triangle.h"
#include "engine/render/texture.h"
#include "engine/render/texture_sample.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace velde::raster {
namespace {

struct Canvas {
    Image image;
    std::vector<float> depth;
    Target target;
    Canvas(int w, int h) : image(w, h, Color32{0, 0, 0, 255}), depth(size_t(w) * size_t(h), 1.0f) {
        target.color = &image;
        target.depth = &depth;
        target.x1 = w;
        target.y1 = h;
        target.vw = float(w);
        target.vh = float(h);
    }
};

// A vertex at pixel coordinates of a w x h target (orthographic: w = 1).
ClipVertex At(float x, float y, int w, int h, float z = 0.0f, Color c = Color(1.0f), glm::vec2 uv = {0, 0}) {
    return {glm::vec4(x / float(w) * 2.0f - 1.0f, y / float(h) * 2.0f - 1.0f, z, 1.0f), uv, c};
}

TEST(RasterTest, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    // Half-transparent white twice over a pixel would read brighter than once.
    const int w = 37, h = 23;
    Canvas canvas(w, h);
    DrawState state;
    state.blend = true;
    state.cull = Cull::Off;
    const Color half(1, 1, 1, 0.5f);
    // A quad split along an awkward diagonal, plus a fan around an inner point.
    const glm::vec2 p[] = {{1.3f, 2.7f}, {3.1f, 20.2f}, {35.6f, 21.9f}, {33.2f, 1.1f}};
    const glm::vec2 centre{17.37f, 11.61f};
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 a = p[i], b = p[(i + 1) % 4];
        const ClipVertex v[3] = {At(centre.x, centre.y, w, h, 0, half), At(a.x, a.y, w, h, 0, half),
                                 At(b.x, b.y, w, h, 0, half)};
        DrawTriangle(canvas.target, v, state);
    }
    int covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t r = canvas.image.at(x, y).r;
            ASSERT_TRUE(r == 0 || r == 128) << "pixel " << x << "," << y << " drawn twice: " << int(r);
            covered += r == 128;
        }
    // About the quad's area (the shoelace formula gives ~622 pixels).
    EXPECT_NEAR(covered, 622, 25);
}

TEST(RasterTest, NearerSurfacesWinWhateverTheOrder) {
    const int w = 16, h = 16;
    for (bool nearFirst : {true, false}) {
        Canvas canvas(w, h);
        DrawState state;
        state.cull = Cull::Off;
        auto quad = [&](float z, Color c) {
            const ClipVertex a[3] = {At(0, 0, w, h, z, c), At(0, 16, w, h, z, c), At(16, 16, w, h, z, c)};
            const ClipVertex b[3] = {At(0, 0, w, h, z, c), At(16, 16, w, h, z, c), At(16, 0, w, h, z, c)};
            DrawTriangle(canvas.target, a, state);
            DrawTriangle(canvas.target, b, state);
        };
        if (nearFirst) {
            quad(-0.5f, {1, 0, 0, 1});
            quad(0.5f, {0, 0, 1, 1});
        } else {
            quad(0.5f, {0, 0, 1, 1});
            quad(-0.5f, {1, 0, 0, 1});
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(canvas.image.at(x, y), (Color32{255, 0, 0, 255})) << x << "," << y;
    }
}

TEST(RasterTest, TextureCoordinatesArePerspectiveCorrect) {
    // A floor running away from a perspective camera: the texture's halfway line (u = 0.5)
    // lies at the floor's middle in depth, which is well above the screen's halfway point.
    const int w = 64, h = 64;
    Canvas canvas(w, h);
    Texture2D tex(2, 1);
    tex.filterMode = FilterMode::Point;
    tex.SetPixel(0, 0, {1, 0, 0, 1});
    tex.SetPixel(1, 0, {0, 1, 0, 1});
    const glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    auto v = [&](glm::vec3 p, glm::vec2 uv) { return ClipVertex{proj * glm::vec4(p, 1.0f), uv, Color(1.0f)}; };
    // Floor from z = 1 to z = 9 at y = -1, u along depth.
    const ClipVertex a = v({-8, -1, 1}, {0, 0}), b = v({-8, -1, 9}, {1, 0}), c = v({8, -1, 9}, {1, 1}),
                     d = v({8, -1, 1}, {0, 1});
    DrawState state;
    state.texture = &tex;
    state.cull = Cull::Off;
    const ClipVertex t1[3] = {a, b, c}, t2[3] = {a, c, d};
    DrawTriangle(canvas.target, t1, state);
    DrawTriangle(canvas.target, t2, state);
    // Where does the centre column turn from red (near half) to green (far half)?
    int turn = -1;
    for (int y = 0; y < h; ++y)
        if (canvas.image.at(w / 2, y).g > 0) {
            turn = y;
            break;
        }
    // z = 5 projects to y = -1/5 in normalised units: row (1 - 0.2) / 2 * 64 = 25.6.
    EXPECT_NEAR(turn, 26, 1);
}

TEST(RasterTest, BackFacesAreCulledAndClippingKeepsWhatIsInFront) {
    const int w = 8, h = 8;
    Canvas canvas(w, h);
    DrawState state;
    // Counter-clockwise on screen: a back face.
    const ClipVertex back[3] = {At(0, 0, w, h), At(8, 0, w, h), At(0, 8, w, h)};
    EXPECT_EQ(DrawTriangle(canvas.target, back, state), 0);
    const ClipVertex front[3] = {At(0, 0, w, h), At(0, 8, w, h), At(8, 0, w, h)};
    EXPECT_GT(DrawTriangle(canvas.target, front, state), 0);
    // A triangle crossing the near plane, with a vertex behind the eye, is cut, not lost.
    Canvas cut(w, h);
    const glm::mat4 proj = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.5f, 100.0f);
    const ClipVertex crossing[3] = {{proj * glm::vec4(-1, -1, -3, 1), {}, Color(1)},
                                    {proj * glm::vec4(0, 1, 4, 1), {}, Color(1)},
                                    {proj * glm::vec4(1, -1, 4, 1), {}, Color(1)}};
    state.cull = Cull::Off;
    EXPECT_GT(DrawTriangle(cut.target, crossing, state), 0);
    // Entirely behind: nothing.
    const ClipVertex behind[3] = {{proj * glm::vec4(-1, -1, -3, 1), {}, Color(1)},
                                  {proj * glm::vec4(0, 1, -4, 1), {}, Color(1)},
                                  {proj * glm::vec4(1, -1, -4, 1), {}, Color(1)}};
    EXPECT_EQ(DrawTriangle(cut.target, behind, state), 0);
}

TEST(RasterTest, BlendingMixesBySourceAlpha) {
    Canvas canvas(4, 4);
    ClearColor(canvas.target, {0, 0, 200, 255});
    DrawState state;
    state.blend = true;
    state.cull = Cull::Off;
    const Color c(1, 0, 0, 0.25f);
    const ClipVertex a[3] = {At(0, 0, 4, 4, 0, c), At(0, 4, 4, 4, 0, c), At(4, 4, 4, 4, 0, c)};
    const ClipVertex b[3] = {At(0, 0, 4, 4, 0, c), At(4, 4, 4, 4, 0, c), At(4, 0, 4, 4, 0, c)};
    DrawTriangle(canvas.target, a, state);
    DrawTriangle(canvas.target, b, state);
    // 64/255 of red over 191/255 of the blue.
    EXPECT_EQ(canvas.image.at(2, 1), (Color32{64, 0, 150, 255}));
}

TEST(RasterTest, FlatDrawingMatchesTheTextureAtEveryPixelCentre) {
    // Screen-space quads (w = 1) against the sampler evaluated at each pixel centre's exact
    // coordinates: texel for texel when the mapping is 1:1, filtered otherwise, flipped, rotated
    // and tinted by a colour gradient.
    Texture2D tex(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tex.SetPixel(x, y, {float((x * 37 + y * 11) % 256) / 255.0f, float((x * 5 + y * 71) % 256) / 255.0f,
                                float((x * y * 29 + 3) % 256) / 255.0f, float(128 + (x + y) * 8) / 255.0f});
    struct Case {
        const char* name;
        FilterMode filter;
        TextureWrapMode wrap;
        glm::vec2 origin, perX, perY;  // uv at pixel (0, 0) and its change per pixel
        bool gradient;
        bool blend;
    };
    const float t = 1.0f / 8.0f;
    const Case cases[] = {
        {"one texel per pixel", FilterMode::Bilinear, TextureWrapMode::Clamp, {-3 * t, -2 * t}, {t, 0}, {0, t}, false, true},
        {"one per pixel, flipped rows", FilterMode::Bilinear, TextureWrapMode::Repeat, {0, 0}, {t, 0}, {0, -t}, false, false},
        {"one per pixel, flipped columns, tinted", FilterMode::Point, TextureWrapMode::Mirror, {0, 0}, {-t, 0}, {0, t}, true, true},
        {"a third of a texel off", FilterMode::Bilinear, TextureWrapMode::Repeat, {t / 3, 0}, {t, 0}, {0, t}, false, true},
        {"magnified", FilterMode::Bilinear, TextureWrapMode::Repeat, {0.1f, 0.3f}, {t / 3.3f, 0}, {0, t / 2.7f}, true, false},
        {"minified", FilterMode::Bilinear, TextureWrapMode::Mirror, {0, 0}, {t * 1.7f, 0}, {0, t * 1.3f}, false, true},
        {"nearest, magnified", FilterMode::Point, TextureWrapMode::Clamp, {0.01f, 0.02f}, {t / 2.3f, 0}, {0, t / 2.3f}, false, false},
        {"rotated", FilterMode::Bilinear, TextureWrapMode::Repeat, {0.2f, 0}, {0, t / 1.5f}, {-t / 1.5f, 0}, true, true},
    };
    const int w = 40, h = 30;
    // The quad's corners: all its pixels are covered (pixel centres strictly inside).
    const float qx0 = 3, qy0 = 2, qx1 = 37, qy1 = 27;
    auto uvAt = [](const Case& c, double x, double y) {
        return glm::dvec2(c.origin) + glm::dvec2(c.perX) * x + glm::dvec2(c.perY) * y;
    };
    auto colorAt = [&](const Case& c, double x) {
        return c.gradient ? Color(float(x / w), 1.0f, float(1.0 - x / w), 1.0f) : Color(1.0f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tex.filterMode = c.filter;
        tex.wrapMode = c.wrap;
        Canvas canvas(w, h);
        ClearColor(canvas.target, {10, 200, 30, 255});
        DrawState state;
        state.texture = &tex;
        state.blend = c.blend;
        state.cull = Cull::Off;
        auto v = [&](float x, float y) { return At(x, y, w, h, 0, colorAt(c, x), glm::vec2(uvAt(c, x, y))); };
        const ClipVertex a[3] = {v(qx0, qy0), v(qx0, qy1), v(qx1, qy1)};
        const ClipVertex b[3] = {v(qx0, qy0), v(qx1, qy1), v(qx1, qy0)};
        DrawTriangle(canvas.target, a, state);
        DrawTriangle(canvas.target, b, state);
        int worst = 0;
        for (int y = int(qy0); y < int(qy1); ++y)
            for (int x = int(qx0); x < int(qx1); ++x) {
                const glm::dvec2 uv = uvAt(c, x + 0.5, y + 0.5);
                const Color src = colorAt(c, x + 0.5) *
                                  detail::SampleImage(tex.image(), c.filter, c.wrap, glm::vec2(uv));
                Color32 want = ToColor32(src);
                if (c.blend) {
                    const Color under = ToColor(Color32{10, 200, 30, 255});
                    want = ToColor32(Color(glm::vec3(src) * src.a + glm::vec3(under) * (1.0f - src.a), 1.0f));
                }
                const Color32 got = canvas.image.at(x, y);
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int((&got.r)[k]) - int((&want.r)[k])));
            }
        // One step for the blend's own rounding and for filter weights at 1/256 boundaries.
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
}  // namespace velde::raster
