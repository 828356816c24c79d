// The update screen: one instance of a template from its own bundle, left to the screen's own
// logic, which listens on the event hub. A missing bundle or template means no screen.
#include <filesystem>
#include <system_error>

#include "engine/content/bundle.h"
#include "engine/core/scene_object.h"
#include "framework/base/core.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/hot_update_manager.h"
#include "framework/hotupdate/hot_update_platform.h"
#include "framework/hotupdate/safe_path.h"
#include "framework/resource/asset_bundle_io_handler.h"

namespace Framework::HotUpdate {

void HotUpdateManager::ShowHotUpdateView() {
    if (_hotUpdateViewer) return;
    auto* config = HotUpdateConfig::Instance();
    if (!config || config->HotFixViewPack.empty()) return;
    std::string path = JoinUnderRoot(platform::LocalRootPath(), config->HotFixViewPack);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (!platform::PackagedAssetExists(config->HotFixViewPack)) return;
        path = platform::PackagedAssetPath(config->HotFixViewPack);
    }
    auto bundle = Resource::AssetBundleIOHandler::LoadFromFile(path);
    if (!bundle) return;
    velde::Object* asset = bundle->LoadAsset(config->HotFixViewPrefab, "Velde.SceneObject");
    // The template outlives the closed file as long as the bundle object does.
    bundle->Unload(false);
    if (auto* original = dynamic_cast<velde::SceneObject*>(asset)) _hotUpdateViewer = velde::Instantiate(*original);
}

void HotUpdateManager::DestroyHotUpdateView() {
    if (auto* viewer = _hotUpdateViewer.get()) Core::DestroySceneObject(viewer);
    _hotUpdateViewer.reset();
}

}  // namespace Framework::HotUpdate
