/*
 * Gives scripts a Y angle wrapped to one turn and a layer and tag change that can run down a whole
 * subtree.
 */
#include "framework/base/engine_extensions.h"

#include "engine/core/layers.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

#include <cmath>

namespace Framework {

float EngineExtensions::GetEulerY(const velde::Transform* transform) {
    if (!transform) return 0.0f;
    float y = std::fmod(transform->eulerAngles().y, 360.0f);
    if (y < 0.0f) y += 360.0f;
    // Adding 360 to a tiny negative angle such as -0.000001 rounds to exactly 360 in float, which
    // the half-open range excludes, so it becomes 0.
    return y >= 360.0f ? 0.0f : y;
}

void EngineExtensions::SetLayerAndTag(velde::SceneObject* obj, const std::string& layerName, const std::string& tagName,
                                      bool recursion) {
    if (!obj) return;
    if (!layerName.empty()) {
        const int layer = velde::LayerMask::NameToLayer(layerName);
        if (layer >= 0 && layer != obj->layer()) obj->SetLayer(layer);
    }
    if (!tagName.empty() && tagName != obj->tag()) obj->SetTag(tagName);
    if (!recursion) return;
    velde::Transform* t = obj->transform();
    for (int i = 0; i < t->childCount(); ++i) SetLayerAndTag(t->GetChild(i)->sceneObject(), layerName, tagName, true);
}

}  // namespace Framework
