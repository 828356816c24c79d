#pragma once
// The owner of an update run inside the game: a behaviour that creates a HotUpdateManager,
// registers its handlers on the event hub, calls StartUpdate, polls DoUpdate every frame and
// disposes the manager after the completion event, as the manager expects of its owner.
//
// What the run publishes reaches the scripts as script events of this behaviour, one frame at a
// time and never from inside the manager's own callbacks, so a script may re-initialise the game
// from its completion handler:
//   OnHotUpdateStart(runner)
//   OnHotUpdateProgress(runner, progress, taskComplete, taskCount, stage)
//   OnHotUpdateCompleted(runner, succ, status)
// Like every native object's script events, these reach the scripts while they hold the runner
// (keep what Run() returns). The runner adds nothing to the run itself: stages, downloads and endings are the manager's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "framework/hotupdate/hot_update_stage.h"

namespace Framework::HotUpdate {

class HotUpdateManager;

class HotUpdateRunner : public velde::Behaviour {
public:
    static constexpr const char* kObjectName = "HotUpdateRunner";

    HotUpdateRunner();
    ~HotUpdateRunner() override;

    // The runner on its own scene object (kept across scene loads), created on first use; it
    // starts a run unless one is in progress.
    static HotUpdateRunner* Run();

    // Starts a run with a new manager; false (and a warning) while one is in progress.
    bool StartUpdate();
    bool isRunning() const { return _manager != nullptr; }
    HotUpdateStage stage() const { return _stage; }
    // The status of the last completion, or -1 before the first one.
    int32_t status() const { return _status; }
    bool succeeded() const { return _succ; }
    float progress() const { return _progress; }

    void Update() override;
    void OnDestroy() override;

    // Names of the script events raised on this behaviour.
    std::string onStartFunc = "OnHotUpdateStart";
    std::string onProgressFunc = "OnHotUpdateProgress";
    std::string onCompletedFunc = "OnHotUpdateCompleted";

private:
    void DisposeManager();
    void Deliver();

    std::unique_ptr<HotUpdateManager> _manager;
    bool _completed = false;
    HotUpdateStage _stage = HotUpdateStage::NOT_STARTED;
    int32_t _status = -1;
    bool _succ = false;
    float _progress = 0;
    // Script events waiting for the next frame.
    std::vector<std::function<void()>> _pending;
};

}  // namespace Framework::HotUpdate
