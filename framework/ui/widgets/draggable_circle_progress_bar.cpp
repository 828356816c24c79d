/*
 * Turns drags around a ring into an angle, a fill amount and a quadrant. OnDrag measures the
 * pointer's angle from relativePoint, which Start must have set, shows it and stores the quadrant
 * in _r. OnEndDrag then uses _r to snap through SetProgress, which OnEnable and SetR also call.
 */
#include "framework/ui/widgets/draggable_circle_progress_bar.h"

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "framework/base/script_events.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadToDeg = 57.29578f;

// The unsigned angle in degrees between two vectors; 0 when either has no length.
float UnsignedAngle(glm::vec2 a, glm::vec2 b) {
    const float denominator = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denominator < 1e-15f) return 0.0f;
    // Rounding can push the quotient just past 1, where acos gives NaN.
    const float cosine = std::clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * kRadToDeg;
}

}  // namespace

// The cross product's sign tells the side: from (0, -1), the point (-1, 0) gives +1 and 90
// degrees, while (1, 0) gives -1 and 360 - 90 = 270.
float DraggableCircleProgressBar::ClockwiseAngle(glm::vec2 from, glm::vec2 to) {
    float angle = UnsignedAngle(to, from);
    if (to.x * from.y - to.y * from.x < 0) angle = 360.0f - angle;
    return angle;
}

int DraggableCircleProgressBar::QuadrantOf(float angle) {
    if (angle > 45 && angle <= 135) return 2;
    if (angle > 135 && angle <= 225) return 3;
    if (angle > 225 && angle <= 315) return 4;
    // Takes both ends of the circle, up to 45 and above 315, so the quarter around the bottom is
    // one quadrant.
    return 1;
}

void DraggableCircleProgressBar::Awake() {
    if (!rect) rect = velde::ui::EnsureRectTransform(*sceneObject());
    if (!progressBar) progressBar = sceneObject()->GetComponent<velde::ui::Image>();
}

// Only the direction of this point matters to ClockwiseAngle; while it is still zero, the angle
// comes out as 0 wherever the pointer is.
void DraggableCircleProgressBar::Start() {
    if (rect) relativePoint = {0.0f, -rect->rect().height / 2.0f};
}

void DraggableCircleProgressBar::Show(float fill, float handleAngle) {
    if (progressBar) progressBar->SetFillAmount(fill);
    if (curPoint) curPoint->transform()->SetLocalEulerAngles({0.0f, 0.0f, handleAngle});
}

void DraggableCircleProgressBar::OnBeginDrag(velde::ui::PointerEventData&) {
    progress = 0;
    if (progressBar) progressBar->SetFillAmount(0);
    Framework::RaiseScriptEvent(this, _onBeginDrag);
}

void DraggableCircleProgressBar::OnDrag(velde::ui::PointerEventData& e) {
    if (!rect) return;
    // An event the scripts made has no press raycast: the ring's canvas gives the camera.
    const velde::Camera* camera = e.pressEventCamera();
    if (!e.pointerPressRaycast.module)
        if (velde::ui::Canvas* canvas = rect->sceneObject()->GetComponentInParent<velde::ui::Canvas>())
            camera = canvas->eventCamera();
    glm::vec2 p;
    if (!velde::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, e.position, camera, p)) return;
    const float angle = ClockwiseAngle(relativePoint, p);
    progress = angle / 360.0f;
    Show(progress, 360.0f - angle);
    Framework::RaiseScriptEvent(this, _onDrag, angle);
    // Stored after the event, so a drag handler that reads _r still sees the previous quadrant.
    _r = QuadrantOf(angle);
}

void DraggableCircleProgressBar::OnEndDrag(velde::ui::PointerEventData&) {
    SetProgress();
    Framework::RaiseScriptEvent(this, _onEndDrag, _r);
}

void DraggableCircleProgressBar::SetProgress() {
    const float angle = _r == 2 ? 90.0f : _r == 3 ? 180.0f : _r == 4 ? 270.0f : 0.0f;
    progress = angle / 360.0f;
    Show(progress, 360.0f - angle);
}

void DraggableCircleProgressBar::SetR(int r) {
    _r = r;
    SetProgress();
}

// _r is kept, so the next SetProgress, such as the one on enabling, brings the quadrant back.
void DraggableCircleProgressBar::ClearDrag() {
    progress = 0;
    Show(0, 0);
}
