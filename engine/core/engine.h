#pragma once
// The engine: owns the scenes, their objects, the frame tasks and the clock, and runs
// the frame loop.
//
// RunFrame(), in order:
//   1. read the clock; advance frame count and Time
//   2. pumps (IO and web completions, socket polling), in the order they were added
//   3. Start of behaviours that became active since
//   4. fixed steps while the fixed-time accumulator allows: FixedUpdate, fixed-step hooks
//      (physics, navigation agents, fixed-step tweens, others),
//      tasks waiting on WaitFixedStep (at most maximumDeltaTime worth of steps per frame)
//   5. Start of behaviours that became active during the fixed steps; before-update hooks
//      (input: the UI event system reads the device)
//   6. Update
//   7. frame tasks (next frame, seconds, predicates, custom waits, async operations)
//   8. after-update hooks (animators, tweens)
//   9. LateUpdate
//  10. after-late-update hooks (late tweens, audio mixing, UI rebuild)
//  11. end of frame: tasks waiting on WaitEndOfFrame, deferred destruction, scene loads
//      and activation
//
// The last engine constructed is the current one (Engine::Current()); destroying it
// makes the previous one current again.

#include "engine/core/time.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velde {

namespace detail {
struct EngineState;
}

class Engine {
public:
    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<RealClock>());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine being run; null when none exists.
    static Engine* Current();

    void RunFrame();
    void RunFrames(int count);
    bool inFrame() const;

    // Work run at the start of each frame. Removal is safe from inside a pump.
    int AddPump(std::function<void()> pump);
    void RemovePump(int id);
    // Work run in each fixed step after FixedUpdate: the physics step first, then the
    // navigation agents (which read where physics left the bodies), then fixed-step tweens,
    // then anything else; within a phase in the order added, whichever module came first.
    enum class FixedStepPhase { Physics, Navigation, Tweens, Other };
    int AddFixedStepHook(std::function<void()> hook, FixedStepPhase phase = FixedStepPhase::Other);
    void RemoveFixedStepHook(int id);
    // Per-frame services that run between the behaviour phases, in the order added.
    enum class FramePhase { BeforeUpdate, AfterUpdate, AfterLateUpdate };
    int AddFrameHook(FramePhase phase, std::function<void()> hook);
    // Removal is safe from inside a hook; ids are unique across every hook list.
    void RemoveFrameHook(int id);

    void Quit() { quit_requested_ = true; }
    bool quitRequested() const { return quit_requested_; }

    // A start that cannot go on (no scripts, no entry function, a failing entry function):
    // the host ends the run with an error. The first reason reported is kept.
    void ReportStartFailure(std::string reason) {
        if (!start_failure_) start_failure_ = std::move(reason);
    }
    const std::optional<std::string>& startFailure() const { return start_failure_; }
    // Forgets a reported failure: a host that starts the app again (a watched project) keeps going.
    void ClearStartFailure() { start_failure_.reset(); }

    // Forwarded to every active and enabled behaviour.
    void SendApplicationFocus(bool focused);
    void SendApplicationPause(bool paused);
    // Also saves the preference store.
    void SendApplicationQuit();

    // Destroys every object of every scene (OnDisable, OnDestroy) and every task. Also
    // done by the destructor.
    void Shutdown();

    Clock& clock() { return *clock_; }

    // Engine internals shared by the core's translation units.
    detail::EngineState& state() { return *state_; }

private:
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<detail::EngineState> state_;
    Engine* previous_ = nullptr;
    bool quit_requested_ = false;
    std::optional<std::string> start_failure_;
};

}  // namespace velde
