/*
 * Supplies the clocks and the static Time readers and setters. The readers look up the current
 * engine state at each call and turn its integer nanoseconds into seconds; without an engine they
 * return fixed defaults and the setters do nothing. The fixed-step flag in that state decides
 * which clock time() and deltaTime() show.
 */
#include "engine/core/time.h"

#include "engine/core/engine_state.h"

#include <algorithm>
#include <cmath>

namespace velde {

using detail::CurrentStateOrNull;
using detail::ToNanos;
using detail::ToSeconds;

// The steady clock is unaffected by changes to the system's wall time, and readings start near
// zero at construction.
RealClock::RealClock() : origin_(std::chrono::steady_clock::now()) {}

double RealClock::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

void ManualClock::Advance(double seconds) {
    // Written as a negated test so that NaN is refused along with zero and negative steps.
    if (!(seconds > 0)) return;
    // Neumaier summation.
    const double sum = seconds_ + seconds;
    // Recovers the low bits that the smaller operand lost in the sum. At 1e16 a step of 1 rounds
    // away, but compensation_ becomes 1; after a second step it is 2 and Now() reads 1e16 + 2.
    // Compiler options that reorder floating-point arithmetic would cancel this to zero.
    if (std::abs(seconds_) >= std::abs(seconds))
        compensation_ += (seconds_ - sum) + seconds;
    else
        compensation_ += (seconds - sum) + seconds_;
    seconds_ = sum;
}

namespace {
const detail::TimeState* CurrentTime() {
    auto* s = CurrentStateOrNull();
    return s ? &s->time : nullptr;
}
}  // namespace

double Time::time() {
    auto* t = CurrentTime();
    if (!t) return 0;
    return ToSeconds(t->in_fixed_step ? t->fixed_time_ns : t->time_ns);
}

double Time::deltaTime() {
    auto* t = CurrentTime();
    if (!t) return 0;
    return ToSeconds(t->in_fixed_step ? t->fixed_step_ns : t->delta_ns);
}

double Time::unscaledTime() {
    auto* t = CurrentTime();
    return t ? ToSeconds(t->unscaled_time_ns) : 0;
}

double Time::unscaledDeltaTime() {
    auto* t = CurrentTime();
    return t ? ToSeconds(t->unscaled_delta_ns) : 0;
}

double Time::realtimeSinceStartup() {
    auto* s = CurrentStateOrNull();
    return s ? ToSeconds(s->RealNowNs()) : 0;
}

int Time::frameCount() {
    auto* t = CurrentTime();
    return t ? t->frame_count : 0;
}

double Time::fixedDeltaTime() {
    auto* t = CurrentTime();
    return t ? ToSeconds(t->fixed_step_ns) : 0.02;
}

void Time::SetFixedDeltaTime(double seconds) {
    // The floor of 100'000 ns (0.1 ms) keeps the step above zero: a request for 0 becomes 0.0001
    // s.
    if (auto* s = CurrentStateOrNull()) s->time.fixed_step_ns = std::max<int64_t>(ToNanos(seconds), 100'000);
}

double Time::fixedTime() {
    auto* t = CurrentTime();
    return t ? ToSeconds(t->fixed_time_ns) : 0;
}

double Time::fixedUnscaledTime() {
    auto* t = CurrentTime();
    return t ? ToSeconds(t->fixed_unscaled_time_ns) : 0;
}

double Time::timeScale() {
    auto* t = CurrentTime();
    return t ? t->time_scale : 1.0;
}

void Time::SetTimeScale(double scale) {
    // NaN and infinities reset the scale to 1, while finite negatives stop time: -2 becomes 0.
    if (auto* s = CurrentStateOrNull()) s->time.time_scale = std::isfinite(scale) ? std::max(0.0, scale) : 1.0;
}

double Time::maximumDeltaTime() {
    auto* t = CurrentTime();
    return t ? ToSeconds(t->max_delta_ns) : 1.0 / 3.0;
}

void Time::SetMaximumDeltaTime(double seconds) {
    // The cap cannot go below 1 ms, so a zero or negative request still lets game time advance.
    if (auto* s = CurrentStateOrNull()) s->time.max_delta_ns = std::max<int64_t>(ToNanos(seconds), 1'000'000);
}

bool Time::inFixedTimeStep() {
    auto* t = CurrentTime();
    return t && t->in_fixed_step;
}

}  // namespace velde
