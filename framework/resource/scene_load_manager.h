#pragma once
// Scene changes on the scripts' request. The manager loads the target scene's bundle and
// holds one reference on it while the scene is current, loads the scene in place of the
// current one (optionally through the empty scene first, so the old scene is gone before
// the new one loads), and reports to the scripts through two methods they may define on
// the manager: "OnProgress"(progress) while loading and "OnSceneLoaded"(param) at the end.
// An error raised in either is logged with its traceback; the change goes on regardless.

#include "engine/core/behaviour.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"

#include <memory>
#include <optional>
#include <string>

namespace Framework {

namespace Resource {
class BundleWrap;
}

class SceneLoadManager : public velde::Behaviour {
public:
    SceneLoadManager() = default;
    SceneLoadManager(const SceneLoadManager&) = delete;

    // Starts a change to the scene at sceneAssetPath; param is handed back with
    // "OnSceneLoaded" (nil to the scripts when none was given).
    void LoadSceneAsync(std::string sceneAssetPath, std::optional<std::string> param);

    void Start() override;
    void OnDestroy() override;

    float progress() const { return _progress; }
    // The bundle of the current scene (this manager holds one reference on it), or null.
    const std::shared_ptr<Resource::BundleWrap>& curSceneBundle() const { return _curSceneBundle; }
    const std::string& emptySceneName() const { return _emptySceneName; }

private:
    // Takes the configuration and starts listening; runs on the first frame, or earlier
    // when a change is asked for before it.
    void Init();
    // Makes the empty scene loadable by its name (from its bundle when the configuration
    // knows it).
    void PrepareEmptyScene();
    void OnSceneLoaded(velde::Scene& scene);
    velde::Task LoadSceneTask(std::string sceneAssetPath);
    void SetProgress(float value);

    std::string _emptyScenePath;
    std::string _emptySceneName;
    bool _emptySceneOpen = true;
    std::string _targetScenePath;
    std::optional<std::string> _param;
    std::shared_ptr<Resource::BundleWrap> _curSceneBundle;
    float _progress = 0;
    std::string _onSceneLoadedFunc = "OnSceneLoaded";
    std::string _onProgressFunc = "OnProgress";

    bool _initialized = false;
    int _sceneListener = -1;
};

}  // namespace Framework
