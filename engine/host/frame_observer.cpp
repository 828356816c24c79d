/*
 * Picks the clock for a run and calls its observers in list order around each frame. The count of
 * successful Begin calls limits which observers the later calls reach.
 */
#include "engine/host/frame_observer.h"

#include "engine/core/time.h"

namespace velde {

HostFrames::HostFrames(const std::vector<std::shared_ptr<FrameObserver>>& observers, double fps) :
    step_(fps > 0 ? 1.0 / fps : 1.0 / 60.0) {
    for (const auto& o : observers)
        if (o) observers_.push_back(o);
}

std::unique_ptr<Clock> HostFrames::MakeClock() {
    for (const auto& o : observers_)
        if (o->wantsSteppedClock()) {
            auto clock = std::make_unique<ManualClock>();
            // Not owned: the caller holds the clock and must keep it alive while Before is called.
            stepped_ = clock.get();
            return clock;
        }
    return std::make_unique<RealClock>();
}

bool HostFrames::Begin(Engine& engine, const HostOptions& options) {
    // If the second of three fails, begun_ stays 1 and End reaches the first alone.
    for (; begun_ < observers_.size(); ++begun_)
        if (!observers_[begun_]->Begin(engine, options)) return false;
    return true;
}

void HostFrames::Before(Engine& engine) {
    ++frame_;
    if (stepped_) stepped_->Advance(step_);
    for (size_t i = 0; i < begun_; ++i) observers_[i]->BeforeFrame(engine, frame_);
}

bool HostFrames::After(Engine& engine) {
    bool ok = true;
    // The call stands left of && so an earlier failure does not skip later observers.
    for (size_t i = 0; i < begun_; ++i) ok = observers_[i]->AfterFrame(engine, frame_) && ok;
    return ok;
}

bool HostFrames::End(Engine& engine) {
    bool ok = true;
    for (size_t i = 0; i < begun_; ++i) ok = observers_[i]->End(engine, frame_) && ok;
    return ok;
}

}  // namespace velde
