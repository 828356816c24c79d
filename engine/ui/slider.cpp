/*
 * Keeps a number inside a range and shows it through the anchors of two rectangles, the fill and
 * the handle. Pointer events become a fraction along the track in UpdateDrag, which goes through
 * SetNormalizedValue to Set, where it is clamped, stored, shown and reported. The range setters
 * read the old value first, change their field and let Reclamp compare the two. While the slider
 * is not active the raw number is stored, and OnEnable clamps it later.
 */
#include "engine/ui/slider.h"

#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace velde::ui {

// onValueChanged and offset_ are left out, so a copy starts without the original's listeners and
// grab offset.
Slider::Slider(const Slider& other) :
    Selectable(other), min_value_(other.min_value_), max_value_(other.max_value_), whole_numbers_(other.whole_numbers_),
    value_(other.value_), direction_(other.direction_), fill_rect_(other.fill_rect_), handle_rect_(other.handle_rect_) {}

// std::clamp needs its low end first, so the ends are sorted: a range from 10 down to 0 still
// clamps to 0..10.
float Slider::ClampValue(float v) const {
    float c = std::clamp(v, std::min(min_value_, max_value_), std::max(min_value_, max_value_));
    if (whole_numbers_) c = std::round(c);
    return c;
}

float Slider::value() const { return ClampValue(value_); }
void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
    // Equal ends would divide by zero. A reversed range works, as both differences change sign:
    // from 10 to 0, value 4 gives -6 / -10 = 0.6.
    if (std::abs(max_value_ - min_value_) < 1e-6f) return 0.0f;
    return std::clamp((value() - min_value_) / (max_value_ - min_value_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float v) { SetValue(min_value_ + (max_value_ - min_value_) * std::clamp(v, 0.0f, 1.0f)); }

void Slider::SetMinValue(float v) {
    const float before = value();
    min_value_ = v;
    Reclamp(before);
}
void Slider::SetMaxValue(float v) {
    const float before = value();
    max_value_ = v;
    Reclamp(before);
}
void Slider::SetWholeNumbers(bool on) {
    const float before = value();
    whole_numbers_ = on;
    Reclamp(before);
}

void Slider::Reclamp(float before) {
    // An inactive slider keeps its raw number, so 50 stored under 0..1 survives until the maximum
    // becomes 100.
    if (isActiveAndEnabled()) value_ = ClampValue(value_);
    UpdateVisuals();
    if (isActiveAndEnabled() && value() != before) onValueChanged.Invoke(value());
}
void Slider::SetDirection(Direction d) {
    direction_ = d;
    UpdateVisuals();
}
void Slider::SetFillRect(RectTransform* rect) {
    fill_rect_ = rect;
    UpdateVisuals();
}
void Slider::SetHandleRect(RectTransform* rect) {
    handle_rect_ = rect;
    UpdateVisuals();
}

void Slider::Set(float v, bool notify) {
    if (!isActiveAndEnabled()) {
        // Clamped when it is enabled: the range may not be set yet.
        value_ = v;
        UpdateVisuals();
        return;
    }
    const float next = ClampValue(v);
    // Compared after clamping, so setting 7 in 0..5 when the value is already 5 neither moves the
    // rectangles nor notifies.
    const bool changed = value() != next;
    value_ = next;
    if (!changed) return;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(next);
}

int Slider::axis() const {
    return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
}

bool Slider::reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }

RectTransform* Slider::clickRect() const {
    if (RectTransform* h = handle_rect_.get(); h && h->parentRect()) return h->parentRect();
    if (RectTransform* f = fill_rect_.get(); f && f->parentRect()) return f->parentRect();
    return nullptr;
}

void Slider::UpdateVisuals() {
    const int a = axis();
    const float n = normalizedValue();
    if (RectTransform* fill = fill_rect_.get()) {
        glm::vec2 lo(0.0f), hi(1.0f);
        // At 0.3 the fill covers 0..0.3 along the axis, or 0.7..1 when reversed; across it the
        // anchors stay 0..1.
        if (reversed()) lo[a] = 1.0f - n;
        else hi[a] = n;
        fill->SetAnchorMin(lo);
        fill->SetAnchorMax(hi);
    }
    if (RectTransform* handle = handle_rect_.get()) {
        glm::vec2 lo(0.0f), hi(1.0f);
        lo[a] = hi[a] = reversed() ? 1.0f - n : n;
        handle->SetAnchorMin(lo);
        handle->SetAnchorMax(hi);
    }
}

void Slider::UpdateDrag(const PointerEventData& e, const Camera* camera) {
    RectTransform* area = clickRect();
    const int a = axis();
    if (!area) return;
    const Rect r = area->rect();
    const float size = a == 0 ? r.width : r.height;
    if (size <= 0) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*area, e.position, camera, local)) return;
    local -= glm::vec2(r.x, r.y);
    // On a track 200 wide, a press 50 from its left edge gives 0.25, which a reversed slider turns
    // into 0.75.
    const float t = std::clamp((local - offset_)[a] / size, 0.0f, 1.0f);
    SetNormalizedValue(reversed() ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    Selectable::OnPointerDown(e);
    offset_ = glm::vec2(0.0f);
    const Camera* camera = e.pressEventCamera();
    RectTransform* handle = handle_rect_.get();
    // A press on the handle leaves the value alone and records where it was grabbed; UpdateDrag
    // subtracts that, so the handle does not jump to the pointer.
    if (handle && clickRect() && RectTransformUtility::RectangleContainsScreenPoint(*handle, e.position, camera)) {
        glm::vec2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, e.position, camera, local)) offset_ = local;
    } else {
        UpdateDrag(e, camera);
    }
}

void Slider::OnDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(e, e.pressEventCamera());
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnEnable() {
    Selectable::OnEnable();
    // No event is raised if this clamp changes the number.
    value_ = ClampValue(value_);
    UpdateVisuals();
}

}  // namespace velde::ui
