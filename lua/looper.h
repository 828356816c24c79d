#pragma once
// Drives the prelude's beat events from the frame loop: "UpdateBeat" once per frame
// with the scaled and unscaled frame time, "LateUpdateBeat" after all other per-frame
// work, "FixedUpdateBeat" once per fixed step. After the late beat it runs a bounded
// garbage collection step, so proxies Lua dropped are freed between frames.
//
// The looper knows nothing of the frame loop: its owner calls it. An error in a
// handler is logged with its traceback; the other handlers and the frame go on.

#include "lua/refs.h"
#include "lua/state.h"

namespace velde::lua {

class Looper {
public:
    // Takes the beat events from the state's globals as they are now.
    explicit Looper(State& state);

    void Update(float deltaTime, float unscaledDeltaTime);
    void LateUpdate();
    void FixedUpdate(float fixedDeltaTime);

    // While detached the beats are not fired (direct calls into Lua still work).
    void Detach() { attached_ = false; }
    void Attach() { attached_ = true; }
    bool attached() const { return attached_; }

    // Work per incremental GC step, in Lua's step units (about kilobytes); 0 skips the step.
    void SetGcStep(int kilobytes) { gcStep_ = kilobytes; }

private:
    void Fire(const TableRef& beat, const char* name, int nargs, const float* args);

    State& state_;
    FunctionRef fire_;
    TableRef update_;
    TableRef lateUpdate_;
    TableRef fixedUpdate_;
    bool attached_ = true;
    int gcStep_ = 4;
};

}  // namespace velde::lua
