#pragma once
// ScrollRect: a content rectangle moved inside a viewport by dragging.
//
// Dragging moves the content with the pointer along the enabled axes. Movement types: Clamped
// keeps the content's edges from entering the viewport; Elastic lets them in, ever harder the
// further they go, and springs them back over `elasticity` seconds once released; Unrestricted
// lets the content go anywhere. With inertia, released content keeps its velocity and slows
// by decelerationRate per second. All movement runs in LateUpdate on unscaled time (the engine
// clock). The normalized position is 0 at the left/bottom and 1 at the right/top of the
// range the content can move through. onValueChanged is raised with it whenever the content
// moved.
//
// Hand-over: a drag that begins mostly along an axis this scroll rect does not scroll (a
// vertical drag on a horizontal list) is passed, from its begin to its end, to the nearest
// scroll rect above it that takes drags, so a list inside a list scrolls the outer one.
// Handlers outside (a button forwarding its drags) may call the drag methods directly.

#include "engine/core/behaviour.h"
#include "engine/core/enum_description.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_event.h"

#include <glm/glm.hpp>

namespace velde::ui {

class RectTransform;

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    UIEvent<glm::vec2> onValueChanged;

    RectTransform* content() const { return content_.get(); }
    void SetContent(RectTransform* rect);
    // The viewport; its own rectangle when none is set.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* rect);
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 1.0f;
    // Hand drags along the other axis to the scroll rect above.
    bool handOverDrag = true;

    glm::vec2 velocity() const { return velocity_; }
    void SetVelocity(glm::vec2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = glm::vec2(0.0f); }
    bool dragging() const { return dragging_; }
    // Whether the current drag was handed to another scroll rect.
    bool handedOver() const { return bool(handed_to_); }

    glm::vec2 normalizedPosition();
    void SetNormalizedPosition(glm::vec2 p);
    float horizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v);
    float verticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float v);

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    ScrollRect() = default;
    ScrollRect(const ScrollRect& other);

private:
    struct Bounds {
        glm::vec2 min{0.0f}, max{0.0f};
        glm::vec2 center() const { return (min + max) * 0.5f; }
        glm::vec2 size() const { return max - min; }
    };
    void UpdateBounds();
    // How far the content must move for its edges to stop past the viewport's (0 when inside).
    glm::vec2 CalculateOffset(glm::vec2 delta) const;
    void SetContentAnchoredPosition(glm::vec2 position);
    void SetNormalizedAxis(float value, int axis);
    float NormalizedAxis(int axis);
    ScrollRect* ParentScrollRect() const;

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    glm::vec2 velocity_{0.0f};
    bool dragging_ = false;
    glm::vec2 pointer_start_local_{0.0f};
    glm::vec2 content_start_{0.0f};
    glm::vec2 prev_position_{0.0f};
    bool has_prev_ = false;
    Bounds view_bounds_, content_bounds_;
    Ref<ScrollRect> handed_to_;
};

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::ScrollRect::MovementType> {
    using E = velde::ui::ScrollRect::MovementType;
    static constexpr EnumEntry<E> entries[] = {{E::Unrestricted, "Unrestricted"}, {E::Elastic, "Elastic"}, {E::Clamped, "Clamped"}};
};
