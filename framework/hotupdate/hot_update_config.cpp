/*
 * Loads the update configuration on first use, keeps one shared copy for the process and converts
 * it to and from JSON. Instance returns null for a missing or unusable file, and callers must test
 * for it. FromJson starts from a default-constructed record and fills it field by field.
 */
#include "framework/hotupdate/hot_update_config.h"

#include "engine/core/log.h"
#include "framework/hotupdate/hot_update_platform.h"
#include "framework/base/json_fields.h"

namespace Framework {

using namespace Framework::json_fields;

std::unique_ptr<HotUpdateConfig> HotUpdateConfig::_instance;
int32_t HotUpdateConfig::_version = 0;

HotUpdateConfig* HotUpdateConfig::Instance() {
    if (_instance) return _instance.get();
    if (auto json = HotUpdate::platform::LoadJsonRecord(kFileName)) {
        try {
            _instance = std::make_unique<HotUpdateConfig>(FromJson(*json));
        } catch (const std::exception& e) {
            // Treated as no configuration: the run ends with NOT_UPDATE instead of throwing.
            velde::Log::Error("[HotUpdate] {0} cannot be used: {1}", kFileName, e.what());
        }
    }
    // Counts failed attempts too: two calls without a file raise _version by 2, and both return
    // null.
    ++_version;
    return _instance.get();
}

// Ends the life of the record, so a pointer from an earlier Instance() must not be used after this
// call.
void HotUpdateConfig::Dispose() { _instance.reset(); }

HotUpdateConfig HotUpdateConfig::FromJson(const Json& json) {
    RequireObject(json, "update configuration");
    HotUpdateConfig config;
    Read(json, "CheckUpdate", config.CheckUpdate);
    Read(json, "BundleConfig", config.BundleConfig);
    Read(json, "VersionFile", config.VersionFile);
    Read(json, "HotFixViewPack", config.HotFixViewPack);
    Read(json, "HotFixViewPrefab", config.HotFixViewPrefab);
    Read(json, "ExpireDay", config.ExpireDay);
    Read(json, "CenterUrl", config.CenterUrl);
    ReadAny(json, "extreaData", config.extreaData);
    return config;
}

// Writes all eight keys, also those that were absent from the file and kept their defaults.
Json HotUpdateConfig::ToJson() const {
    Json json = Json::object();
    json["CheckUpdate"] = CheckUpdate;
    json["BundleConfig"] = BundleConfig;
    json["VersionFile"] = VersionFile;
    json["HotFixViewPack"] = HotFixViewPack;
    json["HotFixViewPrefab"] = HotFixViewPrefab;
    json["ExpireDay"] = ExpireDay;
    json["CenterUrl"] = CenterUrl;
    json["extreaData"] = extreaData;
    return json;
}

}  // namespace Framework
