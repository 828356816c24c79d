#pragma once
// What the render module reads from the scenes: it walks them when a picture is drawn (nothing
// is kept per frame), in scene order and hierarchy order, so the same scene always draws in
// the same order.

#include "engine/render/color.h"

#include <functional>

namespace velde {

class SceneObject;

// Each root object of every loaded scene and of the keep-alive scene.
void ForEachLoadedRoot(const std::function<void(SceneObject&)>& visit);

// Scene-wide light values.
class RenderSettings {
public:
    static Color ambientLight();  // (0.2, 0.2, 0.2, 1) unless set
    static void SetAmbientLight(const Color& c);
};

}  // namespace velde
