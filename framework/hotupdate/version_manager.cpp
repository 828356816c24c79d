/*
 * Compares the installed version record with the one fetched from the server and stores the latter
 * once it is to count as installed. The constructor loads the base record, LoadServerVersion
 * supplies the server record, and IsNeedUpdate and the Server getters answer from these two. Until
 * a server record is loaded, the getters give empty results, no update is needed and
 * SaveServerVersion fails. The URL methods depend only on the configuration, so they can be called
 * before that.
 */
#include "framework/hotupdate/version_manager.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <random>

#include "engine/core/log.h"
#include "engine/io/files.h"
#include "framework/base/const.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/hot_update_platform.h"
#include "framework/hotupdate/safe_path.h"

namespace Framework::HotUpdate {

namespace {

// Returns a reference into the configuration when there is one, so it must not be kept beyond the
// life of that object.
const std::string& VersionFileName() {
    static const std::string kDefault = "version.json";
    auto* config = HotUpdateConfig::Instance();
    return config ? config->VersionFile : kDefault;
}

}  // namespace

VersionManager::VersionManager() {
    auto* config = HotUpdateConfig::Instance();
    if (!config) return;
    if (auto json = platform::LoadJsonRecord(config->VersionFile)) {
        try {
            _baseVersion = std::make_unique<VersionConfig>(VersionConfig::FromJson(*json));
        } catch (const std::exception& e) {
            // The base record stays null after this, so IsNeedUpdate will say yes to whatever
            // server record is loaded.
            velde::Log::Error("[HotUpdate] the installed version record cannot be read: {0}", e.what());
        }
    }
}

VersionManager::~VersionManager() = default;

void VersionManager::LoadServerVersion(const std::optional<std::string>& jsonText) {
    if (!jsonText || jsonText->empty()) return;
    // Parsing finishes before the assignment, so text that throws leaves the previous server
    // record in place.
    _serverVersion = std::make_unique<VersionConfig>(VersionConfig::Parse(*jsonText));
}

bool VersionManager::IsNeedUpdate() const {
    if (!_serverVersion) return false;
    if (_serverVersion->force) return true;
    if (!_baseVersion) return true;
    // Labels are tested for inequality, not order: with "1.0.3" installed, a server label of
    // "1.0.2" also asks for an update.
    return _baseVersion->version != _serverVersion->version;
}

std::string VersionManager::ServerVersion() const {
    return _serverVersion ? _serverVersion->version.value_or("") : std::string();
}

std::string VersionManager::ServerContent() const {
    return _serverVersion ? _serverVersion->content.value_or("") : std::string();
}

std::string VersionManager::ServerUpdatUrl() const {
    return _serverVersion ? _serverVersion->updatUrl.value_or("") : std::string();
}

// The pointer leads into the server record and dangles after the next successful LoadServerVersion
// or after Dispose.
const std::vector<TemporaryFixItemConfig>* VersionManager::ServerTemporaryFixItems() const {
    return _serverVersion && _serverVersion->temporaryFixItems ? &*_serverVersion->temporaryFixItems : nullptr;
}

std::string VersionManager::ServerVersionUrl() const { return ServerFileUrl(VersionFileName()); }

std::string VersionManager::ServerFileUrl(const std::string& fileName) const {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto millisecond = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // One generator per thread, so concurrent calls need no lock.
    thread_local std::mt19937 random{std::random_device{}()};
    int salt = std::uniform_int_distribution<int>(1, 99)(random);
    // The two numbers are joined as text: millisecond 7 and salt 42 give "742". Tokens can repeat,
    // as 74 and 2 give the same one.
    std::string token = fmt::format("{0}{1}", millisecond, salt);
    auto* config = HotUpdateConfig::Instance();
    std::string center = config ? config->CenterUrl : HotUpdateConfig().CenterUrl;
    // The format is known only at run time: {0} is the platform, {1} the file name and {2} the
    // token.
    return fmt::format(fmt::runtime(center), PlatformHelper::PlatformName, fileName, token);
}

std::string VersionManager::LocalVersionPath() const {
    return JoinUnderRoot(platform::LocalRootPath(), VersionFileName());
}

bool VersionManager::SaveServerVersion() const {
    if (!_serverVersion) return false;
    std::string path = LocalVersionPath();
    // Writes the record as ToJson renders it, not the bytes received. The base record in memory is
    // left as it was, so IsNeedUpdate does not change its answer after a save.
    if (velde::io::WriteFileAtomic(path, _serverVersion->ToJson().dump(4))) return true;
    velde::Log::Error("[HotUpdate] cannot write {0}", path);
    return false;
}

void VersionManager::Dispose() {
    _baseVersion.reset();
    _serverVersion.reset();
}

}  // namespace Framework::HotUpdate
