#pragma once
// Path constants of the content layout: bundle directories, the configuration bundle's
// name parts and the local root directory's name.

#include <string>
#include <string_view>

namespace Framework {

struct Const {
    // Development switch of the content editor; no effect at run time.
    static constexpr bool UseAssetBundleInEditor = false;
    inline static const std::string DirNameOfLuaBundle = "LuaBundle";
    // Settable: a game may move its script bundles.
    inline static std::string LuaBundleDir = "assets/luabundle";
    inline static const std::string ResBundleDir = "assets/gamesource";
    inline static const std::string ShaderBundleDir = "assets/shaderbundle";
    // Names of the published bundle list (the update tools write it; nothing here reads it).
    inline static const std::string kABListFileName = "asset_bundle_list.json";
    inline static const std::string kABListFileVersionName = "asset_bundle_list_{0}.json";
    inline static const std::string kAssetBasePath = "assets/";
    inline static const std::string cfgBundleName = "cfg_bundle";
    inline static const std::string kAssetBundlePostfix = "_ab";
    inline static const std::string kAssetBundleConfigFilePostfix = "_ab.cfg";
    // The configuration bundle below a content root ("assets/cfg_bundle_ab.cfg").
    inline static const std::string kConfigBundlePath = kAssetBasePath + cfgBundleName + kAssetBundleConfigFilePostfix;
    inline static const std::string kLocalRootName = "resources";
};

struct PlatformHelper {
    // The scripts branch on it; the headless host presents itself as the phone build. Also the
    // platform segment of every update server path (the updater and the publishing tool).
    static constexpr std::string_view kPlatformName = "Android";
    inline static const std::string PlatformName{kPlatformName};
};

}  // namespace Framework
