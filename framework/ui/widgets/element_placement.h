#pragma once
// Moving a UI element to a local position. An element's rectangle places its transform, so
// the position is written as the anchored position that puts the transform there (a later
// size change then keeps it); an object without a rect parent takes the position as it is.

#include <glm/glm.hpp>

namespace velde {
class SceneObject;
}

void PlaceAtLocalPosition(velde::SceneObject& object, const glm::vec3& localPosition);
