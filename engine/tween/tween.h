#pragma once
// A tween: something that changes over a duration, eased, possibly looped, with callbacks.
// Tweeners (tweeners.h) change one value through a getter and a setter; a Sequence
// (sequence.h) plays tweens and callbacks on a timeline of its own. Tweens are updated by the
// TweenManager (tween_manager.h) in the phase they ask for.
//
// Timing: after the delay, the position runs from 0 to duration in each loop. Loops: -1 for
// endless, else the number of runs. Restart loops start again from the start, yoyo loops run
// back on every second run (the ease replayed backwards), incremental loops carry on from
// where the last one ended.
//
// Callbacks, in this order within one update: OnStart (the first time the tween moves, once),
// OnUpdate (after every change), OnStepComplete (at the end of each run), OnComplete (at the
// end of the last run), then OnKill once the tween is killed (automatically after completion
// unless auto-kill is off). Killing, completing or restarting a tween from inside its own
// callbacks is safe.

#include "engine/tween/ease.h"

#include <functional>
#include <memory>

namespace velde::tween {

enum class LoopType : int32_t { Restart = 0, Yoyo = 1, Incremental = 2 };
enum class UpdateType : int32_t { Normal = 0, Late = 1, Fixed = 2, Manual = 3 };

class Sequence;

class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Callback = std::function<void()>;

    explicit Tween(float duration);
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Settings; each returns the tween for chaining.
    Tween& SetEase(Ease ease, float overshoot = kDefaultOvershoot, float period = 0);
    Tween& SetEase(std::function<float(float)> curve);  // a custom curve over 0..1
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetDelay(float seconds);
    // The update phase, and whether game-time scaling is ignored.
    Tween& SetUpdate(UpdateType type, bool ignoreTimeScale = false);
    Tween& SetAutoKill(bool autoKill);
    Tween& OnStart(Callback callback);
    Tween& OnUpdate(Callback callback);
    Tween& OnStepComplete(Callback callback);
    Tween& OnComplete(Callback callback);
    Tween& OnKill(Callback callback);

    // Control.
    void Play() { playing_ = true; }
    void Pause() { playing_ = false; }
    // Ends the tween; with complete, it first jumps to its end (an endless one to the end of
    // the current run) with the callbacks that brings.
    void Kill(bool complete = false);
    // Jumps to the end of the last run (an endless tween: of the current run).
    void Complete();
    // Back to the start (values included), playing; the delay is waited again if asked.
    void Restart(bool includeDelay = true);
    // Jumps to a position (seconds from the start, loops counted, delay not) firing the
    // callbacks on the way forward.
    void Goto(float position, bool andPlay = false);

    // Advances by seconds of the tween's own clock: the manager's way of moving it.
    void Advance(float seconds);

    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return playing_ && !killed_ && !complete_; }
    bool IsComplete() const { return complete_; }
    float Duration() const { return duration_; }
    // All runs; negative for endless tweens.
    float FullDuration() const;
    float Delay() const { return delay_; }
    float Elapsed() const { return position_; }  // within the whole run, delay not counted
    int CompletedLoops() const { return completedLoops_; }
    int Loops() const { return loops_; }
    UpdateType updateType() const { return updateType_; }
    bool ignoreTimeScale() const { return ignoreTimeScale_; }
    bool autoKill() const { return autoKill_; }
    const EaseSettings& ease() const { return ease_; }
    // Set when a sequence owns the tween: the manager then never updates it by itself.
    Sequence* owner() const { return owner_; }

protected:
    // Takes the start values, the first time the tween moves.
    virtual void Startup() {}
    // Shows the state at the eased position of one run: eased is the ease applied (0 at the
    // run's start, 1 at its end), run the number of runs completed before this one.
    virtual void Apply(float eased, int run) = 0;
    // How many whole changes an incremental run adds before this one (0 for other loops).
    int Increments(int run) const { return loopType_ == LoopType::Incremental ? run : 0; }
    // Brings the state back to the tween's start (Restart).
    virtual void Rewind() { Apply(0, 0); }

    float duration_;

private:
    friend class Sequence;
    // Sets the position (clamped to the full duration) and applies it; the core of every move.
    void SetPosition(float position, bool fireCallbacks);
    void ApplyAt(float position);
    void ApplyRun(int run, float t);
    int runsCompletedAt(float position) const;
    void Fire(const Callback& callback);

    EaseSettings ease_;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    float delay_ = 0;
    float delayLeft_ = 0;
    UpdateType updateType_ = UpdateType::Normal;
    bool ignoreTimeScale_ = false;
    bool autoKill_ = true;
    Callback onStart_, onUpdate_, onStepComplete_, onComplete_, onKill_;

    float position_ = 0;
    int completedLoops_ = 0;
    bool started_ = false;
    bool shown_ = false;
    bool complete_ = false;
    bool killed_ = false;
    bool playing_ = true;
    unsigned moves_ = 0;  // counts position changes, so a callback that moved the tween is seen
    Sequence* owner_ = nullptr;
};

using TweenPtr = std::shared_ptr<Tween>;

}  // namespace velde::tween
