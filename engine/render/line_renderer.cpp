/*
 * Implements the renderer's active check, which is false without a scene object, and a line's
 * point list, where out-of-range writes are ignored and out-of-range reads give zero.
 */
#include "engine/render/renderer.h"

#include "engine/core/scene_object.h"

#include <algorithm>

namespace velde {

bool Renderer::isActiveAndEnabled() const {
    return enabled_ && sceneObject() && sceneObject()->activeInHierarchy();
}

void LineRenderer::SetPositionCount(int count) {
    count = std::max(count, 0);
    // Copied before resizing; added points repeat the last one.
    const glm::vec3 fill = positions.empty() ? glm::vec3(0.0f) : positions.back();
    positions.resize(size_t(count), fill);
}

void LineRenderer::SetPosition(int index, const glm::vec3& p) {
    if (index >= 0 && index < positionCount()) positions[size_t(index)] = p;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? positions[size_t(index)] : glm::vec3(0.0f);
}

}  // namespace velde
