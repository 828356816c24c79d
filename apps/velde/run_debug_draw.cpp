/*
 * Draws debug lines over a rendered picture. Parsing --debug-draw registers a drawing function
 * with ScreenOverlays for each kind asked for, and that function later receives the image.
 * Collider lines are projected through the main camera, clipped to the image and written pixel by
 * pixel, while navigation drawing is handed to DrawNavigation.
 */
#include "apps/velde/run_debug_draw.h"

#include "engine/navigation/nav_debug_draw.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/screen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velde::app {

namespace {

constexpr Color32 kOutline{64, 255, 96, 255};

// Clips the segment to [0, w) x [0, h) (Liang-Barsky); false when nothing is left.
bool Clip(glm::vec2& a, glm::vec2& b, float w, float h) {
    float t0 = 0, t1 = 1;
    const glm::vec2 d = b - a;
    const float p[4] = {-d.x, d.x, -d.y, d.y};
    // The far edges use w - 1 and h - 1, the last valid pixels. For x running from -10 to 10, the
    // left edge has p = -20 and q = -10, so t0 becomes 0.5 and the segment starts at x = 0.
    const float q[4] = {a.x, w - 1 - a.x, a.y, h - 1 - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either wholly outside or not limited by
        // it. This also avoids dividing by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    // Keeps the original start, because a is overwritten before b is computed from it.
    const glm::vec2 start = a;
    a = start + d * t0;
    b = start + d * t1;
    return true;
}

void DrawLine(Image& image, glm::vec2 a, glm::vec2 b) {
    if (!Clip(a, b, float(image.width()), float(image.height()))) return;
    const int steps = int(std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const glm::vec2 p = a + (b - a) * (float(i) / float(steps));
        const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) image.set(x, y, kOutline);
    }
}

void DrawPhysics(Image& image) {
    Camera* camera = Camera::main();
    if (!camera) return;
    Physics::DebugLines([&](const glm::vec3& from, const glm::vec3& to) {
        const glm::vec3 a = camera->WorldToScreenPoint(from), b = camera->WorldToScreenPoint(to);
        if (a.z <= 0 || b.z <= 0) return;  // behind the camera
        DrawLine(image, {a.x, a.y}, {b.x, b.y});
    });
}

void DrawNavMesh(Image& image) {
    if (Camera* camera = Camera::main()) DrawNavigation(image, *camera);
}

}  // namespace

void AddDebugDrawOptions(CLI::App& cmd) {
    cmd.add_option_function<std::vector<std::string>>(
           "--debug-draw",
           [](const std::vector<std::string>& what) {
               for (const std::string& w : what) {
                   if (w == "physics") {
                       // The static initialiser runs once, so naming physics twice still adds one
                       // overlay.
                       static const int overlay = ScreenOverlays::Add(DrawPhysics);
                       (void)overlay;
                   } else if (w == "navmesh") {
                       static const int overlay = ScreenOverlays::Add(DrawNavMesh);
                       (void)overlay;
                   }
               }
           },
           "Draw debug outlines over the pictures: 'physics' (the colliders), 'navmesh' (the navigation "
           "meshes and the agents' paths); may be given more than once")
        ->type_name("WHAT")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(CLI::IsMember({"physics", "navmesh"}));
}

}  // namespace velde::app
