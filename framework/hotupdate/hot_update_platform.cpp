/*
 * Forwards the updater's questions about paths, packaged files, settings, clock, network and
 * digests to the engine and framework helpers. The functions keep no state of their own, so each
 * answer is as current as the helper behind it. Packaged lookups share one path rule, and JSON
 * records pass through a small adapter type that the file loader can fill.
 */
#include "framework/hotupdate/hot_update_platform.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/web/reachability.h"
#include "framework/base/framework_config.h"
#include "framework/base/io.h"
#include "framework/base/json_helper.h"
#include "framework/base/packaged_asset_helper.h"
#include "framework/base/path_helper.h"
#include "framework/base/util.h"

namespace Framework::HotUpdate::platform {

namespace {

// Carries a record's JSON through the file loader untouched, for the update's own readers.
struct RawRecord {
    nlohmann::ordered_json value;
};

// Found by nlohmann through argument-dependent lookup, so it must stay in the namespace of
// RawRecord. The two JSON types store objects differently, and the value crosses between them as
// text.
void from_json(const nlohmann::json& json, RawRecord& record) {
    record.value = nlohmann::ordered_json::parse(json.dump());
}

}  // namespace

std::string LocalRootPath() { return PathHelper::localRootPath(); }
std::string LocalAssetPath() { return PathHelper::localAssetPath(); }
std::string LocalLuaBundlePath() { return PathHelper::localLuaBundlePath(); }
std::string LocalGamesourcePath() { return PathHelper::localGamesourcePath(); }

bool PackagedAssetExists(const std::string& relativePath) {
    return PackagedAssetHelper::IsAssetExists(PackagedAssetPath(relativePath));
}

// Builds its paths with the same helper as the single check, so both look in the same place, but
// asks about the whole list in one call.
std::vector<bool> PackagedAssetsExist(const std::vector<std::string>& relativePaths) {
    std::vector<std::string> paths;
    paths.reserve(relativePaths.size());
    for (const std::string& path : relativePaths) paths.push_back(PackagedAssetPath(path));
    return PackagedAssetHelper::AreAssetsExist(paths);
}

std::string PackagedAssetPath(const std::string& relativePath) {
    return IO::CombinePath(PathHelper::packagedAssetsPath(), relativePath);
}

// The conversion to RawRecord runs inside the try as well, so a failure there also ends in
// nullopt; callers can tell it from an absent record only by the log.
std::optional<nlohmann::ordered_json> LoadJsonRecord(const std::string& relativeName) {
    try {
        if (auto record = JsonHelper::LoadJsonFromFile<RawRecord>(relativeName)) return std::move(record->value);
    } catch (const std::exception& e) {
        velde::Log::Error("[HotUpdate] {0} cannot be read: {1}", relativeName, e.what());
    }
    return std::nullopt;
}

int32_t TryErrorDownloadTask() { return FrameworkConfig::TryErrorDownloadTask; }
int32_t TimeOutDownloadTask() { return FrameworkConfig::TimeOutDownloadTask; }

double FrameTime() { return velde::Time::time(); }

// Anything other than NotReachable counts, whatever the kind of connection.
bool NetworkReachable() { return velde::Network::reachability() != velde::NetworkReachability::NotReachable; }

std::string UpdatePublicKey() { return velde::Settings::Current().Get<std::string>("hotupdate.publicKey", ""); }

std::string MD5SumFile(const std::string& path) { return Util::MD5SumFile(path); }

}  // namespace Framework::HotUpdate::platform
