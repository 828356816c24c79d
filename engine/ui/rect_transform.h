#pragma once
// RectTransform: the rectangle of a UI element, placed in its parent's rectangle.
//
// The anchors are fractions of the parent's rectangle (anchorMin at the bottom left,
// anchorMax at the top right); the pivot is the fraction of the element's own rectangle its
// position stands for. anchoredPosition places the pivot relative to the anchors' reference
// point, sizeDelta is how much larger than the anchors' span the element is. Offsets are the
// distances of the element's corners from its anchors. A RectTransform sits beside the
// object's Transform and keeps the transform's local x and y in step (z stays as set); an
// element without a rect parent (a root canvas) is placed by whoever owns it.

#include "engine/core/component.h"
#include "engine/device/device.h"

#include <glm/glm.hpp>

#include <array>

namespace velde {
class Camera;
class SceneObject;
struct Ray;
}  // namespace velde

namespace velde::ui {

class RectTransform final : public Component {
public:
    enum class Axis { Horizontal, Vertical };

    glm::vec2 anchorMin() const { return anchor_min_; }
    glm::vec2 anchorMax() const { return anchor_max_; }
    glm::vec2 pivot() const { return pivot_; }
    glm::vec2 anchoredPosition() const { return anchored_position_; }
    glm::vec2 sizeDelta() const { return size_delta_; }
    void SetAnchorMin(glm::vec2 v);
    void SetAnchorMax(glm::vec2 v);
    void SetPivot(glm::vec2 v);
    void SetAnchoredPosition(glm::vec2 v);
    void SetSizeDelta(glm::vec2 v);
    // Corner distances from the anchors: offsetMin for the bottom left, offsetMax the top right.
    glm::vec2 offsetMin() const { return anchored_position_ - size_delta_ * pivot_; }
    glm::vec2 offsetMax() const { return anchored_position_ + size_delta_ * (glm::vec2(1.0f) - pivot_); }
    void SetOffsetMin(glm::vec2 v);
    void SetOffsetMax(glm::vec2 v);
    // Sets the size along one axis, keeping the anchors (and the pivot's place).
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The rectangle in the element's own space (the pivot at the origin).
    Rect rect() const;
    glm::vec2 size() const;
    // The same for a parent rectangle of the given size (rect() and size() ask the parent),
    // for walks over many children of one parent.
    Rect RectForParentSize(glm::vec2 parentSize) const;
    glm::vec2 SizeForParentSize(glm::vec2 parentSize) const { return (anchor_max_ - anchor_min_) * parentSize + size_delta_; }
    // Bottom left, top left, top right, bottom right.
    std::array<glm::vec3, 4> GetLocalCorners() const;
    std::array<glm::vec3, 4> GetWorldCorners() const;

    // Places this element's transform in its parent's rectangle again, then its rect children.
    void ForceUpdateRectTransforms();

    // The rect parent, null when the parent has none (or there is no parent).
    RectTransform* parentRect() const;

private:
    void Changed();

    glm::vec2 anchor_min_{0.5f};
    glm::vec2 anchor_max_{0.5f};
    glm::vec2 pivot_{0.5f};
    glm::vec2 anchored_position_{0.0f};
    glm::vec2 size_delta_{100.0f};
    glm::vec2 last_size_{-1.0f};
};

// The object's RectTransform, added when it has none (how an object becomes a UI element).
RectTransform* EnsureRectTransform(SceneObject& object);

// Screen points are pixels with the origin at the bottom left. The camera is the canvas's event
// camera: null for an overlay canvas, whose world units are screen pixels.
class RectTransformUtility {
public:
    // Where the line through the screen point meets the element's plane; false when it does not.
    static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                   const Camera* camera, glm::vec3& worldPoint);
    // The same point in the element's own space (the pivot at the origin).
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                   const Camera* camera, glm::vec2& localPoint);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screenPoint,
                                             const Camera* camera = nullptr);
    static glm::vec2 WorldToScreenPoint(const Camera* camera, const glm::vec3& worldPoint);
    // The line through a screen point: from the camera, or straight into an overlay canvas.
    static Ray ScreenPointToRay(const Camera* camera, glm::vec2 screenPoint);
    // Whether the line meets the element's rectangle (left and bottom edges in, right and top out).
    static bool RectangleContainsRay(const RectTransform& rect, const Ray& ray);
    // The same for a rectangle in the space of the given world matrix (the element's own, when
    // the caller has it at hand).
    static bool RectangleContainsRay(const Rect& rect, const glm::mat4& localToWorld, const Ray& ray);
};

}  // namespace velde::ui
