// The time-based release pass and the full clear.
#include "framework/resource/resource_manager.h"

#include <vector>

namespace Framework {

void ResourceManager::CheckUnusedAssets() {
    if (_stopRelease) return;
    float now = Now();
    if (_lastCheckTime == 0) {
        _lastCheckTime = now;
        return;
    }
    if (now - _lastCheckTime < _checkInterval) return;
    _lastCheckTime = now;
    // Assets first: an asset released here may leave its bundle to the cache alone, and that
    // bundle goes in a later pass once it has been idle long enough itself.
    ReleasePass(_loadedAssets, now);
    ReleasePass(_loadedAssetBundles, now);
    ++_bundleGeneration;
}

template <typename H>
void ResourceManager::ReleasePass(Map<Cached<H>>& cache, float now) {
    std::vector<typename Map<Cached<H>>::iterator> drop;
    size_t released = 0;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        auto& entry = it->second;
        int32_t count = entry.handle->GetRetainCount();
        if (count == 1) {
            // The limit is compared with the number already chosen, so a pass releases at most
            // _maxReleaseCount + 1 entries of each kind.
            if (now - entry.lastUse > _maxCacheTime && _maxReleaseCount >= static_cast<float>(released)) {
                ++released;
                drop.push_back(it);
                entry.handle->Release();
            }
        } else if (count > 1) {
            entry.lastUse = now;
        } else {
            // Released to 0 elsewhere: nothing left to give back, only the entry to forget.
            drop.push_back(it);
        }
    }
    for (auto it : drop) cache.erase(it);
}

template void ResourceManager::ReleasePass(Map<Cached<AssetWrap>>&, float);
template void ResourceManager::ReleasePass(Map<Cached<BundleWrap>>&, float);

void ResourceManager::ForceClearAll() {
    // Moved out first: a release may reach back into the manager.
    auto assets = std::move(_loadedAssets);
    _loadedAssets.clear();
    for (auto& [key, entry] : assets)
        if (entry.handle->GetRetainCount() > 0) entry.handle->ForceRelease();
    auto bundles = std::move(_loadedAssetBundles);
    _loadedAssetBundles.clear();
    ++_bundleGeneration;
    for (auto& [path, entry] : bundles)
        if (entry.handle->GetRetainCount() > 0) entry.handle->ForceRelease();
    _config.ClearBundleNames();
}

}  // namespace Framework
