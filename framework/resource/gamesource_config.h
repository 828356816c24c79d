#pragma once
// One main bundle directory's record in the configuration bundle ("{dir}_cfg.json"): the
// bundle file format, the bundle files, which bundle holds each asset, and each bundle's
// dependencies.
//
//   {"BundleType": 0,
//    "abs": ["ui_ab", "common_ab"],
//    "paths": {"assets/gamesource/ui/main.prefab": 0},
//    "infos": {"0": {"size": 1234, "fileHash": "...", "allDependencies": [1]},
//              "1": {"size": 99, "fileHash": "...", "allDependencies": []}}}

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Framework {

// Raised for a configuration that cannot be applied: text that does not parse or has the
// wrong shape, a missing "infos" entry, a duplicate bundle path, a mutual dependency.
class BundleConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AssetBundleInfoConfig {
    int64_t size = 0;  // carried, not used by the loader
    std::string fileHash;
    // Numbers (in the same record) of every bundle loaded with this one, in load order.
    std::vector<int32_t> allDependencies;
};

class GamesourceConfig {
public:
    int32_t BundleType = 0;
    std::vector<std::string> abs;
    std::unordered_map<std::string, int32_t> paths;
    std::map<int32_t, AssetBundleInfoConfig> infos;

    // Parses the record; throws BundleConfigError with the reason.
    static GamesourceConfig Parse(std::string_view json);

    // The "abs" entry that holds the asset (path lower-cased first), or nullptr; info gets
    // that bundle's entry or nullptr.
    const std::string* GetAssetBundleNameByPath(std::string_view assetPath,
                                                const AssetBundleInfoConfig** info = nullptr) const;

    void Dispose();
};

void to_json(nlohmann::json& j, const AssetBundleInfoConfig& info);
void from_json(const nlohmann::json& j, AssetBundleInfoConfig& info);
void to_json(nlohmann::json& j, const GamesourceConfig& config);
void from_json(const nlohmann::json& j, GamesourceConfig& config);

}  // namespace Framework
