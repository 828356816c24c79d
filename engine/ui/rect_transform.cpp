/*
 * Works out where a UI element lies from its anchors, pivot, anchored position and size delta, and
 * writes the result into the Transform beside it. The setters store their values and then go
 * through Changed, which places this element and the rects below it and marks its graphics dirty.
 * Sizes are worked out on each call: an element asks its parent, which asks its own, up to the
 * topmost rect. RectTransformUtility turns screen points into rays and meets them with the
 * rectangle or its plane.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/component_cast.h"
#include "engine/ui/graphic.h"

#include <cmath>

namespace velde::ui {

void RectTransform::SetAnchorMin(glm::vec2 v) {
    anchor_min_ = v;
    Changed();
}
void RectTransform::SetAnchorMax(glm::vec2 v) {
    anchor_max_ = v;
    Changed();
}
void RectTransform::SetPivot(glm::vec2 v) {
    pivot_ = v;
    Changed();
}
void RectTransform::SetAnchoredPosition(glm::vec2 v) {
    anchored_position_ = v;
    Changed();
}
void RectTransform::SetSizeDelta(glm::vec2 v) {
    size_delta_ = v;
    Changed();
}

void RectTransform::SetOffsetMin(glm::vec2 v) {
    // Moves the bottom left corner and leaves the top right where it is. With pivot 0.5, size
    // delta 100 and position 0, offsetMin is -50; setting -30 gives a change of 20, so size delta
    // 80 and position 10, and offsetMax is still 10 + 40 = 50.
    const glm::vec2 change = v - offsetMin();
    size_delta_ -= change;
    anchored_position_ += change * (glm::vec2(1.0f) - pivot_);
    Changed();
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    const glm::vec2 change = v - offsetMax();
    size_delta_ += change;
    anchored_position_ += change * pivot_;
    Changed();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = axis == Axis::Horizontal ? 0 : 1;
    const RectTransform* parent = parentRect();
    const float parentSize = parent ? parent->size()[i] : 0.0f;
    // Takes off what the anchors already span: in a parent 400 wide with anchors 0 and 1, a size
    // of 300 stores -100. Without a rect parent the size is stored as it is.
    size_delta_[i] = size - parentSize * (anchor_max_[i] - anchor_min_[i]);
    Changed();
}

RectTransform* RectTransform::parentRect() const {
    const Transform* t = transform();
    Transform* p = t ? t->parent() : nullptr;
    return p ? Find<RectTransform>(*p->sceneObject()) : nullptr;
}

glm::vec2 RectTransform::size() const {
    const RectTransform* parent = parentRect();
    return SizeForParentSize(parent ? parent->size() : glm::vec2(0.0f));
}

Rect RectTransform::rect() const {
    const RectTransform* parent = parentRect();
    return RectForParentSize(parent ? parent->size() : glm::vec2(0.0f));
}

Rect RectTransform::RectForParentSize(glm::vec2 parentSize) const {
    const glm::vec2 s = SizeForParentSize(parentSize);
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

std::array<glm::vec3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    return {glm::vec3(r.x, r.y, 0), glm::vec3(r.x, r.yMax(), 0), glm::vec3(r.xMax(), r.yMax(), 0),
            glm::vec3(r.xMax(), r.y, 0)};
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    const glm::mat4 m = transform()->localToWorldMatrix();
    for (auto& c : corners) c = glm::vec3(m * glm::vec4(c, 1.0f));
    return corners;
}

void RectTransform::ForceUpdateRectTransforms() {
    Transform* t = transform();
    if (!t) return;
    if (const RectTransform* parent = parentRect()) {
        const Rect pr = parent->rect();
        const glm::vec2 ps(pr.width, pr.height);
        // The reference point lies between the anchors at the pivot's fraction. The parent's rect
        // starts at minus its pivot times its size, hence pr.x and pr.y: in a parent 200 wide with
        // pivot 0.5, anchors at 0 and an anchored position of 10 give -100 + 0 + 10 = -90.
        const glm::vec2 reference = anchor_min_ + (anchor_max_ - anchor_min_) * pivot_;
        const glm::vec2 p = glm::vec2(pr.x, pr.y) + reference * ps + anchored_position_;
        const glm::vec3 old = t->localPosition();
        if (old.x != p.x || old.y != p.y) t->SetLocalPosition(glm::vec3(p, old.z));
    }
    const glm::vec2 s = size();
    // Graphics are marked dirty here only when the size differs from the last one seen, which
    // catches an element stretched by its parent although none of its own values changed.
    if (s != last_size_) {
        last_size_ = s;
        for (Graphic* g : GetComponents<Graphic>()) g->SetVerticesDirty();
    }
    // Runs after this element is placed. A child without a RectTransform ends the walk on its
    // branch.
    for (Transform* child : t->children())
        if (auto* r = Find<RectTransform>(*child->sceneObject())) r->ForceUpdateRectTransforms();
}

void RectTransform::Changed() {
    ForceUpdateRectTransforms();
    // The pivot moves the geometry without changing the size.
    for (Graphic* g : GetComponents<Graphic>()) g->SetVerticesDirty();
}

RectTransform* EnsureRectTransform(SceneObject& object) {
    if (auto* r = Find<RectTransform>(object)) return r;
    return object.AddComponent<RectTransform>();
}

Ray RectTransformUtility::ScreenPointToRay(const Camera* camera, glm::vec2 screenPoint) {
    if (camera) return camera->ScreenPointToRay(glm::vec3(screenPoint, 0.0f));
    Ray r;
    // Without a camera the screen's x and y are the world's, so the ray starts far back on z and
    // runs straight along it.
    r.origin = glm::vec3(screenPoint, -1.0e5f);
    r.direction = glm::vec3(0, 0, 1);
    return r;
}

bool RectTransformUtility::RectangleContainsRay(const RectTransform& rect, const Ray& ray) {
    return RectangleContainsRay(rect.rect(), rect.transform()->localToWorldMatrix(), ray);
}

bool RectTransformUtility::RectangleContainsRay(const Rect& r, const glm::mat4& m, const Ray& ray) {
    // The rectangle as a corner and two edges in the world: no inverse matrix needed.
    const glm::vec3 c0 = glm::vec3(m * glm::vec4(r.x, r.y, 0.0f, 1.0f));
    const glm::vec3 e1 = glm::vec3(m[0]) * r.width, e2 = glm::vec3(m[1]) * r.height;
    const glm::vec3 n = glm::cross(e1, e2);
    const float denom = glm::dot(ray.direction, n);
    // Nearly zero when the ray runs along the plane, and also when the rectangle has no area.
    if (std::abs(denom) < 1e-12f) return false;
    const float t = glm::dot(c0 - ray.origin, n) / denom;
    if (t < 0.0f) return false;
    const glm::vec3 q = ray.GetPoint(t) - c0;
    // Solves q = a * e1 + b * e2 through dot products, which also holds when the edges are not at
    // right angles. For a 100 by 50 rectangle and q = (25, 25), a is 0.25 and b is 0.5.
    const float g11 = glm::dot(e1, e1), g12 = glm::dot(e1, e2), g22 = glm::dot(e2, e2);
    const float det = g11 * g22 - g12 * g12;
    if (!(std::abs(det) > 0.0f)) return false;
    const float r1 = glm::dot(q, e1), r2 = glm::dot(q, e2);
    const float a = (r1 * g22 - r2 * g12) / det, b = (r2 * g11 - r1 * g12) / det;
    return a >= 0.0f && a < 1.0f && b >= 0.0f && b < 1.0f;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                              const Camera* camera, glm::vec3& worldPoint) {
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    const Transform* t = rect.transform();
    const glm::vec3 normal = t->rotation() * glm::vec3(0, 0, -1);
    const glm::vec3 origin = t->position();
    const float denom = glm::dot(ray.direction, normal);
    if (std::abs(denom) < 1e-8f) return false;
    const float distance = glm::dot(origin - ray.origin, normal) / denom;
    // A plane behind the ray's start does not count as met, and worldPoint is left untouched.
    if (distance < 0.0f) return false;
    worldPoint = ray.GetPoint(distance);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                              const Camera* camera, glm::vec2& localPoint) {
    glm::vec3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    localPoint = glm::vec2(rect.transform()->InverseTransformPoint(world));
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screenPoint,
                                                        const Camera* camera) {
    return RectangleContainsRay(rect, ScreenPointToRay(camera, screenPoint));
}

glm::vec2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, const glm::vec3& worldPoint) {
    if (!camera) return glm::vec2(worldPoint);
    return glm::vec2(camera->WorldToScreenPoint(worldPoint));
}

}  // namespace velde::ui
