/*
 * Copies the rectangle's width onto the collider on each update, leaving the collider's height
 * alone and writing only values that differ.
 */
#include "framework/ui/widgets/box_collider_2d_size_updater.h"

#include "engine/core/scene_object.h"

void BoxCollider2DSizeUpdater::Awake() {
    if (!boxCollider) boxCollider = sceneObject()->GetComponent<velde::BoxCollider2D>();
    if (!rectTransform) rectTransform = velde::ui::EnsureRectTransform(*sceneObject());
}

void BoxCollider2DSizeUpdater::Update() {
    if (!boxCollider || !rectTransform) return;
    const float width = rectTransform->rect().width;
    const glm::vec2 size{width, boxCollider->size().y};
    if (boxCollider->size() != size) boxCollider->SetSize(size);
    // A width of 100 with pivot x 0 gives offset x 50; a centred pivot gives 0.
    const glm::vec2 offset{width * (0.5f - rectTransform->pivot().x), size.y};
    if (boxCollider->offset() != offset) boxCollider->SetOffset(offset);
}
