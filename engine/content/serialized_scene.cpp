/*
 * Turns each scene path of a bundle into a builder callback that SceneManager keeps by name; the
 * bundle's data is read only when a callback runs.
 */
#include "engine/content/serialized_scene.h"

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/serialized_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace velde {

std::string SceneNameFromPath(std::string_view sceneAssetPath) { return AssetNameFromPath(sceneAssetPath); }

int RegisterBundleScenes(Bundle& bundle) {
    const auto paths = bundle.GetAllScenePaths();
    for (const std::string& path : paths) {
        // The builder outlives this loop, so it holds its own copy of the path and a Ref it tests
        // again on each build.
        Ref<Bundle> source(&bundle);
        SceneManager::RegisterScene(SceneNameFromPath(path), [source, path](Scene&) {
            Bundle* b = source.get();
            auto* data = b && !b->unloaded() ? b->LoadAsset<SceneAsset>(path) : nullptr;
            if (!data) {
                // The scene stays empty rather than half built.
                Log::Error("Scene {0} cannot be built: its bundle is not loaded", path);
                return;
            }
            ReadSceneObjects(std::string_view(data->data()), path);
        });
    }
    // Counts paths, so two scenes sharing a name count twice.
    return static_cast<int>(paths.size());
}

}  // namespace velde
