/*
 * Visits the live root objects of loaded scenes, with the keep-alive scene last, and holds the
 * ambient colour, a single value shared by all scenes.
 */
#include "engine/render/render_world.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace velde {

namespace {
Color ambient{0.2f, 0.2f, 0.2f, 1.0f};
}

void ForEachLoadedRoot(const std::function<void(SceneObject&)>& visit) {
    // With no current engine the scene manager is not touched and nothing is visited.
    if (!Engine::Current()) return;
    auto walk = [&](Scene* scene) {
        if (!scene || !scene->isLoaded()) return;
        for (SceneObject* root : scene->GetRootSceneObjects())
            if (root && root->alive()) visit(*root);
    };
    for (int i = 0; i < SceneManager::sceneCount(); ++i) walk(SceneManager::GetSceneAt(i));
    walk(&SceneManager::keepAliveScene());
}

Color RenderSettings::ambientLight() { return ambient; }
void RenderSettings::SetAmbientLight(const Color& c) { ambient = c; }

}  // namespace velde
