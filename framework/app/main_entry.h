#pragma once
// The boot behaviour on the first scene's "MainEntry" object. Once the platform reports the
// end of the permission step it reads the packaged application record, keeps the
// persisted copy in step with the installed version, and builds the application root. It
// also owns the soft restart (ReInitGame).

#include "framework/base/app_info.h"
#include "framework/base/disposable.h"

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <memory>
#include <string>

namespace velde {
class SceneObject;
}

namespace Framework {
class App;
}

class MainEntry : public velde::Behaviour, public Framework::IDisposable {
public:
    MainEntry() = default;
    MainEntry(const MainEntry&) = delete;

    void Awake() override;
    void Start() override;
    void Dispose() override {}

    // Called from outside the framework when the permission step has finished.
    void SDKPerssionFinishCallBack();
    // Starts the record load without waiting for the permission callback.
    void LoadAppInfoJsonBeforeInitAsync();
    void ReInitGame(bool needCheckPreHotUpdate);
    // Builds the application root.
    virtual void InitGame();

    // Values the first scene may store for the boot object.
    float _reInitInterval = 0.066f;
    bool _needCheckPreHotUpdate = true;
    std::string _appInfoJsonName = "app_info.json";
    std::string _hotUpdateInfoJsonName = "hotupdate_info.json";

    const std::shared_ptr<Framework::AppInfo>& appInfo() const { return _appInfo; }
    Framework::App* app() const { return _app.get(); }
    velde::SceneObject* goApp() const { return _goApp.get(); }

private:
    velde::Task LoadAppInfoJson();
    velde::Task ReInit();
    // Brings the persisted record in line with the packaged one (packagedText parsed as
    // packaged), deleting the installed configuration and update record on a version change.
    void ReconcilePersistedRecord(const std::string& packagedText, const Framework::AppInfo& packaged);

    std::shared_ptr<Framework::AppInfo> _appInfo;
    velde::Ref<velde::SceneObject> _goApp;
    velde::Ref<Framework::App> _app;
    bool _awakeFinish = false;
    bool _waitAwakeSDKCall = false;
    bool _loadStarted = false;
};
