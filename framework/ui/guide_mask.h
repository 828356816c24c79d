#pragma once
// GuideMask: the tutorial mask. A UI graphic that fills its own rectangle with its colour but
// for a hole with rounded corners over a target element, and lets pointers through only
// inside the hole, so the target beneath is the one thing that can be touched.
//
//   mask:SetInnerTrans(button.rectTransform)  -- the target's rectangle will be the hole
//   mask:UpdateCalcBounds()                   -- the hole moves there
//
// The hole's corners are taken from the target only in CalcBounds (when the mask wakes and in
// UpdateCalcBounds): after a new target is set, the drawn hole stays where it was until the
// next UpdateCalcBounds, while the hit test already uses the new target's rectangle (the plain
// rectangle, not the rounded shape). Without a target every pointer goes through.
//
// The mesh: the eight corners of the mask's and the hole's rectangles, the frame between them
// as eight triangles, and a fan of TriangleNum triangles in each corner of the hole that fills
// the space outside a quarter circle of radius min(hole width / Radius, hole width / 2).

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <glm/glm.hpp>

class GuideMask : public velde::ui::Graphic, public velde::ui::ICanvasRaycastFilter {
public:
    // Corner radius = hole width / Radius, at most half the hole width; below 0 it is set to
    // 0 (half the width) when the mesh is built.
    float Radius = 10;
    // Triangles per rounded corner; below 1 it is set to 1 when the mesh is built.
    int TriangleNum = 6;
    // The target element: its rectangle is the hole.
    velde::Ref<velde::ui::RectTransform> inner_trans;
    // The mask's own rectangle transform (set when the mask wakes).
    velde::Ref<velde::ui::RectTransform> outer_trans;
    // The hole's and the mask's corners in the mask's local space (upper right, lower left).
    glm::vec2 inner_rt{0.0f};
    glm::vec2 inner_lb{0.0f};
    glm::vec2 outer_rt{0.0f};
    glm::vec2 outer_lb{0.0f};
    // Kept for the scripts; nothing reads it.
    bool realtimeRefresh = false;
    // False draws the whole rectangle, without the hole.
    bool ShowHollowOut = true;

    void Awake() override;

    // Points the mask at a new target; nothing is recalculated.
    void SetInnerTrans(velde::ui::RectTransform* targetTran) { inner_trans = targetTran; }
    // Takes the corners from the target and the mask again and rebuilds the mesh.
    void UpdateCalcBounds();
    // True (the mask is hit and swallows the pointer) outside the target's rectangle; false
    // inside it, and everywhere when there is no target.
    bool IsRaycastLocationValid(glm::vec2 sp, const velde::Camera* eventCamera) const override;

protected:
    void OnPopulateMesh(velde::ui::VertexHelper& vh) override;

private:
    void CalcBounds();
};
