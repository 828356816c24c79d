#pragma once
// Clocks and game time.
//
// The engine reads its clock once per frame. The host runs on RealClock; tests use
// ManualClock and step exact seconds, so a long idle stretch costs no waiting. Time is
// kept in integer nanoseconds inside the engine, so fixed steps never drift.

#include <chrono>
#include <cstdint>

namespace velde {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin; never goes backwards.
    virtual double Now() = 0;
};

class RealClock : public Clock {
public:
    RealClock();
    double Now() override;

private:
    std::chrono::steady_clock::time_point origin_;
};

// Steps are summed with compensation, so 3000 steps of 1/30 s read as 100 s, not a
// hair less.
class ManualClock : public Clock {
public:
    double Now() override { return seconds_ + compensation_; }
    // Moves the clock forward (negative steps are ignored).
    void Advance(double seconds);

private:
    double seconds_ = 0;
    double compensation_ = 0;
};

// Static reads of the current engine's time (zeros when no engine exists). Inside a fixed
// step, time() and deltaTime() read the fixed-step clock, as fixed-step code expects.
class Time {
public:
    static double time();               // game time of this frame (scaled)
    static double deltaTime();          // game time since the last frame (scaled, capped)
    static double unscaledTime();
    static double unscaledDeltaTime();
    static double realtimeSinceStartup();  // read from the clock at the call
    static int frameCount();            // 1 during the first frame
    static double fixedDeltaTime();     // 0.02 unless changed
    static void SetFixedDeltaTime(double seconds);
    static double fixedTime();
    static double fixedUnscaledTime();
    static double timeScale();
    static void SetTimeScale(double scale);  // negative values clamp to 0
    // Largest game-time step of one frame; bounds the fixed steps run in one frame.
    static double maximumDeltaTime();
    static void SetMaximumDeltaTime(double seconds);
    static bool inFixedTimeStep();
};

}  // namespace velde
