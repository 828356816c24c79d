/*
 * Assembles the application when App awakens: the managers become components of App's own scene
 * object, and those that other subsystems need are also published in Services. Awake must run
 * first, because the scripts begun by startScript and the manager getters rely on what it creates.
 * A second concern is the list of kept objects, which the add, remove and delete methods share and
 * which also holds the UI root's object. Destroying the App withdraws only the global pointers
 * that still name it.
 */
#include "framework/app/app.h"

#include "framework/app/lua_agent.h"
#include "framework/app/main_entry.h"
#include "framework/audio/audio_manager.h"
#include "framework/scene/animator_manager.h"
#include "framework/http/http_request_manager.h"
#include "framework/network/network_manager.h"
#include "framework/platform/crash_report_manager.h"
#include "framework/network/network_protocol_base.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/resource/scene_load_manager.h"
#include "framework/resource/template_pool_manager.h"
#include "framework/ui/ui_root.h"

#include "engine/content/asset.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <algorithm>

namespace Framework {

void App::Awake() {
    // Set before the first AddComponent, so a manager's creation hook can already call
    // App::Instance().
    s_instance = this;
    velde::SceneObject* self = sceneObject();
    Services& services = Services::Current();
    // Published ahead of the managers for the same reason: their hooks may ask Services for the
    // App.
    services.SetApp(this, this);
    // The managers, in this order: each one's creation hook may use the ones before it, and
    // the resource manager reads the bundle configuration before any other exists. Each is
    // made known to the others as soon as it exists.
    _resourceManager = self->AddComponent<ResourceManager>();
    services.resourceManager = _resourceManager;
    _objectManager = self->AddComponent<ObjectManager>();
    services.objectManager = _objectManager;
    _templatePoolManager = self->AddComponent<TemplatePoolManager>();
    services.templatePoolManager = _templatePoolManager;
    _animatorManager = self->AddComponent<AnimatorManager>();
    services.animatorManager = _animatorManager;
    _networkManager = self->AddComponent<NetworkManager>();
    services.networkManager = _networkManager;
    // Protocol schemas are text assets read through the resource manager.
    NetworkProtocolBase::SetTextAssetLoader([](const std::string& assetPath) -> std::optional<std::string> {
        // The manager is looked up on each call, not captured, so the loader follows whatever
        // Services holds then. No manager and no such asset both give nullopt.
        ResourceManager* resources = Services::Current().resourceManager.get();
        auto asset = resources ? resources->LoadAssetByPath<velde::TextAsset>(assetPath) : nullptr;
        if (!asset) return std::nullopt;
        return asset->ToText();
    });
    _sceneLoadManager = self->AddComponent<SceneLoadManager>();
    services.sceneLoadManager = _sceneLoadManager;
    _audioManager = self->AddComponent<AudioManager>();
    services.audioManager = _audioManager;
    _httpRequestManager = self->AddComponent<HttpRequestManager>();
    services.httpRequestManager = _httpRequestManager;
    _crashReportManager = self->AddComponent<CrashReportManager>();

    // Last, the UI root's kept object.
    velde::SceneObject* goUIRoot = velde::SceneObject::Create("UIRoot");
    // Going through the list means DeleteDontDestroyGoList destroys the UI root as well.
    AddDontDestroyOnLoad(goUIRoot);
    _uiRoot = goUIRoot->AddComponent<UI::UIRoot>();
}

void App::OnDestroy() {
    // A newer App may have awakened before the old one is destroyed. Both checks keep the old one
    // from wiping the newer one's registration.
    if (s_instance == this) s_instance = nullptr;
    if (Services::Current().app() == this) Services::Current().SetApp(nullptr, nullptr);
}

// Because the scripts run during the AddComponent call, _luaAgent is assigned only after their
// first code has returned.
void App::startScript() {
    // Attaching the bridge starts the scripts at once (Main.lua, then Main).
    _luaAgent = sceneObject()->AddComponent<LuaAgent>();
}

// The boot object is found by its name, so renaming it turns this call into a no-op.
void App::ReInitGame(bool needCheckPreHotUpdate) {
    velde::SceneObject* boot = velde::SceneObject::Find("MainEntry");
    if (!boot) return;
    if (auto* entry = boot->GetComponent<MainEntry>()) entry->ReInitGame(needCheckPreHotUpdate);
}

// Null and already listed objects are ignored, so an object is held at most once.
void App::AddDontDestroyOnLoad(velde::SceneObject* obj) {
    if (!obj) return;
    auto same = [obj](const velde::Ref<velde::SceneObject>& kept) { return kept.get() == obj; };
    if (std::any_of(_dontDestroyGoList.begin(), _dontDestroyGoList.end(), same)) return;
    _dontDestroyGoList.emplace_back(obj);
    velde::DontDestroyOnLoad(obj);
}

// Only forgets the object: it is not destroyed, and its kept mark is not undone.
void App::RemoveDontDestroyGoFromList(velde::SceneObject* obj) {
    auto same = [obj](const velde::Ref<velde::SceneObject>& kept) { return kept.get() == obj; };
    _dontDestroyGoList.erase(std::remove_if(_dontDestroyGoList.begin(), _dontDestroyGoList.end(), same),
                             _dontDestroyGoList.end());
}

void App::DeleteDontDestroyGoList() {
    // The list is emptied before anything is destroyed, so a destruction that calls back into
    // these methods cannot change the vector being walked.
    auto list = std::move(_dontDestroyGoList);
    _dontDestroyGoList.clear();
    for (auto& kept : list)
        if (velde::SceneObject* obj = kept.get()) velde::Destroy(obj);
}

void App::SetUIRoot(UI::UIRoot* root) { _uiRoot = root; }

void App::ClearResourceManager() {
    if (_resourceManager) _resourceManager->ForceClearAll();
}

}  // namespace Framework
