/*
 * Reads and writes a bundle record as JSON and answers which bundle holds an asset. Parse runs the
 * text through from_json, which fills missing or null fields with defaults, and reports failures
 * as BundleConfigError. Bundle numbers are not checked against abs while parsing, so the lookup
 * checks them itself.
 */
#include "framework/resource/gamesource_config.h"

#include "framework/base/io.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace Framework {

namespace {

// A value of the wrong type does not get the fallback: get throws, and Parse turns that into a
// BundleConfigError.
template <typename T>
T Field(const nlohmann::json& j, const char* key, T fallback) {
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? fallback : it->get<T>();
}

int32_t ParseBundleNumber(const std::string& key) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    // The end check refuses trailing text: "1x" stops after the 1 and fails, as do an empty key
    // and a number too large for int32_t.
    if (ec != std::errc() || end != key.data() + key.size())
        throw BundleConfigError("bundle number \"" + key + "\" in \"infos\" is not an integer");
    return n;
}

}  // namespace

void to_json(nlohmann::json& j, const AssetBundleInfoConfig& info) {
    j = nlohmann::json{{"size", info.size}, {"fileHash", info.fileHash}, {"allDependencies", info.allDependencies}};
}

void from_json(const nlohmann::json& j, AssetBundleInfoConfig& info) {
    info.size = Field<int64_t>(j, "size", 0);
    info.fileHash = Field<std::string>(j, "fileHash", "");
    info.allDependencies = Field<std::vector<int32_t>>(j, "allDependencies", {});
}

void to_json(nlohmann::json& j, const GamesourceConfig& config) {
    nlohmann::json infos = nlohmann::json::object();
    // Keys are written as strings because the library would turn a map with integer keys into an
    // array of pairs, which from_json refuses.
    for (const auto& [n, info] : config.infos) infos[std::to_string(n)] = info;
    j = nlohmann::json{{"BundleType", config.BundleType},
                       {"abs", config.abs},
                       {"paths", config.paths},
                       {"infos", std::move(infos)}};
}

void from_json(const nlohmann::json& j, GamesourceConfig& config) {
    if (!j.is_object()) throw BundleConfigError("the bundle configuration is not a JSON object");
    config.BundleType = Field<int32_t>(j, "BundleType", 0);
    config.abs = Field<std::vector<std::string>>(j, "abs", {});
    // Cleared up front, since the loops below only add entries and config may still hold an
    // earlier record.
    config.paths.clear();
    config.infos.clear();
    if (auto it = j.find("paths"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw BundleConfigError("\"paths\" is not a JSON object");
        config.paths.reserve(it->size());
        for (const auto& [path, n] : it->items()) config.paths.emplace(path, n.get<int32_t>());
    }
    if (auto it = j.find("infos"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) throw BundleConfigError("\"infos\" is not a JSON object");
        for (const auto& [key, info] : it->items()) config.infos[ParseBundleNumber(key)] = info.get<AssetBundleInfoConfig>();
    }
}

GamesourceConfig GamesourceConfig::Parse(std::string_view json) {
    try {
        // A BundleConfigError thrown by from_json is not a JSON exception and passes through
        // unchanged.
        return nlohmann::json::parse(json).get<GamesourceConfig>();
    } catch (const nlohmann::json::exception& e) {
        throw BundleConfigError(e.what());
    }
}

const std::string* GamesourceConfig::GetAssetBundleNameByPath(std::string_view assetPath,
                                                              const AssetBundleInfoConfig** info) const {
    if (info) *info = nullptr;
    if (assetPath.empty()) return nullptr;
    // Only the query is lower-cased, so the keys in paths must already be. With the header's
    // example record, "Assets/GameSource/UI/Main.prefab" finds number 0 and returns "ui_ab".
    auto it = paths.find(ToLowerAscii(assetPath));
    if (it == paths.end() || it->second < 0 || static_cast<size_t>(it->second) >= abs.size()) return nullptr;
    if (info) {
        auto found = infos.find(it->second);
        *info = found == infos.end() ? nullptr : &found->second;
    }
    return &abs[static_cast<size_t>(it->second)];
}

// Pointers obtained from GetAssetBundleNameByPath dangle after this; BundleType keeps its value.
void GamesourceConfig::Dispose() {
    abs.clear();
    paths.clear();
    infos.clear();
}

}  // namespace Framework
