// Content for the scripts: the resource manager and its waitable requests, and the
// reference-counted asset and bundle handles.
#include "framework/resource/resource_lua.h"

#include "framework/base/frame_task_request.h"
#include "framework/base/raw_asset_text_create_request.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/bundle_wrap.h"
#include "framework/resource/res_counter.h"
#include "framework/resource/resource_manager.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "lua/binding.h"

namespace Framework::Resource {

namespace {

using velde::lua::Class;

// Binds the count first and then the two handle classes that name it as their base, which gives
// scripts Retain and Release on both. The count is separate from the shared pointer a script
// holds: keeping a handle in a variable does not raise it. A script that keeps a handle for long
// has to call Retain, and later Release, or the cache's release pass may treat the entry as
// unused.
void BindHandles(velde::lua::State& state) {
    Class<ResCounter>(state, "ResCounter")
        .Method("Retain", &ResCounter::Retain)
        .Method("Release", &ResCounter::Release)
        .Method("ForceRelease", &ResCounter::ForceRelease)
        .Method("GetRetainCount", &ResCounter::GetRetainCount);

    Class<BundleWrap>(state, "BundleWrap")
        .Base<ResCounter>()
        .Method("GetName", &BundleWrap::GetName)
        .Method("GetDependBundles", &BundleWrap::GetDependBundles)
        .Method("LoadAsset", [](const BundleWrap& b, const std::string& name, const std::string& type) {
            return b.LoadAsset(name, type);
        }, {"assetName", "type"});

    // Two script names cover five C++ forms: Instantiate for none, a parent, or a parent with the
    // world space flag, and InstantiateAt for a position and rotation with or without a parent.
    Class<AssetWrap>(state, "AssetWrap")
        .Base<ResCounter>()
        .Method("GetPath", &AssetWrap::GetPath)
        .Method("GetBundle", &AssetWrap::GetBundle)
        .Method("GetStringId", &AssetWrap::GetStringId)
        .Method("GetAssetTypeString", &AssetWrap::GetAssetTypeString)
        .Method("GetAsset", &AssetWrap::GetAsset, {"user"})
        .Property("asset", &AssetWrap::asset)
        .Method("ToBytes", &AssetWrap::ToBytes)
        .Method("ToText", &AssetWrap::ToText)
        // One name per shape: Lua has no overloads.
        .Method("Instantiate", [](AssetWrap& a, velde::Transform* parent, std::optional<bool> worldSpace) {
            // Without a parent the world space flag has no meaning and is dropped.
            if (!parent) return a.Instantiate();
            // Leaving the flag out differs from passing false: an empty optional picks the
            // one-argument form and its own behaviour, while false is handed on as given.
            return worldSpace ? a.Instantiate(parent, *worldSpace) : a.Instantiate(parent);
        }, {"parent", "instantiateInWorldSpace"})
        .Method("InstantiateAt", [](AssetWrap& a, const glm::vec3& position, const glm::quat& rotation,
                                    velde::Transform* parent) {
            // The parent is chosen by overload, so a null one is not passed on to the engine.
            return parent ? a.Instantiate(position, rotation, parent) : a.Instantiate(position, rotation);
        }, {"position", "rotation", "parent"});
}

// Gives the three request classes a common isDone and each its own result. A script polls isDone,
// or waits, and then reads the result. isDone says that the load has ended, not that it worked, so
// the result still has to be checked for null.
void BindRequests(velde::lua::State& state) {
    Class<FrameTaskRequest>(state, "FrameTaskRequest").Property("isDone", &FrameTaskRequest::isDone);
    Class<ResourceManager::AssetWrapCreateRequest>(state, "AssetWrapCreateRequest")
        .Base<FrameTaskRequest>()
        .Property("assetWrap", &ResourceManager::AssetWrapCreateRequest::assetWrap);
    Class<ResourceManager::BundleWrapCreateRequest>(state, "BundleWrapCreateRequest")
        .Base<FrameTaskRequest>()
        .Property("bundleWrap", &ResourceManager::BundleWrapCreateRequest::bundleWrap);
    Class<RawAssetTextCreateRequest>(state, "RawAssetTextCreateRequest")
        .Base<FrameTaskRequest>()
        .Property("outputText", &RawAssetTextCreateRequest::outputText)
        .Property("fileName", &RawAssetTextCreateRequest::fileName);
}

// Binds the manager's loads, cache access, configuration queries and release settings. The DEFAULT
// constants are the starting values of the matching settings, so a script that changed an
// interval, cache time or release count can put the default back. The counts are cast from size_t
// to int64_t to reach Lua as signed integers.
void BindManager(velde::lua::State& state) {
    using RM = ResourceManager;
    // Members that take a string_view are wrapped in lambdas with std::string parameters; those
    // that take a std::string are bound by pointer.
    Class<RM>(state, "ResourceManager")
        .Base<velde::Behaviour>()
        .Constant("DEFAULT_CHECK_INTERVAL", RM::DEFAULT_CHECK_INTERVAL)
        .Constant("DEFAULT_MAX_CACHE_TIME", RM::DEFAULT_MAX_CACHE_TIME)
        .Constant("DEFAULT_MAX_RELEASE_COUNT", RM::DEFAULT_MAX_RELEASE_COUNT)
        .Method("LoadAssetByPath", [](RM& m, const std::string& path, const std::string& type) {
            // The lambda also settles which LoadAssetByPath is meant, since the class has a
            // template of the same name. The asynchronous form below needs this too.
            return m.LoadAssetByPath(path, type);
        }, {"path", "type"})
        .Method("LoadAssetFromAB", [](RM& m, const std::string& path, const std::string& type) {
            return m.LoadAssetFromAB(path, type);
        }, {"path", "type"})
        .Method("LoadAssetBundle", &RM::LoadAssetBundle, {"path"})
        .Method("GetAssetFromCache", [](RM& m, const std::string& path, const std::string& type) {
            // The handle comes back without a reference for the script, which calls Retain if it
            // means to keep it.
            return m.GetAssetFromCache(path, type);
        }, {"path", "type"})
        .Method("AddAssetToCache", [](RM& m, const std::string& path, std::shared_ptr<AssetWrap> handle,
                                      const std::string& type) { return m.AddAssetToCache(path, handle, type); },
                {"path", "handle", "type"})
        .Method("LoadAssetByPathAsync", [](RM& m, const std::string& path, const std::string& type) {
            return m.LoadAssetByPathAsync(path, type);
        }, {"path", "type"})
        .Method("LoadAssetBundleAsync", &RM::LoadAssetBundleAsync, {"path"})
        .Method("LoadAssetBundleByAssetPathAsync", [](RM& m, const std::string& assetPath) {
            return m.LoadAssetBundleByAssetPathAsync(assetPath);
        }, {"assetPath"})
        .Method("LoadRawAssetTextAsync", &RM::LoadRawAssetTextAsync, {"fileName"})
        .Method("GetBundlesInMainBundleDir", [](const RM& m, const std::string& dir) {
            const std::vector<std::string>* list = m.GetBundlesInMainBundleDir(dir);
            // Copies the list, so the script holds no pointer into the configuration, which may be
            // applied again later. A directory that was not read gives an empty optional, which
            // stays distinct from one that was read and has no bundles.
            return list ? std::optional<std::vector<std::string>>(*list) : std::nullopt;
        }, {"mainBundleDir"})
        .Method("CheckBundleNameExist", [](const RM& m, const std::string& name) { return m.CheckBundleNameExist(name); },
                {"bundleName"})
        .Method("GetBundleType", [](const RM& m, const std::string& path) { return m.GetBundleType(path); },
                {"bundlePath"})
        .Method("CheckUnusedAssets", &RM::CheckUnusedAssets)
        .Method("SetStopRelease", &RM::SetStopRelease, {"stop"})
        .Method("SetCheckInterval", &RM::SetCheckInterval, {"seconds"})
        .Method("SetMaxCacheTime", &RM::SetMaxCacheTime, {"seconds"})
        .Method("SetMaxReleaseCount", &RM::SetMaxReleaseCount, {"count"})
        .Method("ForceClearAll", &RM::ForceClearAll)
        .Property("loadedAssetCount", [](const RM& m) { return static_cast<int64_t>(m.loadedAssetCount()); })
        .Property("loadedBundleCount", [](const RM& m) { return static_cast<int64_t>(m.loadedBundleCount()); })
        .Static("GetConfigFileNameOfBundle", [](const std::string& dir) { return RM::GetConfigFileNameOfBundle(dir); },
                {"mainBundleDir"})
        .Static("GetAssetKey", [](const std::string& path, const std::string& type) {
            // Gives the key the asset cache uses: path "UI/Main.txt" with type "Velde.TextAsset"
            // becomes "Velde.TextAsset|ui/main.txt". Only the path is lower-cased, so the type
            // must be spelled exactly.
            return RM::GetAssetKey(path, type);
        }, {"path", "type"});
}

}  // namespace

// Goes from handles to requests to the manager, so each step binds the classes that the next one
// returns.
void RegisterResourceBindings(velde::lua::State& state) {
    BindHandles(state);
    BindRequests(state);
    BindManager(state);
}

}  // namespace Framework::Resource
