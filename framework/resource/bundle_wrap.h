#pragma once
// A loaded bundle held by reference count. At 0 the bundle is unloaded with every object
// loaded from it, and the bundles it depends on are released.

#include "framework/resource/res_counter.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {
class AssetBundleRequest;
class Bundle;
class Object;
}  // namespace velde

namespace Framework::Resource {

class BundleWrap : public ResCounter, public std::enable_shared_from_this<BundleWrap> {
public:
    BundleWrap(std::unique_ptr<velde::Bundle> bundle, std::string path);
    ~BundleWrap() override;

    const std::string& GetName() const { return _path; }
    const std::vector<std::shared_ptr<BundleWrap>>& GetDependBundles() const { return _dependBundles; }
    // The engine bundle, or null once released.
    velde::Bundle* bundle() const { return _bundle.get(); }

    // The asset of that path and full type name, or null (also after release).
    velde::Object* LoadAsset(std::string_view assetName, std::string_view type) const;
    // The engine's asynchronous load of one asset; done with a null asset on failure.
    std::shared_ptr<velde::AssetBundleRequest> LoadAssetAsync(std::string_view assetName, std::string_view type) const;

    // Holds one reference on the dependency.
    void AddDepend(const std::shared_ptr<BundleWrap>& dependBundle);

protected:
    void _ReleaseImpl() override;

private:
    std::string _path;
    std::unique_ptr<velde::Bundle> _bundle;
    std::vector<std::shared_ptr<BundleWrap>> _dependBundles;
};

}  // namespace Framework::Resource
