/*
 * Boots the game, normally once both Awake and the platform's permission callback have happened,
 * in whichever order they come. A coroutine then loads the packaged record, brings the saved copy
 * and the files that depend on it in line, and only afterwards creates the App object. A restart
 * destroys that object and goes through the same creation step, reusing the record held in memory
 * without reading it again.
 */
#include "framework/app/main_entry.h"

#include "framework/app/app.h"
#include "framework/base/const.h"
#include "framework/base/io.h"
#include "framework/base/json_helper.h"
#include "framework/base/path_helper.h"
#include "framework/base/raw_asset_text_create_request.h"
#include "framework/base/util.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <fmt/format.h>

using Framework::App;
using Framework::AppInfo;
using Framework::Util;

namespace {

// The record parsed, or nullopt with the reason (missing, empty or malformed).
std::optional<AppInfo> ParseRecord(const std::string& text, std::string* reason) {
    if (text.empty()) {
        *reason = "empty or missing";
        return std::nullopt;
    }
    try {
        return Framework::JsonHelper::FromJson<AppInfo>(text);
    } catch (const std::exception& e) {
        *reason = e.what();
        return std::nullopt;
    }
}

}  // namespace

// A callback that arrived before Awake left only a flag, and the load starts here. One that
// arrives later finds _awakeFinish set and starts the load itself.
void MainEntry::Awake() {
    _awakeFinish = true;
    if (_waitAwakeSDKCall) LoadAppInfoJsonBeforeInitAsync();
    velde::Log::Info("MainEntry cs awake!");
}

void MainEntry::Start() { velde::Log::Info("MainEntry cs start!"); }

void MainEntry::SDKPerssionFinishCallBack() {
    if (_awakeFinish)
        LoadAppInfoJsonBeforeInitAsync();
    else
        _waitAwakeSDKCall = true;
}

void MainEntry::LoadAppInfoJsonBeforeInitAsync() {
    // One boot per process: a repeated platform callback must not build a second App.
    if (_loadStarted) {
        velde::Log::Warning("MainEntry: the application record is already loading; repeated start ignored");
        return;
    }
    // Set before the task runs and never cleared, so a second call is refused even while the first
    // load is suspended. ReInitGame does not pass through here and still works.
    _loadStarted = true;
    StartTask(LoadAppInfoJson());
}

velde::Task MainEntry::LoadAppInfoJson() {
    auto request = Framework::RawAssetTextCreateRequest::Create(this, _appInfoJsonName);
    co_await request;

    std::string root = Util::GetPersidentAssetsRootPath();
    Util::CreatePersidentPathDir(root);
    Util::CreatePersidentPathDir(fmt::format("{0}/{1}", root, Framework::Const::kAssetBasePath));

    std::string reason;
    if (auto packaged = ParseRecord(request->outputText(), &reason)) {
        _appInfo = std::make_shared<AppInfo>(*packaged);
        ReconcilePersistedRecord(request->outputText(), *packaged);
    } else {
        // Without a packaged record there is no version to compare with: nothing is deleted
        // or rewritten, and the game starts with an empty record.
        velde::Log::Warning("MainEntry: packaged {0} unusable ({1}); starting with an empty record",
                            _appInfoJsonName, reason);
    }
    InitGame();
}

void MainEntry::ReconcilePersistedRecord(const std::string& packagedText, const AppInfo& packaged) {
    std::string persisted = Util::GetPersidentAssetsPathByFile(_appInfoJsonName);
    bool existed = Util::CheckPersidentPathFileExist(persisted);
    if (existed) {
        std::string reason;
        auto previous = ParseRecord(Util::ReadPersidentPathRawText(persisted), &reason);
        // Only the version is compared. With equal versions the saved copy stays as it is, even if
        // other fields differ from the packaged record.
        if (previous && previous->app_version == packaged.app_version) return;
        if (!previous) {
            // A damaged copy says nothing about the installed version: it is replaced, and
            // the installed content is left alone.
            velde::Log::Warning("MainEntry: persisted {0} unusable ({1}); replacing it", _appInfoJsonName, reason);
            Util::SavePersidentPathFile(persisted, packagedText);
            return;
        }
        // The version changed, so the installed configuration and the update record go first and
        // the saved application record last. A run cut short before that last removal still finds
        // the old version at the next start and repeats the deletions.
        Util::RemovePersidentPathFile(Framework::IO::CombinePath(
            Framework::PathHelper::localAssetPath(),
            Framework::Const::cfgBundleName + Framework::Const::kAssetBundleConfigFilePostfix));
        Util::RemovePersidentPathFile(Util::GetPersidentAssetsPathByFile(_hotUpdateInfoJsonName));
        Util::RemovePersidentPathFile(persisted);
    }
    // Reached after a version change and also on a first start, when there was no saved record to
    // compare.
    Util::SavePersidentPathFile(persisted, packagedText);
}

void MainEntry::InitGame() {
    velde::SceneObject* goApp = velde::SceneObject::Create("App");
    velde::DontDestroyOnLoad(goApp);
    _goApp = goApp;
    App* app = goApp->AddComponent<App>();
    _app = app;
    if (!app) return;
    // The flag and the record are handed over before startScript, so both are in place when the
    // App starts its work.
    app->SetNeedCheckPreHotUpdate(_needCheckPreHotUpdate);
    // Null only when the packaged record was unusable. A restart passes on the same shared record
    // as the first start.
    if (!_appInfo) _appInfo = std::make_shared<AppInfo>();
    app->SetAppInfo(_appInfo);
    app->startScript();
}

void MainEntry::ReInitGame(bool needCheckPreHotUpdate) {
    // Kept in the field because InitGame reads it only after both waits in ReInit.
    _needCheckPreHotUpdate = needCheckPreHotUpdate;
    StartTask(ReInit());
}

velde::Task MainEntry::ReInit() {
    // Lets the caller of ReInitGame return before the App is destroyed, since the request may come
    // from code that the App itself runs.
    co_await velde::WaitSeconds(_reInitInterval);
    App* app = _app.get();
    velde::SceneObject* goApp = _goApp.get();
    // A second restart that wakes after the first has reset these references, but before the
    // rebuild, ends here and creates nothing.
    if (!app || !goApp) co_return;
    app->ClearResourceManager();
    app->DeleteDontDestroyGoList();
    velde::Destroy(app);
    velde::Destroy(goApp);
    _app.reset();
    _goApp.reset();
    // Destruction completes at the end of the frame; the old objects are gone after this.
    co_await velde::WaitSeconds(_reInitInterval);
    InitGame();
}
