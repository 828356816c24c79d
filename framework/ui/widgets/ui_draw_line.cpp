/*
 * Spans two points with one rect by setting its width and angle. Set the source before the target,
 * since only setting the target refreshes the line.
 */
#include "framework/ui/widgets/ui_draw_line.h"

#include "engine/core/scene_object.h"
#include "framework/ui/widgets/element_placement.h"

#include <cmath>

void UIDrawLine::Awake() {
    if (!rectTransform) rectTransform = velde::ui::EnsureRectTransform(*sceneObject());
}

void UIDrawLine::Start() {
    if (rectTransform) rectTransform->SetPivot(pivot);
}

void UIDrawLine::SetSourcePosition(float x, float y) {
    srcPos = {x, y};
    PlaceAtLocalPosition(*sceneObject(), {x, y, 0.0f});
}

void UIDrawLine::SetTargetPosition(float x, float y) {
    tarPos = {x, y};
    RefreshLine();
}

void UIDrawLine::RefreshLine() {
    if (!rectTransform) return;
    // From (0, 0) to (30, 40) the width becomes 50 and the angle about 53.13 degrees.
    const glm::vec2 d = tarPos - srcPos;
    rectTransform->SetSizeDelta({glm::length(d), rectTransform->sizeDelta().y});
    transform()->SetEulerAngles({0.0f, 0.0f, std::atan2(d.y, d.x) * 57.29578f});
}

void UIDrawLine::Dispose() { rectTransform = nullptr; }
