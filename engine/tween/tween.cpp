#include "engine/tween/tween.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace velde::tween {

namespace {

// Frame times are summed in floats: a position this close to the end of a run has reached
// it, so a tween of 1.4 s played in frames of 0.05 s ends on the 28th frame, not the 29th.
constexpr float kEndTolerance = 1e-4f;

}  // namespace

Tween::Tween(float duration) : duration_(std::max(0.0f, duration)) {}

Tween& Tween::SetEase(Ease ease, float overshoot, float period) {
    ease_ = EaseSettings{ease, overshoot, period, {}};
    return *this;
}

Tween& Tween::SetEase(std::function<float(float)> curve) {
    ease_ = EaseSettings{Ease::InternalCustom, kDefaultOvershoot, 0, std::move(curve)};
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    loops_ = loops < 0 ? -1 : std::max(1, loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    delay_ = std::max(0.0f, seconds);
    if (!started_) delayLeft_ = delay_;
    return *this;
}

Tween& Tween::SetUpdate(UpdateType type, bool ignoreTimeScale) {
    updateType_ = type;
    ignoreTimeScale_ = ignoreTimeScale;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    autoKill_ = autoKill;
    return *this;
}

Tween& Tween::OnStart(Callback callback) {
    onStart_ = std::move(callback);
    return *this;
}
Tween& Tween::OnUpdate(Callback callback) {
    onUpdate_ = std::move(callback);
    return *this;
}
Tween& Tween::OnStepComplete(Callback callback) {
    onStepComplete_ = std::move(callback);
    return *this;
}
Tween& Tween::OnComplete(Callback callback) {
    onComplete_ = std::move(callback);
    return *this;
}
Tween& Tween::OnKill(Callback callback) {
    onKill_ = std::move(callback);
    return *this;
}

float Tween::FullDuration() const { return loops_ < 0 ? -1.0f : duration_ * static_cast<float>(loops_); }

void Tween::Fire(const Callback& callback) {
    if (!callback) return;
    // The tween may be dropped by everyone else inside its own callback.
    TweenPtr keep = weak_from_this().lock();
    try {
        callback();
    } catch (const std::exception& e) {
        Log::Error("Tween callback failed: {0}", e.what());
    }
}

void Tween::ApplyRun(int run, float t) {
    const bool backwards = loopType_ == LoopType::Yoyo && run % 2 == 1;
    const float eased = Evaluate(ease_, backwards ? 1 - t : t);
    Apply(eased, run);
}

void Tween::ApplyAt(float position) {
    if (duration_ <= 0) {
        ApplyRun(loops_ < 0 ? 0 : loops_ - 1, 1);
        return;
    }
    int run = static_cast<int>(std::floor(position / duration_));
    if (loops_ > 0) run = std::min(run, loops_ - 1);
    run = std::max(run, 0);
    ApplyRun(run, std::clamp((position - static_cast<float>(run) * duration_) / duration_, 0.0f, 1.0f));
}

int Tween::runsCompletedAt(float position) const {
    int runs = duration_ <= 0 ? (loops_ < 0 ? 1 : loops_) : static_cast<int>(std::floor((position + kEndTolerance) / duration_));
    return loops_ > 0 ? std::min(runs, loops_) : runs;
}

void Tween::SetPosition(float target, bool fireCallbacks) {
    if (killed_) return;
    const float full = FullDuration();
    target = full >= 0 ? std::clamp(target, 0.0f, full) : std::max(target, 0.0f);
    if (duration_ > 0) {
        // Within the tolerance of a run's end: at that end.
        const float runEnd = duration_ * static_cast<float>(runsCompletedAt(target));
        if (runEnd > target) target = runEnd;
    }
    // Nothing moves (a sequence passing over a finished child, a callback asking again).
    if (started_ && shown_ && target == position_ && runsCompletedAt(target) == completedLoops_) return;
    const unsigned move = ++moves_;
    if (!started_ && (target > 0 || duration_ <= 0 || full == 0)) {
        started_ = true;
        Startup();
        if (fireCallbacks) Fire(onStart_);
        if (killed_ || moves_ != move) return;
    }
    // Nothing to show before the first move: the start values are not taken yet.
    if (!started_) return;
    const int runsAfter = runsCompletedAt(target);
    if (fireCallbacks && runsAfter > completedLoops_) {
        // Each run that ends on the way is shown at its end before its callback.
        for (int run = completedLoops_; run < runsAfter; ++run) {
            position_ = duration_ * static_cast<float>(run + 1);
            completedLoops_ = run + 1;
            ApplyRun(run, 1);
            if (killed_ || moves_ != move) return;  // a sequence's callback stopped it
            Fire(onStepComplete_);
            if (killed_ || moves_ != move) return;
        }
    }
    position_ = target;
    completedLoops_ = runsAfter;
    if (full < 0 || target < full) complete_ = false;
    ApplyAt(target);
    shown_ = true;
    if (killed_ || moves_ != move) return;
    if (fireCallbacks) {
        Fire(onUpdate_);
        if (killed_ || moves_ != move) return;
    }
    if (full >= 0 && target >= full && !complete_) {
        complete_ = true;
        if (fireCallbacks) Fire(onComplete_);
        if (killed_ || moves_ != move) return;
        if (autoKill_ && !owner_) Kill();
    }
}

void Tween::Advance(float seconds) {
    if (killed_ || !playing_ || complete_) return;
    if (delayLeft_ > 0) {
        delayLeft_ -= seconds;
        if (delayLeft_ > 0) return;
        seconds = -delayLeft_;
        delayLeft_ = 0;
    }
    const float target = position_ + seconds;
    // Most updates stay inside the run they are in: shown directly, without the run-end and
    // completion checks of a full move.
    const float runStart = duration_ * static_cast<float>(completedLoops_);
    if (started_ && duration_ > 0 && seconds >= 0 && target < runStart + duration_ - kEndTolerance) {
        ++moves_;
        position_ = target;
        shown_ = true;
        ApplyRun(completedLoops_, (target - runStart) / duration_);
        if (onUpdate_) Fire(onUpdate_);
        return;
    }
    SetPosition(target, true);
}

void Tween::Goto(float position, bool andPlay) {
    delayLeft_ = 0;
    SetPosition(position, true);
    playing_ = andPlay;
}

void Tween::Complete() {
    if (killed_ || complete_) return;
    delayLeft_ = 0;
    const float full = FullDuration();
    if (full >= 0) {
        SetPosition(full, true);
        return;
    }
    // An endless tween ends with the run it is in; at the end of a run (its step callback
    // asking), with that run.
    const bool atRunEnd = completedLoops_ > 0 && position_ == duration_ * static_cast<float>(completedLoops_);
    if (!atRunEnd) SetPosition(duration_ * static_cast<float>(completedLoops_ + 1), true);
    if (killed_ || complete_) return;
    complete_ = true;
    const unsigned move = ++moves_;
    Fire(onComplete_);
    if (killed_ || moves_ != move) return;
    if (autoKill_ && !owner_) Kill();
}

void Tween::Kill(bool complete) {
    if (killed_) return;
    if (complete) Complete();
    if (killed_) return;
    killed_ = true;
    ++moves_;
    Fire(onKill_);
}

void Tween::Restart(bool includeDelay) {
    if (killed_) return;
    ++moves_;
    if (started_) Rewind();
    position_ = 0;
    completedLoops_ = 0;
    complete_ = false;
    shown_ = false;
    delayLeft_ = includeDelay ? delay_ : 0;
    playing_ = true;
}

}  // namespace velde::tween
