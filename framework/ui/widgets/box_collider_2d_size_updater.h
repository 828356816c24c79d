#pragma once
// BoxCollider2DSizeUpdater: keeps a 2-D box collider as wide as the element's rectangle, its
// offset following the pivot so the box stays over the rectangle.

#include "engine/core/behaviour.h"
#include "engine/physics/collider_2d.h"
#include "engine/ui/rect_transform.h"

class BoxCollider2DSizeUpdater : public velde::Behaviour {
public:
    velde::Ref<velde::BoxCollider2D> boxCollider;      // the object's own when unset
    velde::Ref<velde::ui::RectTransform> rectTransform;  // the object's own when unset

    void Awake() override;
    void Update() override;
};
