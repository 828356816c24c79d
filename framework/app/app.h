#pragma once
// The application root: a behaviour on the kept scene object "App" that creates every
// manager in a fixed order, makes them known to the subsystems through the service seam
// (framework/base/services.h), and is how the scripts reach them (App.Instance).

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "framework/base/app_info.h"
#include "framework/base/services.h"

#include <memory>
#include <vector>

namespace velde {
class SceneObject;
}

namespace Framework {

class LuaAgent;
class CrashReportManager;
namespace UI {
class UIRoot;
}

class App : public velde::Behaviour, public AppRoot {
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
    void ReInitGame(bool needCheckPreHotUpdate) override;

    bool GetNeedCheckPreHotUpdate() const override { return _needCheckPreHotUpdate; }
    void SetNeedCheckPreHotUpdate(bool value) { _needCheckPreHotUpdate = value; }

    // Objects kept across scene loads that the App owns: destroyed with the list.
    void AddDontDestroyOnLoad(velde::SceneObject* obj) override;
    void RemoveDontDestroyGoFromList(velde::SceneObject* obj);
    void DeleteDontDestroyGoList();
    const std::vector<velde::Ref<velde::SceneObject>>& dontDestroyGoList() const { return _dontDestroyGoList; }

    // Releases every cached asset and bundle.
    void ClearResourceManager();

    // Managers.
    LuaAgent* luaAgent() const { return _luaAgent; }
    void SetLuaAgent(LuaAgent* agent) { _luaAgent = agent; }
    ResourceManager* resourceManager() const { return _resourceManager; }
    ObjectManager* objectManager() const { return _objectManager; }
    TemplatePoolManager* templatePoolManager() const { return _templatePoolManager; }
    NetworkManager* networkManager() const { return _networkManager; }
    SceneLoadManager* sceneLoadManager() const { return _sceneLoadManager; }
    HttpRequestManager* httpRequestManager() const { return _httpRequestManager; }
    AudioManager* audioManager() const { return _audioManager; }
    CrashReportManager* crashReportManager() const { return _crashReportManager; }
    AnimatorManager* animatorManager() const { return _animatorManager; }
    // The root of every canvas, on the kept "UIRoot" object.
    UI::UIRoot* uiRoot() const { return _uiRoot.get(); }
    void SetUIRoot(UI::UIRoot* root);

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
    SceneLoadManager* _sceneLoadManager = nullptr;
    HttpRequestManager* _httpRequestManager = nullptr;
    AudioManager* _audioManager = nullptr;
    CrashReportManager* _crashReportManager = nullptr;
    AnimatorManager* _animatorManager = nullptr;
    // On its own kept object, which may go before the App does.
    velde::Ref<UI::UIRoot> _uiRoot;
    std::shared_ptr<AppInfo> _appInfo;
    bool _needCheckPreHotUpdate = true;
    std::vector<velde::Ref<velde::SceneObject>> _dontDestroyGoList;
};

}  // namespace Framework
