/*
 * Sets the transform's local position, then, for an element with a parent rectangle, works out the
 * matching anchored position from its anchors and pivot.
 */
#include "framework/ui/widgets/element_placement.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/component_cast.h"
#include "engine/ui/rect_transform.h"

void PlaceAtLocalPosition(velde::SceneObject& object, const glm::vec3& localPosition) {
    velde::Transform* t = object.transform();
    t->SetLocalPosition(localPosition);
    auto* rt = velde::ui::Find<velde::ui::RectTransform>(object);
    const velde::ui::RectTransform* parent = rt ? rt->parentRect() : nullptr;
    if (!parent) return;
    // The inverse of the placement: local = parent corner + anchor reference + anchored.
    const velde::Rect pr = parent->rect();
    const glm::vec2 reference = rt->anchorMin() + (rt->anchorMax() - rt->anchorMin()) * rt->pivot();
    // With a parent rect x of -100 and width 200, both anchors at x 0 give corner x -100, so local
    // x 30 becomes anchored x 130.
    const glm::vec2 corner = glm::vec2(pr.x, pr.y) + reference * glm::vec2(pr.width, pr.height);
    rt->SetAnchoredPosition(glm::vec2(localPosition) - corner);
}
