#include "framework/resource/scene_load_manager.h"

#include "framework/base/framework_config.h"
#include "framework/base/io.h"
#include "framework/base/script_events.h"
#include "framework/resource/bundle_wrap.h"
#include "framework/resource/resource_manager.h"

#include "engine/content/bundle.h"
#include "engine/content/serialized_scene.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "lua/error.h"

#include <algorithm>

namespace Framework {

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
    ResourceManager* resources = Services::Current().resourceManager.get();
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
        RaiseScriptEvent(this, _onSceneLoadedFunc, *_param);
    else
        RaiseScriptEvent(this, _onSceneLoadedFunc);
}

velde::Task SceneLoadManager::LoadSceneTask(std::string sceneAssetPath) {
    ResourceManager* resources = Services::Current().resourceManager.get();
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
    RaiseScriptEvent(this, _onProgressFunc, value);
}

}  // namespace Framework
