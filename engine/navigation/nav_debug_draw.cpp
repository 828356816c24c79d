/*
 * Turns Detour's debug-draw calls into pixels of an image: vertices gather between begin and end,
 * and end cuts them into primitives. Filled shapes go through the software rasteriser with
 * blending, while lines and points are projected by the camera and blended pixel by pixel. Both
 * routes keep to one pixel rectangle, worked out from the camera's viewport and the image's size.
 * The drawer refers to the image and the camera without owning them, so both must outlive it.
 * Meshes come first and agent paths after them, which puts the paths on top.
 */
#include "engine/navigation/nav_debug_draw.h"

#include "engine/navigation/nav_world.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/raster/triangle.h"

#include <DebugDraw.h>
#include <DetourDebugDraw.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velde {

namespace {

constexpr unsigned kPathColour = 0xff2080ffu;  // duRGBA(255, 128, 32, 255)

// Red sits in the lowest byte and alpha in the highest: 0xff2080ff gives red 1.0, green 128/255,
// blue 32/255 and alpha 1.0.
Color ToColor(unsigned c) {
    return {float(c & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f, float((c >> 16) & 0xff) / 255.0f,
            float((c >> 24) & 0xff) / 255.0f};
}

// Recast's primitives into our pictures: triangles and quads through the rasteriser with
// blending, lines and points as pixels.
class RasterDebugDraw final : public duDebugDraw {
public:
    RasterDebugDraw(Image& image, const Camera& camera) : image_(image), camera_(camera) {
        viewProj_ = camera.projectionMatrix() * camera.worldToViewMatrix();
        depth_.assign(size_t(image.width()) * size_t(image.height()), 1.0f);
        target_.color = &image;
        target_.depth = &depth_;
        target_.vx = camera.pixelX();
        target_.vy = camera.pixelY();
        target_.vw = camera.pixelWidth();
        target_.vh = camera.pixelHeight();
        // The half-open rectangle that may be drawn to: x1 and y1 are the first pixels outside.
        // Clamping both edges copes with a viewport that hangs over the image: from x = -10 with
        // width 100 on an image 64 wide, x0 is 0 and x1 is 64. A viewport wholly outside gives x0
        // == x1, which draws nothing.
        target_.x0 = std::clamp(int(std::lround(target_.vx)), 0, image.width());
        target_.y0 = std::clamp(int(std::lround(target_.vy)), 0, image.height());
        target_.x1 = std::clamp(int(std::lround(target_.vx + target_.vw)), 0, image.width());
        target_.y1 = std::clamp(int(std::lround(target_.vy + target_.vh)), 0, image.height());
        state_.blend = true;
        // Without depth test or write, the order of drawing alone decides what covers what.
        state_.depthTest = false;
        state_.depthWrite = false;
        state_.cull = raster::Cull::Off;
    }

    void depthMask(bool) override {}
    void texture(bool) override {}
    // The size argument is ignored, so lines and points come out one pixel wide whatever the
    // caller asks for.
    void begin(duDebugDrawPrimitives prim, float) override {
        prim_ = prim;
        verts_.clear();
    }
    void vertex(const float* pos, unsigned int color) override { Add(pos[0], pos[1], pos[2], color); }
    void vertex(float x, float y, float z, unsigned int color) override { Add(x, y, z, color); }
    void vertex(const float* pos, unsigned int color, const float*) override { Add(pos[0], pos[1], pos[2], color); }
    void vertex(float x, float y, float z, unsigned int color, float, float) override { Add(x, y, z, color); }
    // Vertices that do not fill a last primitive are dropped: seven vertices as triangles give two
    // triangles. The bounds add to i instead of subtracting from size(), which is unsigned and
    // would wrap on an empty batch.
    void end() override {
        switch (prim_) {
            case DU_DRAW_TRIS:
                for (size_t i = 0; i + 2 < verts_.size(); i += 3) Triangle(verts_[i], verts_[i + 1], verts_[i + 2]);
                break;
            case DU_DRAW_QUADS:
                for (size_t i = 0; i + 3 < verts_.size(); i += 4) {
                    // The quad is split along the diagonal from its first to its third vertex,
                    // which suits convex quads.
                    Triangle(verts_[i], verts_[i + 1], verts_[i + 2]);
                    Triangle(verts_[i], verts_[i + 2], verts_[i + 3]);
                }
                break;
            case DU_DRAW_LINES:
                for (size_t i = 0; i + 1 < verts_.size(); i += 2) Line(verts_[i], verts_[i + 1]);
                break;
            case DU_DRAW_POINTS:
                // A point is a line of no length, for which Line sets a single pixel.
                for (const auto& v : verts_) Line(v, v);
                break;
        }
        verts_.clear();
    }

private:
    struct Vertex {
        glm::vec3 p;
        unsigned color;
    };

    void Add(float x, float y, float z, unsigned color) { verts_.push_back({{x, y, z}, color}); }

    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
        if (!target_.color || target_.x0 >= target_.x1 || target_.y0 >= target_.y1) return;
        raster::ClipVertex v[3];
        const Vertex* in[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            v[i].clip = viewProj_ * glm::vec4(in[i]->p, 1.0f);
            v[i].uv = glm::vec2(0.0f);
            v[i].color = ToColor(in[i]->color);
        }
        raster::DrawTriangle(target_, v, state_);
    }

    // Mixes by the colour's alpha in whole numbers; adding 127 before the division rounds to
    // nearest. Source 255 over 0 at alpha 128 gives (32640 + 127) / 255 = 128. The pixel is left
    // opaque.
    void Blend(int x, int y, unsigned colour) {
        if (x < target_.x0 || y < target_.y0 || x >= target_.x1 || y >= target_.y1) return;
        const Color32 d = image_.at(x, y);
        const unsigned a = colour >> 24;
        auto mix = [a](unsigned s, unsigned t) { return uint8_t((s * a + t * (255 - a) + 127) / 255); };
        image_.set(x, y, {mix(colour & 0xff, d.r), mix((colour >> 8) & 0xff, d.g), mix((colour >> 16) & 0xff, d.b), 255});
    }

    // Steps one pixel at a time along the longer axis: from (10, 10) to (14, 12) the span is 4,
    // which gives five pixels. A line with one end behind the camera is left out whole, not
    // clipped.
    void Line(const Vertex& from, const Vertex& to) {
        const glm::vec3 a = camera_.WorldToScreenPoint(from.p), b = camera_.WorldToScreenPoint(to.p);
        if (a.z <= 0 || b.z <= 0) return;  // behind the camera
        const float span = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
        // Written as a negation so that NaN is turned away too; the limit also bounds the loop
        // below.
        if (!(span < 8192.0f)) return;
        const int steps = int(std::ceil(span));
        for (int i = 0; i <= steps; ++i) {
            const float t = steps ? float(i) / float(steps) : 0.0f;
            // The first half takes the colour of from, the rest that of to: with four steps, i = 0
            // and 1 against 2, 3 and 4.
            Blend(int(std::floor(a.x + (b.x - a.x) * t)), int(std::floor(a.y + (b.y - a.y) * t)), i * 2 < steps ? from.color : to.color);
        }
    }

    Image& image_;
    const Camera& camera_;
    glm::mat4 viewProj_{1.0f};
    std::vector<float> depth_;
    raster::Target target_;
    raster::DrawState state_;
    duDebugDrawPrimitives prim_ = DU_DRAW_TRIS;
    std::vector<Vertex> verts_;
};

}  // namespace

void DrawNavigation(Image& image, const Camera& camera) {
    // Asking without creating means that drawing does not bring a navigation world into being.
    auto world = detail::NavigationWorld::Get(false);
    if (!world || image.empty()) return;
    RasterDebugDraw dd(image, camera);
    world->ForEachMesh([&](const dtNavMesh& mesh) { duDebugDrawNavMesh(&dd, mesh, 0); });
    world->ForEachAgentPath([&](const NavMeshPath& path) {
        dd.begin(DU_DRAW_LINES, 1.0f);
        // Each pair of neighbouring corners becomes its own segment, so three corners send four
        // vertices. Starting at 1 keeps an empty path out of the loop.
        for (size_t i = 1; i < path.corners.size(); ++i) {
            dd.vertex(&path.corners[i - 1].x, kPathColour);
            dd.vertex(&path.corners[i].x, kPathColour);
        }
        dd.end();
    });
}

}  // namespace velde
