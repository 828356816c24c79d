#pragma once
// DraggableCircleProgressBar: a ring the player drags a handle around. The angle grows
// clockwise from the bottom of the ring; releasing snaps to the start of the quarter the
// handle is in (0, 90, 180 or 270 degrees). The scripts hear the three drag phases:
//
//   function DraggableCircleProgressBar:OnDraggableCircleProgressBarDrag(angle) ... end
//   function DraggableCircleProgressBar:OnDraggableCircleProgressBarEndDrag(quadrant) ... end

#include "engine/core/behaviour.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

#include <glm/glm.hpp>

#include <string>

class DraggableCircleProgressBar : public velde::Behaviour,
                                   public velde::ui::IBeginDragHandler,
                                   public velde::ui::IDragHandler,
                                   public velde::ui::IEndDragHandler {
public:
    velde::Ref<velde::ui::RectTransform> rect;     // the ring; the object's own when unset
    velde::Ref<velde::ui::Image> progressBar;      // radial fill; the object's own when unset
    velde::Ref<velde::ui::RectTransform> curPoint;  // the handle, turned to the angle
    float progress = 0;
    glm::vec2 relativePoint{0.0f};  // the bottom centre of rect, set when it starts
    int _r = 1;                     // quadrant 1..4
    std::string _onBeginDrag = "OnDraggableCircleProgressBarBeginDrag";
    std::string _onDrag = "OnDraggableCircleProgressBarDrag";
    std::string _onEndDrag = "OnDraggableCircleProgressBarEndDrag";

    void Awake() override;
    void Start() override;
    void OnEnable() override { SetProgress(); }

    void OnBeginDrag(velde::ui::PointerEventData& e) override;
    void OnDrag(velde::ui::PointerEventData& e) override;
    void OnEndDrag(velde::ui::PointerEventData& e) override;

    // Snaps to the start of quadrant _r.
    void SetProgress();
    void SetR(int r);
    void ClearDrag();

    // The clockwise angle in degrees, in [0, 360), from `from` to `to` (both from the centre).
    static float ClockwiseAngle(glm::vec2 from, glm::vec2 to);
    // The quadrant of an angle: 2 for (45, 135], 3 for (135, 225], 4 for (225, 315], else 1.
    static int QuadrantOf(float angle);

private:
    void Show(float fill, float handleAngle);
};
