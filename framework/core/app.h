#pragma once
// The application root: a behaviour on the kept scene object "App" that creates every
// manager in a fixed order and is the one place scripts and managers find each other
// (App::Instance()).

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "framework/core/app_info.h"

#include <memory>
#include <vector>

namespace velde {
class SceneObject;
}

namespace Framework {

class ResourceManager;
class ObjectManager;
class TemplatePoolManager;
class AnimatorManager;
class NetworkManager;
class SceneLoadManager;
class AudioManager;
class HttpRequestManager;
class CrashReportManager;
class LuaAgent;
namespace UI {
class UIRoot;
}

class App : public velde::Behaviour {
public:
    App() = default;
    App(const App&) = delete;

    // The most recently created App, or null.
    static App* Instance() { return s_instance; }
    static void SetInstance(App* app) { s_instance = app; }

    void Awake() override;
    void OnDestroy() override;

    // Starts the scripts (the script bridge is attached to the "App" object).
    void startScript();
    // Asks the boot object to rebuild the application; nothing without one.
    void ReInitGame(bool needCheckPreHotUpdate);

    bool GetNeedCheckPreHotUpdate() const { return _needCheckPreHotUpdate; }
    void SetNeedCheckPreHotUpdate(bool value) { _needCheckPreHotUpdate = value; }

    // Objects kept across scene loads that the App owns: destroyed with the list.
    void AddDontDestroyOnLoad(velde::SceneObject* obj);
    void RemoveDontDestroyGoFromList(velde::SceneObject* obj);
    void DeleteDontDestroyGoList();
    const std::vector<velde::Ref<velde::SceneObject>>& dontDestroyGoList() const { return _dontDestroyGoList; }

    // Releases every cached asset and bundle.
    void ClearResourceManager();

    // Managers.
    LuaAgent* luaAgent() const { return _luaAgent; }
    void SetLuaAgent(LuaAgent* agent) { _luaAgent = agent; }
    ResourceManager* resourceManager() const { return _resourceManager; }
    void SetResourceManager(ResourceManager* manager) { _resourceManager = manager; }
    ObjectManager* objectManager() const { return _objectManager; }
    void SetObjectManager(ObjectManager* manager) { _objectManager = manager; }
    TemplatePoolManager* templatePoolManager() const { return _templatePoolManager; }
    void SetTemplatePoolManager(TemplatePoolManager* manager) { _templatePoolManager = manager; }
    NetworkManager* networkManager() const { return _networkManager; }
    void SetNetworkManager(NetworkManager* manager) { _networkManager = manager; }
    AnimatorManager* animatorManager() const { return _animatorManager; }
    void SetAnimatorManager(AnimatorManager* manager) { _animatorManager = manager; }
    SceneLoadManager* sceneLoadManager() const { return _sceneLoadManager; }
    void SetSceneLoadManager(SceneLoadManager* manager) { _sceneLoadManager = manager; }
    AudioManager* audioManager() const { return _audioManager; }
    void SetAudioManager(AudioManager* manager) { _audioManager = manager; }
    HttpRequestManager* httpRequestManager() const { return _httpRequestManager; }
    void SetHttpRequestManager(HttpRequestManager* manager) { _httpRequestManager = manager; }
    CrashReportManager* crashReportManager() const { return _crashReportManager; }
    void SetCrashReportManager(CrashReportManager* manager) { _crashReportManager = manager; }
    UI::UIRoot* uiRoot() const { return _uiRoot; }
    void SetUIRoot(UI::UIRoot* root) { _uiRoot = root; }

    const std::shared_ptr<AppInfo>& appInfo() const { return _appInfo; }
    void SetAppInfo(std::shared_ptr<AppInfo> info) { _appInfo = std::move(info); }

private:
    inline static App* s_instance = nullptr;

    // Every manager lives on the "App" object, so these die with it.
    LuaAgent* _luaAgent = nullptr;
    ResourceManager* _resourceManager = nullptr;
    ObjectManager* _objectManager = nullptr;
    TemplatePoolManager* _templatePoolManager = nullptr;
    NetworkManager* _networkManager = nullptr;
    AnimatorManager* _animatorManager = nullptr;
    SceneLoadManager* _sceneLoadManager = nullptr;
    AudioManager* _audioManager = nullptr;
    HttpRequestManager* _httpRequestManager = nullptr;
    CrashReportManager* _crashReportManager = nullptr;
    std::shared_ptr<AppInfo> _appInfo;
    bool _needCheckPreHotUpdate = true;
    std::vector<velde::Ref<velde::SceneObject>> _dontDestroyGoList;
    UI::UIRoot* _uiRoot = nullptr;
};

}  // namespace Framework
