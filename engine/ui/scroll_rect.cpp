/*
 * Turns pointer drags, leftover speed and normalized values into anchored positions for a content
 * rectangle. UpdateBounds measures viewport and content in the viewport's local space, and
 * CalculateOffset reads those stored boxes to tell how far the content must go back. The drag
 * handlers place the content directly, while LateUpdate samples the drag's speed, lets released
 * content coast or spring back, and reports movement. A drag across the scrolling axis can instead
 * be forwarded to a scroll rect higher up.
 */
#include "engine/ui/scroll_rect.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velde::ui {

namespace {

// How far content over-stretched by `over` is drawn out: ever less the further it goes.
float RubberDelta(float over, float viewSize) {
    // The result keeps the sign of over and stays below viewSize: 100 over in a viewport of 200
    // gives (1 - 1 / 1.275) * 200, about 43.
    if (viewSize <= 0) return 0;
    return (1.0f - 1.0f / (std::abs(over) * 0.55f / viewSize + 1.0f)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

// A critically damped spring toward target (the speed is carried between calls).
float SmoothDamp(float current, float target, float& speed, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (speed + omega * change) * dt;
    speed = (speed - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // Never past the target.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        speed = dt > 0 ? (out - target) / dt : 0.0f;
    }
    return out;
}

}  // namespace

// Velocity, drag state, bounds and onValueChanged are left at their defaults, so a copy made in
// mid-drag is not itself being dragged.
ScrollRect::ScrollRect(const ScrollRect& other) :
    Behaviour(other), horizontal(other.horizontal), vertical(other.vertical), movementType(other.movementType),
    elasticity(other.elasticity), inertia(other.inertia), decelerationRate(other.decelerationRate),
    scrollSensitivity(other.scrollSensitivity), handOverDrag(other.handOverDrag), content_(other.content_),
    viewport_(other.viewport_) {}

void ScrollRect::SetContent(RectTransform* rect) { content_ = rect; }

RectTransform* ScrollRect::viewport() const {
    if (RectTransform* v = viewport_.get()) return v;
    return sceneObject() ? GetComponent<RectTransform>() : nullptr;
}

void ScrollRect::SetViewport(RectTransform* rect) { viewport_ = rect; }

// Without a viewport the previous bounds stay; without content its box becomes zero. The world
// corners are taken into viewport space, so a scaled or rotated content is measured by the upright
// box around it.
void ScrollRect::UpdateBounds() {
    RectTransform* view = viewport();
    RectTransform* content = content_.get();
    if (!view) return;
    const Rect vr = view->rect();
    view_bounds_.min = {vr.x, vr.y};
    view_bounds_.max = {vr.xMax(), vr.yMax()};
    if (!content) {
        content_bounds_ = {};
        return;
    }
    const auto corners = content->GetWorldCorners();
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3& c : corners) {
        const glm::vec3 p = view->transform()->InverseTransformPoint(c);
        lo = glm::min(lo, glm::vec2(p));
        hi = glm::max(hi, glm::vec2(p));
    }
    // Content smaller than the viewport behaves as if it were the viewport's size, placed by
    // its pivot.
    glm::vec2 size = hi - lo, center = (lo + hi) * 0.5f;
    const glm::vec2 excess = view_bounds_.size() - size;
    const glm::vec2 pivot = content->pivot();
    for (int a = 0; a < 2; ++a) {
        if (excess[a] > 0) {
            // Example for y: viewport -200..0, content -50..0, pivot 1. The excess is 150, center
            // goes from -25 to -100 and size becomes 200, so the box matches the viewport and
            // needs no correction.
            center[a] -= excess[a] * (pivot[a] - 0.5f);
            size[a] = view_bounds_.size()[a];
        }
    }
    content_bounds_.min = center - size * 0.5f;
    content_bounds_.max = center + size * 0.5f;
}

// delta is a move not yet made, added to the stored content box. With the viewport at 0..100,
// content at 20..320 gives -20 and content at -250..50 gives 50. Gaps up to 0.001 are ignored, and
// a disabled axis gives 0.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
    glm::vec2 offset(0.0f);
    if (movementType == MovementType::Unrestricted) return offset;
    glm::vec2 lo = content_bounds_.min, hi = content_bounds_.max;
    if (horizontal) {
        lo.x += delta.x;
        hi.x += delta.x;
        const float maxOffset = view_bounds_.max.x - hi.x, minOffset = view_bounds_.min.x - lo.x;
        if (minOffset < -0.001f) offset.x = minOffset;
        else if (maxOffset > 0.001f) offset.x = maxOffset;
    }
    if (vertical) {
        lo.y += delta.y;
        hi.y += delta.y;
        const float maxOffset = view_bounds_.max.y - hi.y, minOffset = view_bounds_.min.y - lo.y;
        if (maxOffset > 0.001f) offset.y = maxOffset;
        else if (minOffset < -0.001f) offset.y = minOffset;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
    RectTransform* content = content_.get();
    if (!content) return;
    const glm::vec2 now = content->anchoredPosition();
    if (!horizontal) position.x = now.x;
    if (!vertical) position.y = now.y;
    if (position != now) {
        content->SetAnchoredPosition(position);
        // Later offset calculations read the stored boxes, so these must follow the move.
        UpdateBounds();
    }
}

ScrollRect* ScrollRect::ParentScrollRect() const {
    for (Transform* t = transform() ? transform()->parent() : nullptr; t; t = t->parent()) {
        for (Behaviour* b : t->sceneObject()->GetComponents<Behaviour>())
            if (auto* s = dynamic_cast<ScrollRect*>(b); s && s->isActiveAndEnabled()) return s;
    }
    return nullptr;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    velocity_ = glm::vec2(0.0f);
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled()) return;
    handed_to_ = nullptr;
    // Only a scroll rect with exactly one enabled axis hands over. On a horizontal list a move of
    // (5, 12) goes to the parent; a move equal on both axes stays here, as does one that finds no
    // parent.
    if (handOverDrag && horizontal != vertical) {
        const glm::vec2 moved = e.position - e.pressPosition;
        const bool alongOther = horizontal ? std::abs(moved.y) > std::abs(moved.x) : std::abs(moved.x) > std::abs(moved.y);
        if (alongOther) {
            if (ScrollRect* parent = ParentScrollRect()) {
                handed_to_ = parent;
                // Stops the parent's own coasting first; the parent may then pass the drag further
                // up by the same rule.
                parent->OnInitializePotentialDrag(e);
                parent->OnBeginDrag(e);
                return;
            }
        }
    }
    RectTransform* view = viewport();
    if (!view) return;
    UpdateBounds();
    pointer_start_local_ = glm::vec2(0.0f);
    RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, e.position, e.pressEventCamera(), pointer_start_local_);
    // OnDrag adds the pointer's whole travel to this start, so rounding does not build up from
    // event to event.
    content_start_ = content_.get() ? content_->anchoredPosition() : glm::vec2(0.0f);
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (ScrollRect* to = handed_to_.get()) {
        to->OnDrag(e);
        return;
    }
    if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled()) return;
    RectTransform* view = viewport();
    if (!view || !content_.get()) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, e.position, e.pressEventCamera(), local)) return;
    UpdateBounds();
    glm::vec2 position = content_start_ + (local - pointer_start_local_);
    const glm::vec2 offset = CalculateOffset(position - content_->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        // position now sits on the edge, and part of the overshoot is put back: pulled 100 too far
        // in a viewport of 200, the content shows about 43 past the edge.
        for (int a = 0; a < 2; ++a)
            if (offset[a] != 0) position[a] -= RubberDelta(offset[a], view_bounds_.size()[a]);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (ScrollRect* to = handed_to_.get()) {
        handed_to_ = nullptr;
        to->OnEndDrag(e);
        return;
    }
    handed_to_ = nullptr;
    if (e.button != InputButton::Left) return;
    dragging_ = false;
}

void ScrollRect::OnEnable() {
    // The first LateUpdate then only records the position, so a move made while disabled gives
    // neither speed nor an event.
    has_prev_ = false;
    UpdateBounds();
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = glm::vec2(0.0f);
    handed_to_ = nullptr;
}

void ScrollRect::LateUpdate() {
    RectTransform* content = content_.get();
    if (!content) return;
    UpdateBounds();
    const float dt = float(Time::unscaledDeltaTime());
    const glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
    if (!dragging_ && dt > 0 && (offset != glm::vec2(0.0f) || velocity_ != glm::vec2(0.0f))) {
        glm::vec2 position = content->anchoredPosition();
        for (int a = 0; a < 2; ++a) {
            if (movementType == MovementType::Elastic && offset[a] != 0) {
                float speed = velocity_[a];
                // The target is where the offset would be 0; the carried speed lets content thrown
                // past an edge run on before it turns back.
                position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, elasticity, dt);
                if (std::abs(speed) < 1) speed = 0;
                velocity_[a] = speed;
            } else if (inertia) {
                // The power of dt makes the slowing independent of frame rate: at a rate of 0.135,
                // a speed of 1000 falls to 135 in one second, in however many frames.
                velocity_[a] *= std::pow(decelerationRate, dt);
                if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
                position[a] += velocity_[a] * dt;
            } else {
                velocity_[a] = 0;
            }
        }
        // Coasting may have crossed an edge. This also returns content that was already out of
        // range, even with inertia off.
        if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    // Must run before prev_position_ is replaced below. The blend evens out jerky frames: 0.02 s
    // counts for 0.2, while 0.1 s or more replaces the old velocity.
    if (dragging_ && inertia && dt > 0 && has_prev_) {
        const glm::vec2 now = (content->anchoredPosition() - prev_position_) / dt;
        velocity_ = glm::mix(velocity_, now, std::min(1.0f, dt * 10.0f));
    }
    // Comparing positions also catches moves made by other code. prev_position_ is stored before
    // the event, so a listener that moves the content causes another event in the next LateUpdate,
    // not a nested one.
    if (!has_prev_ || content->anchoredPosition() != prev_position_) {
        const bool report = has_prev_;
        prev_position_ = content->anchoredPosition();
        has_prev_ = true;
        if (report) onValueChanged.Invoke(normalizedPosition());
    }
}

float ScrollRect::NormalizedAxis(int a) {
    UpdateBounds();
    const float contentSize = content_bounds_.size()[a], viewSize = view_bounds_.size()[a];
    if (contentSize - viewSize <= 0.001f) return view_bounds_.min[a] > content_bounds_.min[a] ? 1.0f : 0.0f;
    // Viewport 0..100 and content -50..250 give 50 / 200 = 0.25. Nothing is clamped: content
    // pulled in to 20..320 gives -0.1.
    return (view_bounds_.min[a] - content_bounds_.min[a]) / (contentSize - viewSize);
}

void ScrollRect::SetNormalizedAxis(float value, int a) {
    RectTransform* content = content_.get();
    if (!content) return;
    UpdateBounds();
    const float hidden = content_bounds_.size()[a] - view_bounds_.size()[a];
    // The reverse of NormalizedAxis: 0.25 with 200 hidden puts the content's low edge 50 below the
    // viewport's.
    const float wantedMin = view_bounds_.min[a] - value * hidden;
    glm::vec2 position = content->anchoredPosition();
    const float next = position[a] + wantedMin - content_bounds_.min[a];
    // Moves of 0.01 or less are dropped and leave velocity_ alone. A larger one is made even on an
    // axis disabled for dragging.
    if (std::abs(next - position[a]) > 0.01f) {
        position[a] = next;
        content->SetAnchoredPosition(position);
        velocity_[a] = 0;
        UpdateBounds();
    }
}

glm::vec2 ScrollRect::normalizedPosition() { return {NormalizedAxis(0), NormalizedAxis(1)}; }
void ScrollRect::SetNormalizedPosition(glm::vec2 p) {
    SetNormalizedAxis(p.x, 0);
    SetNormalizedAxis(p.y, 1);
}
float ScrollRect::horizontalNormalizedPosition() { return NormalizedAxis(0); }
void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedAxis(v, 0); }
float ScrollRect::verticalNormalizedPosition() { return NormalizedAxis(1); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedAxis(v, 1); }

}  // namespace velde::ui
