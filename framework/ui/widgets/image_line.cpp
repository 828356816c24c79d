/*
 * Places, sizes and turns an element so that it spans two targets, whose local positions are used
 * directly and so must be in the same parent space.
 */
#include "framework/ui/widgets/image_line.h"

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "framework/ui/widgets/element_placement.h"

#include <cmath>

void ImageLine::RefreshLine() {
    if (!fromTarget || !toTarget) return;
    const glm::vec3 from = fromTarget->localPosition();
    const glm::vec3 to = toTarget->localPosition();
    velde::ui::RectTransform* rt = velde::ui::EnsureRectTransform(*sceneObject());
    PlaceAtLocalPosition(*sceneObject(), from);
    rt->SetSizeDelta({rt->sizeDelta().x, glm::distance(from, to)});
    const glm::vec3 d = to - from;
    // Straight up is 90 + 270 = 360, no turn; straight right is 0 + 270, a quarter turn clockwise.
    transform()->SetEulerAngles({0.0f, 0.0f, std::atan2(d.y, d.x) * 57.29578f + 270.0f});
}

void ImageLine::Dispose() {
    fromTarget = nullptr;
    toTarget = nullptr;
}
