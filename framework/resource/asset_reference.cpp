/*
 * Keeps a map from asset instance id to handle on a scene object, retaining a handle when its id
 * is first added and releasing it when it is unbound or the object is destroyed.
 */
#include "framework/resource/asset_reference.h"

#include "framework/resource/asset_wrap.h"

#include "engine/core/scene_object.h"

namespace Framework::Resource {

bool AssetReference::KeyOf(AssetWrap& asset, int32_t* key) {
    std::any id = asset.CallAssetFunction<velde::Object>("GetInstanceID");
    if (auto* value = std::any_cast<int32_t>(&id)) {
        *key = *value;
        return true;
    }
    return false;
}

void AssetReference::BindAssetToSceneObject(const std::shared_ptr<AssetWrap>& asset, velde::SceneObject* obj) {
    if (!asset || !obj) return;
    auto* reference = obj->GetComponent<AssetReference>();
    if (!reference) reference = obj->AddComponent<AssetReference>();
    if (reference) reference->BindAsset(asset);
}

void AssetReference::BindAsset(const std::shared_ptr<AssetWrap>& asset) {
    int32_t key = 0;
    if (!asset || !KeyOf(*asset, &key)) return;
    if (!_refAssets.try_emplace(key, asset).second) return;
    asset->Retain();
}

void AssetReference::UnbindAsset(const std::shared_ptr<AssetWrap>& asset) {
    int32_t key = 0;
    if (!asset || !KeyOf(*asset, &key)) return;
    auto it = _refAssets.find(key);
    if (it == _refAssets.end()) return;
    // The handle stored in the map is the one that was retained, so it is the one released, even
    // if the caller passes another handle of the same asset.
    auto bound = std::move(it->second);
    _refAssets.erase(it);
    bound->Release();
}

void AssetReference::UnBindAllAssets() {
    // The map is emptied before the first release, so a release that leads back here finds nothing
    // to give back twice.
    auto bound = std::move(_refAssets);
    _refAssets.clear();
    for (auto& [key, handle] : bound) handle->Release();
}

void AssetReference::OnDestroy() { UnBindAllAssets(); }

}  // namespace Framework::Resource
