/*
 * Turns template paths into scene objects. The direct call and the request both get the template's
 * handle from the resource manager and pass it to CreateFrom, which takes a pooled or a plain
 * copy. A request is finished before it is returned when the template is cached or there is no
 * resource manager; otherwise the LoadAndCreate task finishes it. Between Awake and OnDestroy the
 * class also supplies the engine's resolver for assets named in serialized content.
 */
#include "framework/resource/object_manager.h"

#include "framework/base/services.h"
#include "framework/resource/object_create_request.h"
#include "framework/resource/reference_collector.h"
#include "framework/resource/resource_manager.h"
#include "framework/resource/template_pool_manager.h"

#include "engine/content/serialized_template.h"
#include "engine/content/serialized_value.h"
#include "engine/core/scene_object.h"

namespace Framework {
namespace {

constexpr std::string_view kTemplateType = velde::AssetTypeOf<velde::SceneObject>::value;

ResourceManager* Resources() {
    return Services::Current().resourceManager.get();
}

// With isCache and no pool manager the result is null even for a loaded template; there is no fall
// back to a plain copy.
velde::SceneObject* CreateFrom(const std::shared_ptr<Resource::AssetWrap>& handle, bool isCache) {
    if (!handle) return nullptr;
    if (isCache) {
        TemplatePoolManager* pool = Services::Current().templatePoolManager.get();
        return pool ? pool->Spawn(handle) : nullptr;
    }
    return handle->Instantiate();
}

}  // namespace

void ObjectManager::Awake() {
    ReferenceCollector::Register();
    velde::SetSerializedAssetResolver([](std::string_view path, std::string_view type) -> velde::Object* {
        // Looked up on each call instead of captured, so the resolver yields null while no
        // resource manager exists.
        ResourceManager* resources = Resources();
        auto handle = resources ? resources->LoadAssetByPath(path, type) : nullptr;
        return handle ? handle->asset() : nullptr;
    });
    _ownsResolver = true;
}

void ObjectManager::OnDestroy() {
    // An instance whose Awake never ran leaves a resolver set by another one in place.
    if (_ownsResolver) velde::SetSerializedAssetResolver({});
}

velde::SceneObject* ObjectManager::CreateObjectByPath(std::string_view assetPath, bool isCache) {
    ResourceManager* resources = Resources();
    if (!resources) return nullptr;
    return CreateFrom(resources->LoadAssetByPath(assetPath, kTemplateType), isCache);
}

std::shared_ptr<ObjectCreateRequest> ObjectManager::CreateObjectByPathAsync(std::string assetPath, bool isCache) {
    auto request = std::make_shared<ObjectCreateRequest>();
    request->_mgr = this;
    request->_assetPath = std::move(assetPath);
    ResourceManager* resources = Resources();
    if (!resources) {
        request->SetIsDone(true);
        return request;
    }
    // A cached template needs no task, so the caller may get a request that is already done.
    if (auto cached = resources->GetAssetFromCache(request->_assetPath, kTemplateType)) {
        request->_sceneObject = CreateFrom(cached, isCache);
        request->SetIsDone(true);
        return request;
    }
    StartTask(LoadAndCreate(request, isCache));
    return request;
}

// Static, with the request taken by value: the coroutine keeps the request alive even if the
// caller drops it before the load ends.
velde::Task ObjectManager::LoadAndCreate(std::shared_ptr<ObjectCreateRequest> request, bool isCache) {
    ResourceManager* resources = Resources();
    if (resources) {
        auto load = resources->LoadAssetByPathAsync(request->_assetPath, kTemplateType);
        co_await load;
        request->_sceneObject = CreateFrom(load->assetWrap(), isCache);
    }
    // Set outside the branch, so waiters also go on after a failed load or without a resource
    // manager; they then find a null object.
    request->SetIsDone(true);
}

void ObjectManager::DestroyObject(velde::SceneObject* obj) {
    if (TemplatePoolManager* pool = Services::Current().templatePoolManager.get()) pool->DespawnSceneObject(obj);
}

}  // namespace Framework
