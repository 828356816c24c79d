/*
 * Draws a mask over its own rectangle with a rounded hole around a target, and excludes the target
 * from its pointer hits. CalcBounds caches both rectangles in the mask's local space, and
 * OnPopulateMesh builds the mesh from that cache. After the target moves or resizes,
 * UpdateCalcBounds has to be called to refresh the drawn hole. The hit test reads the target
 * directly and does not depend on the cache.
 */
#include "framework/ui/guide_mask.h"

#include "engine/core/transform.h"
#include "engine/render/color.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using velde::ui::RectTransform;
using velde::ui::VertexHelper;

void GuideMask::Awake() {
    // Must come first, because CalcBounds gives up when outer_trans is empty.
    outer_trans = rectTransform();
    CalcBounds();
}

void GuideMask::UpdateCalcBounds() {
    CalcBounds();
    // New bounds alone do not alter the existing mesh, so a rebuild is requested here.
    SetVerticesDirty();
}

void GuideMask::CalcBounds() {
    RectTransform* inner = inner_trans.get();
    RectTransform* outer = outer_trans.get();
    // With either rectangle missing, the previous bounds stay in place.
    if (!inner || !outer) return;
    // The target's corners seen from the mask's space; their bounding box is the hole.
    const glm::mat4 toOuter = outer->transform()->worldToLocalMatrix();
    // Starting from opposite infinities lets the first corner replace both. A target turned into a
    // diamond with corners at distance 1 gives a hole from (-1, -1) to (1, 1).
    glm::vec2 lo(INFINITY), hi(-INFINITY);
    for (const glm::vec3& corner : inner->GetWorldCorners()) {
        const glm::vec2 p(toOuter * glm::vec4(corner, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    inner_rt = hi;
    inner_lb = lo;
    const velde::Rect r = outer->rect();
    outer_rt = {r.xMax(), r.yMax()};
    outer_lb = {r.x, r.y};
}

bool GuideMask::IsRaycastLocationValid(glm::vec2 sp, const velde::Camera* eventCamera) const {
    const RectTransform* inner = inner_trans.get();
    // Without a target the mask reports no valid hit anywhere.
    if (!inner) return false;
    // The test uses the target's full rectangle, so the corners that are drawn rounded off still
    // count as part of the hole.
    return !velde::ui::RectTransformUtility::RectangleContainsScreenPoint(*inner, sp, eventCamera);
}

void GuideMask::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (Radius < 0) Radius = 0;
    const float w = std::abs(inner_lb.x - inner_rt.x);
    const float h = std::abs(inner_lb.y - inner_rt.y);
    // Radius divides the width and is not a length. For a width of 200, 4 gives 50, while 1 and 0
    // both give 100, half the width being the upper limit.
    float r = Radius == 0 ? w * 0.5f : std::min(w * 0.5f, w / Radius);
    r = std::max(r, 0.0f);
    // At least one triangle per corner is needed, as the angle step below divides by this number.
    if (TriangleNum < 1) TriangleNum = 1;

    const velde::Color32 c = velde::ToColor32(color());
    auto vert = [&](glm::vec2 p, glm::vec2 uv) { vh.AddVert(glm::vec3(p, 0.0f), c, uv); };
    // Vertices 0-3 are the outer rectangle and 4-7 the hole, both running bottom left, top left,
    // top right, bottom right. The index lists below depend on this order.
    vert(outer_lb, {0, 0});                         // 0
    vert({outer_lb.x, outer_rt.y}, {0, 0});          // 1
    vert(outer_rt, {0, 0});                         // 2
    vert({outer_rt.x, outer_lb.y}, {0, 0});          // 3
    vert(inner_lb, {0, 0});                         // 4
    vert({inner_lb.x, inner_rt.y}, {0, 0});          // 5
    vert(inner_rt, {0, 0});                         // 6
    vert({inner_rt.x, inner_lb.y}, {0, 0});          // 7

    // Draws a solid quad from the outer corners alone. The pointer test does not look at this
    // flag.
    if (!ShowHollowOut) {
        vh.AddTriangle(0, 1, 2);
        vh.AddTriangle(2, 3, 0);
        return;
    }
    // The frame around the hole.
    static constexpr uint32_t kFrame[8][3] = {{0, 1, 4}, {1, 4, 5}, {1, 5, 2}, {2, 5, 6},
                                              {2, 6, 3}, {6, 3, 7}, {4, 7, 3}, {0, 4, 3}};
    // Each side of the frame takes two triangles; the left one, for instance, is 0, 1, 4 and 1, 4,
    // 5.
    for (const auto& t : kFrame) vh.AddTriangle(t[0], t[1], t[2]);

    // The rounded corners: a fan from each corner point over the quarter circle that cuts it
    // off. A hole of no width or height has its corner points at the middle of the texture.
    auto uvOf = [&](glm::vec2 p) {
        return glm::vec2(w > 0 ? p.x / w + 0.5f : 0.5f, h > 0 ? p.y / h + 0.5f : 0.5f);
    };
    const float pi = std::numbers::pi_v<float>;
    struct Corner {
        glm::vec2 point, centre, start;
        float angle;
    };
    // Each start point lies on the circle at the listed angle. The bottom left arc begins at pi on
    // the left edge and sweeps a quarter turn to the bottom edge.
    const Corner corners[4] = {
        {inner_lb, {inner_lb.x + r, inner_lb.y + r}, {inner_lb.x, inner_lb.y + r}, pi},
        {{inner_lb.x, inner_rt.y}, {inner_lb.x + r, inner_rt.y - r}, {inner_lb.x + r, inner_rt.y}, pi / 2},
        {inner_rt, {inner_rt.x - r, inner_rt.y - r}, {inner_rt.x, inner_rt.y - r}, 0.0f},
        {{inner_rt.x, inner_lb.y}, {inner_rt.x - r, inner_lb.y + r}, {inner_rt.x - r, inner_lb.y}, 3 * pi / 2},
    };
    const int n = TriangleNum;
    const float step = (pi / 2) / float(n);
    for (const Corner& k : corners) {
        // Indices are taken from the running count just before each vertex is added, so they stay
        // right if earlier vertices change.
        const auto p = uint32_t(vh.currentVertCount());
        vert(k.point, uvOf(k.point));
        const auto q = uint32_t(vh.currentVertCount());
        vert(k.start, uvOf(k.start));
        for (int i = 0; i < n; ++i) {
            const float angle = k.angle + float(i + 1) * step;
            const glm::vec2 arc(k.centre.x + r * std::cos(angle), k.centre.y + r * std::sin(angle));
            vert(arc, uvOf(arc));
            // Arc points follow q directly, so neighbours share an edge. With n = 2 the fan is (p,
            // q, q+1) and (p, q+1, q+2).
            vh.AddTriangle(p, q + uint32_t(i), q + uint32_t(i) + 1);
        }
    }
}
