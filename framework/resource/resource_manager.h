#pragma once
// Loads assets by asset path and bundles by bundle path, synchronously or as waitable
// requests, keeps what it loaded in a cache keyed by path, and gives memory back with a
// time-based release pass run from the per-frame hook.
//
// Asset paths are looked up lower-cased in the bundle configuration read at creation. The
// cache holds one reference on every handle it keeps; a pass (at most every 30 s) releases
// entries that only the cache holds and that have been idle for more than 100 s, at most
// 41 of each kind per pass, so a large cache drains over several passes.
//
// A type is the full asset type name ("Velde.TextAsset"); the typed forms take the name
// from the asset class.

#include "framework/base/frame_task_request.h"
#include "framework/base/raw_asset_text_create_request.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/bundle_config_index.h"
#include "framework/resource/bundle_wrap.h"

#include "engine/content/bundle.h"
#include "engine/core/behaviour.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Framework {

class ResourceManager : public velde::Behaviour {
public:
    using AssetWrap = Resource::AssetWrap;
    using BundleWrap = Resource::BundleWrap;

    static constexpr float DEFAULT_CHECK_INTERVAL = 30.0f;
    static constexpr float DEFAULT_MAX_CACHE_TIME = 100.0f;
    static constexpr float DEFAULT_MAX_RELEASE_COUNT = 40.0f;

    // Waitable load of one bundle with its dependencies.
    class BundleWrapCreateRequest : public FrameTaskRequest {
    public:
        const std::shared_ptr<BundleWrap>& bundleWrap() const { return _bundleWrap; }

    private:
        friend class ResourceManager;
        std::shared_ptr<BundleWrap> _bundleWrap;
        ResourceManager* _mgr = nullptr;
    };

    // Waitable load of one asset (its bundle first).
    class AssetWrapCreateRequest : public FrameTaskRequest {
    public:
        const std::shared_ptr<AssetWrap>& assetWrap() const { return _assetWrap; }

    private:
        friend class ResourceManager;
        std::shared_ptr<AssetWrap> _assetWrap;
        ResourceManager* _mgr = nullptr;
    };

    using RawAssetTextCreateRequest = Framework::RawAssetTextCreateRequest;

    ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Bundle configuration; false (after an error line) when the configuration bundle cannot
    // be opened.
    bool LoadConfigOfAssetBundles();
    // The same as a frame task on this manager (nothing runs it by default).
    void LoadConfigOfAssetBundlesAsync();
    // Applies one directory's record; throws BundleConfigError (see BundleConfigIndex).
    void ParceConfigOfAssetBundle(const std::string& mainBundleDir, const GamesourceConfig* config);
    // "{last component of the directory}_cfg.json".
    static std::string GetConfigFileNameOfBundle(std::string_view mainBundleDir);
    int32_t GetBundleType(std::string_view bundlePath) const;
    // The bundle paths of a main directory, or null when it has not been read.
    const std::vector<std::string>* GetBundlesInMainBundleDir(std::string_view mainBundleDir) const;
    bool CheckBundleNameExist(std::string_view bundleName) const;
    const BundleConfigIndex& config() const { return _config; }

    // Synchronous loads; null on failure.
    std::shared_ptr<AssetWrap> LoadAssetByPath(std::string_view path, std::string_view type);
    std::shared_ptr<AssetWrap> LoadAssetFromAB(std::string_view path, std::string_view type);
    std::shared_ptr<BundleWrap> LoadAssetBundle(const std::string& path);
    // The cached handle (its idle time restarts; no reference is added for the caller).
    std::shared_ptr<AssetWrap> GetAssetFromCache(std::string_view path, std::string_view type);
    // False when the key is already cached; otherwise the cache takes one reference.
    bool AddAssetToCache(std::string_view path, const std::shared_ptr<AssetWrap>& handle, std::string_view type);

    template <typename T>
    std::shared_ptr<AssetWrap> LoadAssetByPath(std::string_view path) {
        return LoadAssetByPath(path, velde::AssetTypeOf<T>::value);
    }

    // Waitable loads; each returns its request at once.
    std::shared_ptr<AssetWrapCreateRequest> LoadAssetByPathAsync(std::string_view path, std::string_view type);
    std::shared_ptr<BundleWrapCreateRequest> LoadAssetBundleAsync(const std::string& path);
    // Done at once with a null result for an empty or unknown asset path.
    std::shared_ptr<BundleWrapCreateRequest> LoadAssetBundleByAssetPathAsync(std::string_view assetPath);
    std::shared_ptr<RawAssetTextCreateRequest> LoadRawAssetTextAsync(const std::string& fileName);

    template <typename T>
    std::shared_ptr<AssetWrapCreateRequest> LoadAssetByPathAsync(std::string_view path) {
        return LoadAssetByPathAsync(path, velde::AssetTypeOf<T>::value);
    }

    // Release control.
    void CheckUnusedAssets();
    void SetStopRelease(bool stop) { _stopRelease = stop; }
    void SetCheckInterval(float seconds) { _checkInterval = seconds; }
    void SetMaxCacheTime(float seconds) { _maxCacheTime = seconds; }
    void SetMaxReleaseCount(float count) { _maxReleaseCount = count; }
    // Releases every cached asset and bundle now; handles held elsewhere are dead afterwards.
    void ForceClearAll();

    // "{full type name}|{lower-cased path}", the one form of the asset cache's keys.
    static std::string GetAssetKey(std::string_view path, std::string_view type);
    // The same key written into buffer (reused between lookups), which it returns.
    static std::string_view FormAssetKey(std::string& buffer, std::string_view path, std::string_view type);
    // The hash of the cache's keys: every byte counts, 16 bytes per 64x64->128-bit multiply.
    static size_t HashKey(std::string_view key);

    // Waitable loads in flight per bundle path.
    void LockAsyncLoadBundle(const std::string& path);
    void UnLockAsyncLoadBundle(const std::string& path);
    bool IsAsyncBundleLock(std::string_view path) const;

    // What the cache holds.
    size_t loadedAssetCount() const { return _loadedAssets.size(); }
    size_t loadedBundleCount() const { return _loadedAssetBundles.size(); }
    std::shared_ptr<BundleWrap> GetCachedBundle(std::string_view path) const;

private:
    // Transparent, so lookups take the reused key buffer as it is. Not declared noexcept on
    // purpose: the standard library then keeps each entry's hash code beside it, and a lookup
    // hashes only the key it looks for instead of every entry it passes in the bucket.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return HashKey(key); }
    };
    template <typename V>
    using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

    template <typename H>
    struct Cached {
        std::shared_ptr<H> handle;
        float lastUse = 0;
        // Assets: the bundle path the configuration gives the asset, or null.
        const std::string* bundlePath = nullptr;
        // Assets: that bundle's cache entry (null when not cached), resolved for the bundle
        // generation below and looked up again once the bundle cache or the configuration
        // has changed since.
        Cached<BundleWrap>* bundleEntry = nullptr;
        uint64_t bundleGeneration = 0;
    };

    static float Now();
    static velde::Task RunBundleRequest(std::shared_ptr<BundleWrapCreateRequest> request, std::string path);
    static velde::Task RunAssetRequest(std::shared_ptr<AssetWrapCreateRequest> request, std::string path,
                                       std::string type);
    static velde::Task LoadDependencies(ResourceManager* mgr, std::shared_ptr<BundleWrap> bundle,
                                        std::vector<std::string> depends);
    velde::Task RunConfigAsync();
    void ApplyConfigBundle(BundleWrap& configBundle);
    // Caches a new bundle handle with the cache's reference.
    void CacheBundle(const std::string& path, const std::shared_ptr<BundleWrap>& handle);
    template <typename H>
    void ReleasePass(Map<Cached<H>>& cache, float now);

    BundleConfigIndex _config;

    Map<Cached<BundleWrap>> _loadedAssetBundles;
    // Moves on whenever a bundle enters or leaves the cache or a configuration is applied.
    uint64_t _bundleGeneration = 1;
    Map<Cached<AssetWrap>> _loadedAssets;
    Map<int32_t> _asyncBundleLoadLock;

    bool _stopRelease = false;
    float _checkInterval = DEFAULT_CHECK_INTERVAL;
    float _maxCacheTime = DEFAULT_MAX_CACHE_TIME;
    float _maxReleaseCount = DEFAULT_MAX_RELEASE_COUNT;
    float _lastCheckTime = 0;

    std::string _keyBuffer;  // reused by cache lookups
};

}  // namespace Framework
