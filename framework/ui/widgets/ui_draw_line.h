#pragma once
// UIDrawLine: an element drawn as a line from a source point to a target point of its parent.
// Its pivot is on its left edge's middle, so setting the width and turning it about the
// source point draws the line.

#include "engine/core/behaviour.h"
#include "engine/ui/rect_transform.h"

#include <glm/glm.hpp>

class UIDrawLine : public velde::Behaviour {
public:
    glm::vec2 pivot{0.0f, 0.5f};
    velde::Ref<velde::ui::RectTransform> rectTransform;
    glm::vec2 srcPos{0.0f};
    glm::vec2 tarPos{0.0f};

    void Awake() override;
    void Start() override;

    // The line's start: the element is placed there.
    void SetSourcePosition(float x, float y);
    void SetSourcePosition(glm::vec2 p) { SetSourcePosition(p.x, p.y); }
    // The line's end, then RefreshLine.
    void SetTargetPosition(float x, float y);
    void SetTargetPosition(glm::vec2 p) { SetTargetPosition(p.x, p.y); }
    // Width: the distance from source to target; rotation: the direction between them.
    void RefreshLine();
    void Dispose();
};
