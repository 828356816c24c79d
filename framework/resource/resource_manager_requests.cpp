// Waitable loads: frame tasks on the manager that poll the engine's asynchronous opens.
#include "framework/base/io.h"
#include "framework/base/util.h"
#include "framework/resource/asset_bundle_io_handler.h"
#include "engine/content/bundle_requests.h"
#include "framework/resource/resource_manager.h"

#include "engine/core/log.h"

namespace Framework {

std::shared_ptr<ResourceManager::BundleWrapCreateRequest> ResourceManager::LoadAssetBundleAsync(
    const std::string& path) {
    auto request = std::make_shared<BundleWrapCreateRequest>();
    request->_mgr = this;
    StartTask(RunBundleRequest(request, path));
    return request;
}

std::shared_ptr<ResourceManager::BundleWrapCreateRequest> ResourceManager::LoadAssetBundleByAssetPathAsync(
    std::string_view assetPath) {
    const std::string* bundlePath = assetPath.empty() ? nullptr : _config.FindBundleOfAsset(ToLowerAscii(assetPath));
    if (!bundlePath) {
        auto done = std::make_shared<BundleWrapCreateRequest>();
        done->_mgr = this;
        done->SetIsDone(true);
        return done;
    }
    return LoadAssetBundleAsync(*bundlePath);
}

std::shared_ptr<ResourceManager::AssetWrapCreateRequest> ResourceManager::LoadAssetByPathAsync(
    std::string_view path, std::string_view type) {
    auto request = std::make_shared<AssetWrapCreateRequest>();
    request->_mgr = this;
    StartTask(RunAssetRequest(request, ToLowerAscii(path), std::string(type)));
    return request;
}

std::shared_ptr<ResourceManager::RawAssetTextCreateRequest> ResourceManager::LoadRawAssetTextAsync(
    const std::string& fileName) {
    return RawAssetTextCreateRequest::Create(this, fileName);
}

velde::Task ResourceManager::RunBundleRequest(std::shared_ptr<BundleWrapCreateRequest> request, std::string path) {
    ResourceManager* mgr = request->_mgr;
    // One waitable load per bundle at a time: a second one takes the first one's handle.
    while (mgr->IsAsyncBundleLock(path)) co_await velde::NextFrame();
    if (auto cached = mgr->GetCachedBundle(path); cached && cached->GetRetainCount() > 0) {
        request->_bundleWrap = cached;
        mgr->_loadedAssetBundles.find(path)->second.lastUse = Now();
        request->SetIsDone(true);
        co_return;
    }
    mgr->LockAsyncLoadBundle(path);
    auto open = Resource::AssetBundleIOHandler::LoadAssetBundleAsync(Util::GetRealAssetsPathByFile(path));
    co_await open;
    std::unique_ptr<velde::Bundle> bundle = open->TakeAssetBundle();
    if (!bundle) {
        velde::Log::Error("AssetBundle LoadFromFileAsync Failed:{0}", path);
        request->SetIsDone(true);
        mgr->UnLockAsyncLoadBundle(path);
        co_return;
    }
    // A synchronous load may have cached the same bundle meanwhile, dependencies included:
    // that handle wins and the second copy is dropped.
    if (auto cached = mgr->GetCachedBundle(path); cached && cached->GetRetainCount() > 0) {
        bundle->Unload(true);
        request->_bundleWrap = cached;
    } else {
        auto handle = std::make_shared<BundleWrap>(std::move(bundle), path);
        request->_bundleWrap = handle;
        mgr->CacheBundle(path, handle);
        const auto* depends = mgr->_config.FindDependencies(path);
        if (depends && !depends->empty()) {
            velde::Task dependencies = LoadDependencies(mgr, handle, *depends);
            co_await dependencies;
        }
    }
    mgr->UnLockAsyncLoadBundle(path);
    request->SetIsDone(true);
}

velde::Task ResourceManager::LoadDependencies(ResourceManager* mgr, std::shared_ptr<BundleWrap> bundle,
                                              std::vector<std::string> depends) {
    // All at once, so that their file reads overlap.
    std::vector<std::shared_ptr<BundleWrapCreateRequest>> requests;
    requests.reserve(depends.size());
    for (const std::string& dependency : depends) requests.push_back(mgr->LoadAssetBundleAsync(dependency));
    for (auto& request : requests) co_await request;
    // Cleared out meanwhile (ForceClearAll): a dead handle never gives references back, so it
    // takes none.
    if (bundle->GetRetainCount() <= 0) co_return;
    for (auto& request : requests)
        if (request->bundleWrap()) bundle->AddDepend(request->bundleWrap());
}

velde::Task ResourceManager::RunAssetRequest(std::shared_ptr<AssetWrapCreateRequest> request, std::string path,
                                             std::string type) {
    ResourceManager* mgr = request->_mgr;
    request->_assetWrap = mgr->GetAssetFromCache(path, type);
    const std::string* bundlePath = mgr->_config.FindBundleOfAsset(path);
    if (!request->_assetWrap && bundlePath) {
        auto bundleRequest = mgr->LoadAssetBundleAsync(*bundlePath);
        co_await bundleRequest;
        if (auto bundle = bundleRequest->bundleWrap()) {
            auto load = bundle->LoadAssetAsync(path, type);
            co_await load;
            if (velde::Object* asset = load->asset()) {
                auto handle = std::make_shared<AssetWrap>(asset, bundle, path, type);
                // Another load may have cached the same key meanwhile; this handle is still the
                // result, outside the cache, until its user binds it.
                mgr->AddAssetToCache(path, handle, type);
                request->_assetWrap = handle;
            }
        }
    }
    request->SetIsDone(true);
}

}  // namespace Framework
