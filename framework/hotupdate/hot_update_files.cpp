// The file side of a run: which bundles the server configuration lists, which of them and of the
// patch files are missing, and which stale local files go.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/core/log.h"
#include "framework/base/const.h"
#include "framework/base/io.h"
#include "framework/base/regular_file_index.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/hot_update_manager.h"
#include "framework/hotupdate/hot_update_platform.h"
#include "framework/hotupdate/safe_path.h"
#include "framework/resource/asset_bundle_io_handler.h"
#include "framework/resource/gamesource_config.h"

namespace Framework::HotUpdate {

namespace {

// The error code overload makes a path that cannot be examined count as false instead of throwing.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Collects the bundle paths from up to two record assets. An empty map stands for an empty path, a
// bundle that does not load or records without entries; OnServerScheduleComplete treats them all
// as unusable.
OrderedMap<bool> HotUpdateManager::GetAbMapFromBundle(const std::string& bundlePath) {
    OrderedMap<bool> map;
    if (bundlePath.empty()) return map;
    auto bundle = Resource::AssetBundleIOHandler::LoadFromFile(bundlePath);
    if (!bundle) return map;
    // Unloads on every way out, also when Parse or the duplicate check throws. Declared after
    // bundle, it is destroyed first, while its pointer still holds.
    struct UnloadAll {
        velde::Bundle* bundle;
        ~UnloadAll() { bundle->Unload(true); }
    } unload{bundle.get()};

    for (const std::string& dir : {std::string(Const::LuaBundleDir), std::string("assets/gamesource")}) {
        std::string recordName = fmt::format("{0}_cfg.json", IO::GetBaseNameOfPath(dir));
        auto* text = bundle->LoadAsset<velde::TextAsset>(recordName);
        // Either record may be absent; its directory then adds no path.
        if (!text) continue;
        GamesourceConfig record = GamesourceConfig::Parse(text->text());
        for (const std::string& entry : record.abs) {
            std::string path = IO::CombinePath(dir, entry);
            if (!map.TryAdd(path, true))
                throw std::runtime_error("the server bundle configuration lists " + path + " twice");
        }
    }
    return map;
}

// Besides returning the list, it deletes stale files and refreshes _sideFilesFound through
// ClearResources. The paths are joined to the local root, so the caller checks them with
// IsSafeRelativePath first.
std::vector<std::string> HotUpdateManager::GetDownloadList(const OrderedMap<bool>& serverAbDict) {
    // Neither below the local root nor in the package, each directory read once.
    std::vector<std::string> notLocal;
    std::string root = platform::LocalRootPath();
    RegularFileIndex local;
    for (const auto& [path, listed] : serverAbDict)
        if (!local.Contains(JoinUnderRoot(root, path))) notLocal.push_back(path);
    // packaged[i] answers for notLocal[i], so notLocal must keep its order until the loop below is
    // done.
    std::vector<bool> packaged = platform::PackagedAssetsExist(notLocal);
    std::vector<std::string> list;
    for (size_t i = 0; i < notLocal.size(); ++i)
        if (!packaged[i]) list.push_back(std::move(notLocal[i]));
    // The clean-up skips listed files, so it cannot delete a bundle that was just found local.
    ClearResources(serverAbDict);
    return list;
}

// Patch files are compared by MD5, not just by presence: a file with the right name and other
// content is fetched again.
std::vector<TemporaryFixItemConfig> HotUpdateManager::GetTemporaryFixItemList() const {
    std::vector<TemporaryFixItemConfig> needed;
    const auto* items = _versionManager ? _versionManager->ServerTemporaryFixItems() : nullptr;
    if (!items) return needed;
    std::string root = platform::LocalRootPath();
    for (const auto& item : *items) {
        if (!item.IsUsable()) continue;
        if (!IsSafeRelativePath(item.name))
            throw std::runtime_error("the patch path \"" + item.name + "\" leaves the local root directory");
        std::string path = JoinUnderRoot(root, item.name);
        bool matches = false;
        if (IsRegularFile(path)) {
            try {
                matches = platform::MD5SumFile(path) == item.md5;
            } catch (const std::exception& e) {
                velde::Log::Warning("[HotUpdate] {0}", e.what());  // unreadable: fetch it again
            }
        }
        if (!matches) needed.push_back(item);
    }
    return needed;
}

void HotUpdateManager::ClearResources(const OrderedMap<bool>& serverAbDict) {
    auto* config = HotUpdateConfig::Instance();
    if (!config) return;
    std::string root = platform::LocalRootPath();
    std::string prefix = fmt::format("{0}/", root);
    std::string serverConfigName = ServerBundleConfigName();
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::error_code ec;
    // Filled during the walk and deleted after it, because it is unspecified what a directory
    // iterator reports about entries removed while it runs.
    std::vector<std::string> stale;
    std::unordered_set<std::string> sideFiles;
    _sideFilesFound.reset();
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            // A side file that cannot be told a file must be looked for by its download.
            if (ec) break;
            continue;
        }
        const std::filesystem::path& file = it->path();
        std::string extension = file.extension().string();
        if (extension == ".json" || extension == ".cfg") continue;
        std::string name = file.filename().string();
        // The name needs its own test: "cfg_bundle_ab.cfg_1.4.2" has the extension ".2", so the
        // test above would not keep it.
        if (name == serverConfigName || name == config->BundleConfig) continue;

        std::string relative = file.string();
        std::replace(relative.begin(), relative.end(), '\\', '/');
        // The keys of serverAbDict are relative to the root, so "{root}/assets/x" has to become
        // "assets/x" before the lookups.
        if (relative.starts_with(prefix)) relative.erase(0, prefix.size());
        // Recorded before the listed and age tests, so the set may still name a side file that is
        // deleted below: an entry means that the file may exist, not that it does.
        if (relative.ends_with(".temp")) sideFiles.insert(relative);
        if (serverAbDict.Contains(relative)) continue;

        struct stat info {};
        // A file whose times cannot be read is kept.
        if (::stat(file.c_str(), &info) != 0) continue;
        // Whole days, truncated toward zero: a file accessed in the future is never stale.
        int64_t days = (now - static_cast<int64_t>(info.st_atime)) / 86400;
        // With ExpireDay 30, a last access 2591999 seconds ago gives 29 days and the file stays;
        // 2592000 seconds give 30 and it goes.
        if (days >= config->ExpireDay) stale.push_back(file.string());
    }
    // Only a walk that saw every file can tell which downloads have no side file.
    if (!ec) _sideFilesFound = std::move(sideFiles);
    for (const std::string& path : stale) {
        // remove returns false on a failure, so only real deletions are logged and the loop goes
        // on.
        if (std::filesystem::remove(path, ec)) LogHotUpdate(fmt::format("ClearResources {0}", path));
    }
}

}  // namespace Framework::HotUpdate
