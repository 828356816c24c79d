#include "framework/resource/scene_load_manager.h"

#include "framework/core/app.h"
#include "framework/core/framework_config.h"
#include "framework/core/io.h"
#include "framework/core/lua_agent.h"
#include "framework/resource/bundle_wrap.h"
#include "framework/resource/resource_manager.h"

#include "engine/content/bundle.h"
#include "engine/content/serialized_scene.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "lua/error.h"

#include <algorithm>

namespace Framework {

namespace {

// The script methods are raised from engine notifications and from the load task: an error
// in one is the script's, so it is logged with its traceback and the change goes on.
template <typename... Args>
void CallScript(SceneLoadManager* manager, const std::string& name, const Args&... args) {
    try {
        LuaAgent::CallObjectFunction(manager, name, args...);
    } catch (const velde::lua::Error& e) {
        velde::Log::Error("SceneLoadManager.{0}: {1}", name, e.what());
    }
}

}  // namespace

void SceneLoadManager::Init() {
    if (_initialized) return;
    _initialized = true;
    _emptySceneOpen = FrameworkConfig::EmptySceneOpen;
    _emptyScenePath = FrameworkConfig::EmptyScenePath;
    _emptySceneName = velde::SceneNameFromPath(_emptyScenePath);
    _sceneListener = velde::SceneManager::AddSceneLoadedListener(
        [this](velde::Scene& scene, velde::LoadSceneMode) { OnSceneLoaded(scene); });
}

void SceneLoadManager::Start() { Init(); }

void SceneLoadManager::OnDestroy() {
    if (_sceneListener >= 0) velde::SceneManager::RemoveSceneLoadedListener(_sceneListener);
    _sceneListener = -1;
    if (_curSceneBundle) _curSceneBundle->Release();
    _curSceneBundle.reset();
}

void SceneLoadManager::LoadSceneAsync(std::string sceneAssetPath, std::optional<std::string> param) {
    // Scripts start inside the App's creation, before the first frame of this manager.
    Init();
    _targetScenePath = std::move(sceneAssetPath);
    _param = std::move(param);
    SetProgress(0);
    if (_emptySceneOpen) {
        PrepareEmptyScene();
        velde::SceneManager::LoadScene(_emptySceneName);
        return;
    }
    StartTask(LoadSceneTask(_targetScenePath));
}

void SceneLoadManager::PrepareEmptyScene() {
    // The empty scene ships in a bundle like any other scene and is made loadable from there
    // (the cache keeps that bundle; it is tiny). Content without it still changes scenes:
    // a scene with no objects is all the empty scene is.
    App* app = App::Instance();
    ResourceManager* resources = app ? app->resourceManager() : nullptr;
    const std::string* bundlePath =
        resources ? resources->config().FindBundleOfAsset(ToLowerAscii(_emptyScenePath)) : nullptr;
    if (bundlePath) {
        auto handle = resources->LoadAssetBundle(*bundlePath);
        if (velde::Bundle* b = handle ? handle->bundle() : nullptr) velde::RegisterBundleScenes(*b);
    }
    if (!velde::SceneManager::HasScene(_emptySceneName))
        velde::SceneManager::RegisterScene(_emptySceneName, [](velde::Scene&) {});
}

void SceneLoadManager::OnSceneLoaded(velde::Scene& scene) {
    if (scene.name() == _emptySceneName) {
        StartTask(LoadSceneTask(_targetScenePath));
        return;
    }
    // Without a param the script method gets nil (nothing is passed).
    if (_param)
        CallScript(this, _onSceneLoadedFunc, *_param);
    else
        CallScript(this, _onSceneLoadedFunc);
}

velde::Task SceneLoadManager::LoadSceneTask(std::string sceneAssetPath) {
    App* app = App::Instance();
    ResourceManager* resources = app ? app->resourceManager() : nullptr;
    std::shared_ptr<Resource::BundleWrap> bundle;
    if (resources) {
        auto request = resources->LoadAssetBundleByAssetPathAsync(sceneAssetPath);
        co_await request;
        bundle = request->bundleWrap();
    }
    if (_curSceneBundle) _curSceneBundle->Release();
    _curSceneBundle.reset();
    if (bundle) {
        _curSceneBundle = bundle;
        _curSceneBundle->Retain();
        if (velde::Bundle* b = bundle->bundle()) velde::RegisterBundleScenes(*b);
    }

    // A scene neither the content nor the engine knows never loads, and the scripts would
    // wait for it in silence: say which path it was. The progress still runs its course.
    const std::string sceneName = velde::SceneNameFromPath(sceneAssetPath);
    std::shared_ptr<velde::AsyncOperation> operation;
    if (velde::SceneManager::HasScene(sceneName))
        operation = velde::SceneManager::LoadSceneAsync(sceneName);
    else
        velde::Log::Error("SceneLoadManager: the scene '{0}' cannot be loaded, no bundle or registered scene holds it",
                          sceneAssetPath);
    if (operation) operation->allowSceneActivation = false;
    while (_progress < 0.95f) {
        SetProgress(std::min(0.95f, _progress + velde::Random::Range(0.02f, 0.04f)));
        co_await velde::NextFrame();
    }
    SetProgress(0.98f);
    if (operation) operation->allowSceneActivation = true;
}

void SceneLoadManager::SetProgress(float value) {
    _progress = value;
    App* app = App::Instance();
    if (app && app->luaAgent()) CallScript(this, _onProgressFunc, value);
}

}  // namespace Framework
