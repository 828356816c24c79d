#pragma once
// Process-wide physics settings shared by every world (internal to the physics module).

#include <glm/glm.hpp>

namespace velde::detail {

bool LayerCollisionIgnored(int layer1, int layer2);
glm::vec3 DefaultGravity();
glm::vec2 DefaultGravity2D();

}  // namespace velde::detail
