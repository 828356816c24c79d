#pragma once
// The local update configuration "HotUpdateConfig.json": whether to check for updates, where the
// version file lives on the update server, the local file names involved and the age limit of
// stale files. Keys absent from the file keep the defaults below.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Framework {

class HotUpdateConfig {
public:
    static constexpr const char* kFileName = "HotUpdateConfig.json";

    // Master switch: when false (or without a configuration file) a run ends with NOT_UPDATE.
    bool CheckUpdate = false;
    // Installed bundle configuration in the local asset directory; the server copy of a version
    // is named "{BundleConfig}_{version}".
    std::string BundleConfig = "cfg_bundle_ab.cfg";
    // Version record, on the server and in the local root directory.
    std::string VersionFile = "version.json";
    // Bundle holding the update screen, and the template's asset name inside it.
    std::string HotFixViewPack = "HotFix";
    std::string HotFixViewPrefab = "Assets/HotFix/HotFixPanel.prefab";
    // Unlisted local files not accessed for this many whole days are deleted.
    int32_t ExpireDay = 30;
    // Version-file URL: {0} platform, {1} version file name, {2} cache-busting token.
    std::string CenterUrl = "http://127.0.0.1/testGame/{0}/{1}?t={2}";
    // Carried along, not interpreted.
    nlohmann::ordered_json extreaData;

    // The loaded record, or null when no configuration file exists (each call then tries again).
    static HotUpdateConfig* Instance();
    // Forgets the loaded record; the next Instance() reloads it.
    static void Dispose();
    // Number of load attempts so far.
    static int32_t Version() { return _version; }

    static HotUpdateConfig FromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json ToJson() const;

private:
    static std::unique_ptr<HotUpdateConfig> _instance;
    static int32_t _version;
};

}  // namespace Framework
