#pragma once
// Draws what the cameras of the loaded scenes see. Called only when a picture is due (a
// screenshot, a window frame): nothing of the render module runs in a frame without one.
//
// Order: cameras with a target texture first, then those drawing to the screen; each group by
// depth (lower first), ties in hierarchy order. Each camera clears by its flags (Skybox draws
// the background colour: there is no sky here), then draws opaque renderers nearest first and
// blended ones farthest first (sorting order and sorting groups before distance).

#include "engine/render/image.h"

namespace velde {

class Camera;

struct RenderStats {
    int cameras = 0;
    int drawItems = 0;
    int64_t triangles = 0;
    int64_t pixels = 0;
};

class SceneRenderer {
public:
    // The screen picture at RenderScreen::size(): black where no camera draws, alpha 255; the
    // screen overlays (engine/render/screen.h) are drawn over the cameras' picture.
    static RenderStats DrawScreen(Image& out);
    // One camera into its target texture (or into screen, which must be the screen's size).
    static RenderStats DrawCamera(Camera& camera, Image* screen, std::vector<float>* screenDepth);
};

}  // namespace velde
