#pragma once
// Binds asset handles to the scene object that uses them: each bound handle holds one
// reference while the object lives, and destroying the object gives them all back.

#include "engine/core/behaviour.h"
#include "framework/base/disposable.h"

#include <cstdint>
#include <map>
#include <memory>

namespace velde {
class SceneObject;
}

namespace Framework::Resource {

class AssetWrap;

class AssetReference : public velde::Behaviour, public IAssetBinder {
public:
    AssetReference() = default;
    // A copied object holds no references until its own handles bind to it.
    AssetReference(const AssetReference& other) : velde::Behaviour(other) {}

    // obj's AssetReference (attached first if missing) binds asset.
    static void BindAssetToSceneObject(const std::shared_ptr<AssetWrap>& asset, velde::SceneObject* obj);

    // Keyed by the asset's instance id: a second handle of the same asset adds nothing.
    void BindAsset(const std::shared_ptr<AssetWrap>& asset);
    void UnbindAsset(const std::shared_ptr<AssetWrap>& asset);
    void UnBindAllAssets() override;

    const std::map<int32_t, std::shared_ptr<AssetWrap>>& refAssets() const { return _refAssets; }

    void OnDestroy() override;

private:
    static bool KeyOf(AssetWrap& asset, int32_t* key);

    std::map<int32_t, std::shared_ptr<AssetWrap>> _refAssets;
};

}  // namespace Framework::Resource
