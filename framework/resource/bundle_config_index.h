#pragma once
// The resource manager's view of the bundle configuration: asset path -> bundle path,
// bundle path -> its dependencies, main directory -> its bundles, and the set of known bundle
// file names. Records are applied one main directory at a time and kept for the manager's
// life.

#include "framework/resource/gamesource_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Framework {

class BundleConfigIndex {
public:
    // Applies one record (ParceConfigOfAssetBundle). Throws BundleConfigError for a missing
    // "infos" entry, a bundle number out of range, a duplicate bundle path or a mutual
    // dependency; what was applied before the error stays.
    void Apply(const std::string& mainBundleDir, const GamesourceConfig& config);

    // The bundle path of an asset path as written in the configuration (already lower-cased).
    const std::string* FindBundleOfAsset(std::string_view lowerAssetPath) const;
    // The dependencies of a bundle path, or nullptr when the bundle is unknown.
    const std::vector<std::string>* FindDependencies(std::string_view bundlePath) const;
    // nullptr when the directory has not been read.
    const std::vector<std::string>* GetBundlesInMainBundleDir(std::string_view mainBundleDir) const;
    bool CheckBundleNameExist(std::string_view bundleName) const;
    int32_t bundleType() const { return _bundleType; }

    // Forgets the known bundle names (the maps of assets and dependencies stay).
    void ClearBundleNames() { _bundleToMd5.clear(); }
    size_t assetCount() const { return _assetToBundle.size(); }

private:
    struct Hash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    template <typename V>
    using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

    Map<std::string> _assetToBundle;
    Map<std::vector<std::string>> _dependBundlesMap;
    Map<std::vector<std::string>> _bundlesInMainBundleDir;
    Map<int32_t> _bundleToMd5;
    int32_t _bundleType = 0;
};

}  // namespace Framework
