#pragma once
// The order the canvases' graphics are drawn in, and drawing them over the screen.
//
// Canvases drawn through a camera come first (by camera depth, then sorting order), overlays
// last (by sorting order); ties keep hierarchy order. Inside a canvas, graphics draw in
// hierarchy order (a child over its parent, a later sibling over an earlier one); a nested
// canvas that overrides sorting draws on its own place in that order. Raycasts take the
// reverse: what is drawn last is hit first.

#include <memory>
#include <vector>

namespace velde {
class Camera;
class Image;
}  // namespace velde

namespace velde::ui {

class Canvas;
class Graphic;
class GraphicRaycaster;
class RectTransform;

struct DrawEntry {
    Graphic* graphic = nullptr;
    Canvas* canvas = nullptr;  // the sorting canvas it draws with
    Camera* camera = nullptr;  // null: screen pixels
    GraphicRaycaster* raycaster = nullptr;  // the nearest enabled one on a canvas above
    RectTransform* rect = nullptr;          // the graphic's own (null: it has none)
};

struct DrawOrder {
    // Every active and enabled graphic in drawing order, setting each graphic's depth to its
    // place. The canvases are taken as they are laid out (Canvas::UpdateAllLayouts).
    static std::vector<DrawEntry> Collect();
    // The same order, collected again only when something it is made of has changed: the
    // hierarchy's shape (objects made, destroyed, moved in the hierarchy, activated; graphics,
    // canvases and raycasters enabled or disabled: SceneObject::hierarchyVersion), or a
    // canvas's render mode, camera, sorting order or override, or its camera's depth. Where
    // elements are and how large is not part of the order (the raycasts read it as they go).
    // The list stays whole for its holder even when a newer one replaces it.
    static std::shared_ptr<const std::vector<DrawEntry>> Current();
};

// Draws every canvas over the picture (which has the screen's size).
void DrawCanvases(velde::Image& screen);
// Has the render module draw the canvases over the cameras in every screen picture.
void InstallCanvasOverlay();

}  // namespace velde::ui
