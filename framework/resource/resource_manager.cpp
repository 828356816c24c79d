/*
 * Reads the bundle configuration, answers queries about it, and drives the cache's release from
 * the frame hook. Awake opens the configuration bundle synchronously; ApplyConfigBundle then
 * parses one record per main directory and feeds it to _config, which the queries read. The
 * asynchronous variant ends in the same step. The lock functions keep a separate count of waitable
 * loads per bundle path.
 */
#include "framework/resource/resource_manager.h"

#include "framework/base/const.h"
#include "framework/base/io.h"

#include "engine/content/asset.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

#include <fmt/format.h>

namespace Framework {

namespace {

const std::string& ConfigBundlePath() { return Const::kConfigBundlePath; }

}  // namespace

float ResourceManager::Now() { return static_cast<float>(velde::Time::realtimeSinceStartup()); }

void ResourceManager::Awake() {
    // A configuration that cannot be applied ends the reading here; what was applied before
    // stays, and the start goes on with the other managers. Without a configuration no
    // content loads, so the host is told that the app did not start.
    try {
        // False means the bundle could not be opened, which is already logged by the call; an
        // exception means its content could not be applied, and is logged in the handler.
        if (!LoadConfigOfAssetBundles())
            velde::Application::ReportStartFailure("the bundle configuration " + ConfigBundlePath() + " cannot be read");
    } catch (const std::exception& e) {
        velde::Log::Error(e.what());
        velde::Application::ReportStartFailure(std::string("the bundle configuration is unusable: ") + e.what());
    }
}

void ResourceManager::Update() { CheckUnusedAssets(); }

void ResourceManager::OnDestroy() { ForceClearAll(); }

bool ResourceManager::LoadConfigOfAssetBundles() {
    auto configBundle = LoadAssetBundle(ConfigBundlePath());
    if (!configBundle) {
        velde::Log::Error("LoadConfigOfAssetBundles Failed. BundlePath:{0}", ConfigBundlePath());
        return false;
    }
    ApplyConfigBundle(*configBundle);
    return true;
}

void ResourceManager::ApplyConfigBundle(BundleWrap& configBundle) {
    for (const std::string& dir : {Const::LuaBundleDir, Const::ResBundleDir}) {
        auto* text = dynamic_cast<velde::TextAsset*>(
            configBundle.LoadAsset(GetConfigFileNameOfBundle(dir), velde::TextAsset::kTypeName));
        // A missing record, or an asset that is not text, skips that directory only, and the load
        // as a whole still counts as done.
        if (!text) continue;
        GamesourceConfig config = GamesourceConfig::Parse(text->text());
        ParceConfigOfAssetBundle(dir, &config);
    }
}

void ResourceManager::LoadConfigOfAssetBundlesAsync() { StartTask(RunConfigAsync()); }

velde::Task ResourceManager::RunConfigAsync() {
    auto request = LoadAssetBundleAsync(ConfigBundlePath());
    co_await request;
    // A failure on this route is logged but not reported as a failed start, unlike in Awake.
    if (!request->bundleWrap()) {
        velde::Log::Error("LoadConfigOfAssetBundlesAsync Failed. BundlePath:{0}", ConfigBundlePath());
        co_return;
    }
    ApplyConfigBundle(*request->bundleWrap());
}

void ResourceManager::ParceConfigOfAssetBundle(const std::string& mainBundleDir, const GamesourceConfig* config) {
    if (!config) return;
    // Raised before Apply, so cached assets look their bundle entry up again even if Apply throws
    // part of the way through.
    ++_bundleGeneration;  // assets may map to other bundles now
    _config.Apply(mainBundleDir, *config);
}

std::string ResourceManager::GetConfigFileNameOfBundle(std::string_view mainBundleDir) {
    // A directory "a/b/res" gives "res_cfg.json".
    return fmt::format("{0}_cfg.json", IO::GetBaseNameOfPath(mainBundleDir));
}

// The type belongs to the whole configuration, so every path gets the same answer.
int32_t ResourceManager::GetBundleType(std::string_view bundlePath) const {
    (void)bundlePath;
    return _config.bundleType();
}

const std::vector<std::string>* ResourceManager::GetBundlesInMainBundleDir(std::string_view mainBundleDir) const {
    return _config.GetBundlesInMainBundleDir(mainBundleDir);
}

bool ResourceManager::CheckBundleNameExist(std::string_view bundleName) const {
    return _config.CheckBundleNameExist(bundleName);
}

// A count and not a flag, since loads of one path can overlap: two locks give 2, the first unlock
// leaves 1 and the path stays locked, and the second removes it.
void ResourceManager::LockAsyncLoadBundle(const std::string& path) { ++_asyncBundleLoadLock[path]; }

void ResourceManager::UnLockAsyncLoadBundle(const std::string& path) {
    auto it = _asyncBundleLoadLock.find(path);
    if (it == _asyncBundleLoadLock.end()) return;
    // The entry must go at 0, because IsAsyncBundleLock tests only whether the key is present.
    if (--it->second <= 0) _asyncBundleLoadLock.erase(it);
}

bool ResourceManager::IsAsyncBundleLock(std::string_view path) const {
    return _asyncBundleLoadLock.find(path) != _asyncBundleLoadLock.end();
}

// A plain look: neither the idle time nor the reference count changes, so asking does not keep a
// bundle cached longer.
std::shared_ptr<ResourceManager::BundleWrap> ResourceManager::GetCachedBundle(std::string_view path) const {
    auto it = _loadedAssetBundles.find(path);
    return it == _loadedAssetBundles.end() ? nullptr : it->second.handle;
}

}  // namespace Framework
