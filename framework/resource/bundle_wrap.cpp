/*
 * Wraps an engine bundle for counted use: loads go to the bundle while it is held, AddDepend takes
 * a reference on a dependency, and the final release unloads the bundle before giving those
 * references back.
 */
#include "framework/resource/bundle_wrap.h"


#include "engine/content/bundle.h"
#include "engine/content/bundle_requests.h"

namespace Framework::Resource {

BundleWrap::BundleWrap(std::unique_ptr<velde::Bundle> bundle, std::string path)
    : _path(std::move(path)), _bundle(std::move(bundle)) {}

// Defined here because unique_ptr needs the complete velde::Bundle to destroy it, and the header
// only declares that class.
BundleWrap::~BundleWrap() = default;

velde::Object* BundleWrap::LoadAsset(std::string_view assetName, std::string_view type) const {
    return _bundle ? _bundle->LoadAsset(assetName, type) : nullptr;
}

std::shared_ptr<velde::AssetBundleRequest> BundleWrap::LoadAssetAsync(std::string_view assetName,
                                                                    std::string_view type) const {
    if (!_bundle) {
        // Already finished when returned, so a caller waiting on it is not left hanging after
        // release.
        auto none = std::make_shared<velde::AssetBundleRequest>();
        none->Finish(nullptr);
        return none;
    }
    return _bundle->LoadAssetAsync(assetName, type);
}

// The dependency must not be null. Adding it twice takes two references, and release gives both
// back.
void BundleWrap::AddDepend(const std::shared_ptr<BundleWrap>& dependBundle) {
    dependBundle->Retain();
    _dependBundles.push_back(dependBundle);
}

void BundleWrap::_ReleaseImpl() {
    if (_bundle) {
        _bundle->Unload(true);
        _bundle.reset();
    }
    // Moved out first: a dependency's release may cascade back through other handles.
    auto depends = std::move(_dependBundles);
    _dependBundles.clear();
    for (auto& dependency : depends) dependency->Release();
}

}  // namespace Framework::Resource
