#include "framework/core/app.h"

#include "framework/core/lua_agent.h"
#include "framework/core/main_entry.h"
#include "framework/http/http_request_manager.h"
#include "framework/network/network_manager.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/resource/scene_load_manager.h"
#include "framework/resource/template_pool_manager.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <algorithm>

namespace Framework {

void App::Awake() {
    s_instance = this;
    velde::SceneObject* self = sceneObject();
    // The managers, in this order: each one's creation hook may use the ones before it, and
    // the resource manager reads the bundle configuration before any other exists.
    _resourceManager = self->AddComponent<ResourceManager>();
    _objectManager = self->AddComponent<ObjectManager>();
    _templatePoolManager = self->AddComponent<TemplatePoolManager>();
    // _animatorManager = self->AddComponent<AnimatorManager>();          animation control
    _networkManager = self->AddComponent<NetworkManager>();
    _sceneLoadManager = self->AddComponent<SceneLoadManager>();
    // _audioManager = self->AddComponent<AudioManager>();                music and sounds
    _httpRequestManager = self->AddComponent<HttpRequestManager>();
    // _crashReportManager = self->AddComponent<CrashReportManager>();    crash reporting

    // Last, the UI root on its own kept object.
    velde::SceneObject* goUIRoot = velde::SceneObject::Create("UIRoot");
    AddDontDestroyOnLoad(goUIRoot);
    // _uiRoot = goUIRoot->AddComponent<UI::UIRoot>();
}

void App::OnDestroy() {
    if (s_instance == this) s_instance = nullptr;
}

void App::startScript() {
    // Attaching the bridge starts the scripts at once (Main.lua, then Main).
    _luaAgent = sceneObject()->AddComponent<LuaAgent>();
}

void App::ReInitGame(bool needCheckPreHotUpdate) {
    velde::SceneObject* boot = velde::SceneObject::Find("MainEntry");
    if (!boot) return;
    if (auto* entry = boot->GetComponent<MainEntry>()) entry->ReInitGame(needCheckPreHotUpdate);
}

void App::AddDontDestroyOnLoad(velde::SceneObject* obj) {
    if (!obj) return;
    auto same = [obj](const velde::Ref<velde::SceneObject>& kept) { return kept.get() == obj; };
    if (std::any_of(_dontDestroyGoList.begin(), _dontDestroyGoList.end(), same)) return;
    _dontDestroyGoList.emplace_back(obj);
    velde::DontDestroyOnLoad(obj);
}

void App::RemoveDontDestroyGoFromList(velde::SceneObject* obj) {
    auto same = [obj](const velde::Ref<velde::SceneObject>& kept) { return kept.get() == obj; };
    _dontDestroyGoList.erase(std::remove_if(_dontDestroyGoList.begin(), _dontDestroyGoList.end(), same),
                             _dontDestroyGoList.end());
}

void App::DeleteDontDestroyGoList() {
    auto list = std::move(_dontDestroyGoList);
    _dontDestroyGoList.clear();
    for (auto& kept : list)
        if (velde::SceneObject* obj = kept.get()) velde::Destroy(obj);
}

void App::ClearResourceManager() {
    if (_resourceManager) _resourceManager->ForceClearAll();
}

}  // namespace Framework
