/*
 * Gathers active, enabled lights from each loaded root's children into a new list on every call;
 * the pointers are not owned.
 */
#include "engine/render/light.h"

#include "engine/core/scene_object.h"
#include "engine/render/render_world.h"

namespace velde {

std::vector<Light*> Light::allLights() {
    std::vector<Light*> lights;
    ForEachLoadedRoot([&](SceneObject& root) {
        for (Light* l : root.GetComponentsInChildren<Light>())
            if (l->isActiveAndEnabled()) lights.push_back(l);
    });
    return lights;
}

}  // namespace velde
