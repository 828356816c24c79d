#pragma once
// Something that watches the host's frames: the screenshot writer, the window. The host calls
// it around every frame; a failure ends the run with exit code 1 (after the observer's own
// error line), still quitting in order.

#include <memory>
#include <string>
#include <vector>

namespace velde {

class Clock;
class Engine;
class ManualClock;
struct HostOptions;

class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    // After the boot, before the first frame.
    virtual bool Begin(Engine& /*engine*/, const HostOptions& /*options*/) { return true; }
    // Before frame `frame` (1 for the first): input, a close request (Engine::Quit).
    virtual void BeforeFrame(Engine& /*engine*/, int /*frame*/) {}
    // After frame `frame` is complete.
    virtual bool AfterFrame(Engine& /*engine*/, int /*frame*/) { return true; }
    // When the loop is over (before the application quit), after `frames` frames.
    virtual bool End(Engine& /*engine*/, int /*frames*/) { return true; }
    // Pictures that must repeat byte for byte need time that repeats: when any observer asks,
    // the engine's clock advances exactly 1/fps (1/60 at --fps 0) per frame instead of reading
    // the real time; the frames are still paced by --fps.
    virtual bool wantsSteppedClock() const { return false; }
};

// The host's side: the observers of one run, the clock they need, the frame count.
class HostFrames {
public:
    HostFrames(const std::vector<std::shared_ptr<FrameObserver>>& observers, double fps);
    std::unique_ptr<Clock> MakeClock();
    bool Begin(Engine& engine, const HostOptions& options);
    void Before(Engine& engine);
    bool After(Engine& engine);
    // Only for observers whose Begin succeeded.
    bool End(Engine& engine);

private:
    std::vector<std::shared_ptr<FrameObserver>> observers_;
    size_t begun_ = 0;
    int frame_ = 0;
    double step_;
    ManualClock* stepped_ = nullptr;
};

// "FRAME:FILE" requests (FRAME from 1). One that cannot be read fails the run before the
// first frame, with an error line.
std::shared_ptr<FrameObserver> MakeScreenshotObserver(const std::vector<std::string>& requests);
// An SDL2 window showing every frame; the mouse is touch 0; closing it quits.
std::shared_ptr<FrameObserver> MakeWindowObserver();

// Registers the render module's components and asset types, and has it draw at the device's
// screen size. The run command calls this whether or not a picture is asked for.
void SetUpRendering();

}  // namespace velde
