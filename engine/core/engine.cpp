/*
 * Drives the frame loop and the bookkeeping beneath it. RunFrame makes its engine current,
 * computes the time step, then runs hook lists, behaviour phases and task scans over one shared
 * EngineState, leaving destruction, scene requests and compaction to the end. Lists that user code
 * may change during a pass are walked by index, and removals blank entries instead of shifting
 * them. Exceptions from frame hooks and behaviour callbacks are logged so the rest of the frame
 * still runs.
 */
#include "engine/core/engine.h"

#include "engine/core/engine_state.h"
#include "engine/core/prefs.h"
#include "engine/core/scene_object.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeinfo>

namespace velde {

namespace {
Engine* current_engine = nullptr;
}

namespace detail {

EngineState* CurrentStateOrNull() { return current_engine ? &current_engine->state() : nullptr; }

EngineState& CurrentState() {
    if (!current_engine) throw std::logic_error("no engine: create a velde::Engine first");
    return current_engine->state();
}

int64_t EngineState::RealNowNs() const {
    return ToNanos(engine->clock().Now()) - time.clock_origin_ns;
}

// Handles start at 1. The returned pointer stays valid when the vector grows, because the vector
// holds owning pointers rather than the scenes themselves.
Scene* EngineState::NewScene(int buildIndex, std::string name, bool loaded) {
    scenes.push_back(std::unique_ptr<Scene>(new Scene(++next_scene_handle, buildIndex, std::move(name), loaded)));
    return scenes.back().get();
}

void EngineState::FlushGraveyard() {
    // Destructors of user components may destroy more; keep going until nothing is left.
    while (!graveyard.empty()) {
        // The batch is moved out first, since a destructor may add to the graveyard while this one
        // is being cleared.
        auto dead = std::move(graveyard);
        graveyard.clear();
        // Holding busy above zero stops a BusyScope opened inside a destructor from starting a
        // nested flush.
        ++busy;
        dead.clear();
        --busy;
    }
}

size_t WaitList::size() const {
    size_t n = 0;
    for (auto* p : buffers[current])
        if (p) ++n;
    return n;
}

int HookList::Add(int id, std::function<void()> fn, int order) {
    auto hook = std::make_unique<Hook>(Hook{id, std::move(fn), order});
    if (running) {
        // Inserting in the middle would move the entries the running pass has yet to reach.
        unsorted = unsorted || (!hooks.empty() && hooks.back()->order > order);
        hooks.push_back(std::move(hook));
        return id;
    }
    // upper_bound lands after entries of equal order, which keeps ties in the order added: adding
    // order 1 to 0, 1, 1, 3 inserts at index 3.
    auto at = std::upper_bound(hooks.begin(), hooks.end(), order,
                               [](int o, const std::unique_ptr<Hook>& h) { return o < h->order; });
    hooks.insert(at, std::move(hook));
    return id;
}

// Only blanks the entry, so a running pass keeps its indices; the erase waits for the end of an
// outermost Run.
void HookList::Remove(int id) {
    for (auto& h : hooks)
        if (h && h->id == id) {
            h->fn = nullptr;
            // Ids are handed out from 1 upwards, so 0 matches no live hook.
            h->id = 0;
            dirty = true;
        }
}

void HookList::Run() {
    ++running;
    // The size is read again on each turn, so a hook added during the pass is also reached by it.
    for (size_t i = 0; i < hooks.size(); ++i) {
        Hook* h = hooks[i].get();
        if (!h->fn) continue;
        try {
            h->fn();
        } catch (...) {
            LogFailure("A frame hook", std::current_exception());
        }
    }
    // A nested Run leaves cleanup to the outermost one, whose index would otherwise point at the
    // wrong entry.
    if (--running == 0 && dirty) {
        std::erase_if(hooks, [](const std::unique_ptr<Hook>& h) { return !h->fn; });
        dirty = false;
    }
    if (running == 0 && unsorted) {
        // The stable sort keeps hooks of equal order in the order they were added.
        std::stable_sort(hooks.begin(), hooks.end(),
                         [](const std::unique_ptr<Hook>& a, const std::unique_ptr<Hook>& b) { return a->order < b->order; });
        unsorted = false;
    }
}

void LogFailure(std::string_view what, std::exception_ptr error) {
    // An exception_ptr can't be inspected directly, so it is rethrown to recover its type and
    // message.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error("{0} failed: {1}", what, e.what());
    } catch (...) {
        Log::Error("{0} failed", what);
    }
}

void ReportHookFailure(const Object& where, const char* hook, std::exception_ptr error) {
    LogFailure(fmt::format("{0} of '{1}'", hook, where.name()), error);
}

}  // namespace detail

using detail::BusyScope;
using detail::CallHook;
using detail::EngineState;
using detail::ToNanos;

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<RealClock>()),
      state_(std::make_unique<EngineState>()) {
    auto& s = *state_;
    s.engine = this;
    // Using the current reading as origin makes engine time start at zero, whatever the clock
    // shows.
    s.time.clock_origin_ns = ToNanos(clock_->Now());
    s.time.last_clock_ns = s.time.clock_origin_ns;
    s.active_scene = s.NewScene(-1, "Untitled", true);
    s.loaded.push_back(s.active_scene);
    s.keep_alive = s.NewScene(-1, "DontDestroyOnLoad", true);
    s.detached = s.NewScene(-1, "Detached", false);
    previous_ = current_engine;
    current_engine = this;
}

Engine::~Engine() {
    Shutdown();
    if (current_engine == this) current_engine = previous_;
}

Engine* Engine::Current() { return current_engine; }

bool Engine::inFrame() const { return state_->in_frame; }

int Engine::AddPump(std::function<void()> pump) { return state_->pumps.Add(++state_->next_hook_id, std::move(pump)); }
void Engine::RemovePump(int id) { state_->pumps.Remove(id); }
int Engine::AddFixedStepHook(std::function<void()> hook, FixedStepPhase phase) {
    return state_->fixed_hooks.Add(++state_->next_hook_id, std::move(hook), static_cast<int>(phase));
}
void Engine::RemoveFixedStepHook(int id) { state_->fixed_hooks.Remove(id); }
int Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
    auto& list = phase == FramePhase::BeforeUpdate  ? state_->before_update_hooks
                 : phase == FramePhase::AfterUpdate ? state_->after_update_hooks
                                                    : state_->after_late_update_hooks;
    return list.Add(++state_->next_hook_id, std::move(hook));
}
void Engine::RemoveFrameHook(int id) {
    // The id does not tell which phase it belongs to, so each list is tried; the shared counter
    // ensures that at most one matches.
    state_->before_update_hooks.Remove(id);
    state_->after_update_hooks.Remove(id);
    state_->after_late_update_hooks.Remove(id);
}

namespace detail {

// The engine's access to behaviour and object internals.
struct Lifecycle {
    // Start for behaviours waiting for it; ones activated by these Starts start too.
    static void RunStarts(EngineState& s) {
        // Start may append to this list, so it is walked by index and its size is read again each
        // time.
        for (size_t i = 0; i < s.pending_start.size(); ++i) {
            Behaviour* b = s.pending_start[i];
            if (!b) continue;
            s.pending_start[i] = nullptr;
            b->start_index_ = -1;
            if (b->started_ || b->active_index_ < 0) continue;
            b->started_ = true;
            // Until this point the mask is empty and the phases skip the behaviour. Setting it
            // before the call means a Start that throws still leaves the behaviour receiving its
            // frame hooks, and the index is used before Start can change it.
            s.active_hooks[b->active_index_] = b->frame_hooks_;
            CallHook(b, "Start", [b] { b->Start(); });
        }
        s.pending_start.clear();
    }

    // Calls a per-frame hook on the behaviours active when the phase began that have started
    // and whose type overrides it. The pass reads only the two lists until it calls: it
    // touches no behaviour it does not call.
    template <void (Behaviour::*Hook)(), uint8_t Bit>
    static void RunPhase(EngineState& s, const char* name) {
        // Behaviours activated during the phase land beyond this count and are not called until a
        // later pass.
        const size_t count = s.active.size();
        for (size_t i = 0; i < count; ++i) {
            // Holes have an empty mask too, so the pointer read next needs no null check.
            if (!(s.active_hooks[i] & Bit)) continue;
            Behaviour* b = s.active[i];
            try {
                (b->*Hook)();
            } catch (...) {
                ReportHookFailure(*b, name, std::current_exception());
            }
        }
    }

    template <typename F>
    static void Broadcast(EngineState& s, const char* name, F&& call) {
        BusyScope busy(s);
        const size_t count = s.active.size();
        // Tests the pointer rather than the mask, so active behaviours that have not started yet
        // are called as well.
        for (size_t i = 0; i < count; ++i)
            if (Behaviour* b = s.active[i]) CallHook(b, name, [&] { call(b); });
    }

    // Closes the holes while keeping activation order: A, null, B, null, C becomes A, B, C, and
    // C's active_index_ goes from 4 to 2. It must not run during a phase, which relies on fixed
    // positions.
    static void CompactActive(EngineState& s) {
        if (s.active_holes == 0) return;
        size_t out = 0;
        for (size_t i = 0; i < s.active.size(); ++i) {
            Behaviour* b = s.active[i];
            if (!b) continue;
            b->active_index_ = static_cast<int32_t>(out);
            s.active_hooks[out] = s.active_hooks[i];
            s.active[out++] = b;
        }
        s.active.resize(out);
        s.active_hooks.resize(out);
        s.active_holes = 0;
    }

    static void RunDeferredDestroy(EngineState& s) {
        // Objects queued by OnDestroy of others go in the same pass.
        while (!s.pending_destroy.empty()) {
            // Moved out because the hooks run below may call Destroy, which appends to
            // pending_destroy.
            auto batch = std::move(s.pending_destroy);
            s.pending_destroy.clear();
            for (auto& ref : batch)
                if (Object* o = ref.get()) DestroyImmediate(o);
        }
    }
};

}  // namespace detail

using detail::Lifecycle;

void Engine::RunFrame() {
    auto& s = *state_;
    if (s.in_frame) throw std::logic_error("Engine::RunFrame called from inside a frame");
    Engine* previous = current_engine;
    current_engine = this;
    s.in_frame = true;
    {
        BusyScope busy(s);
        auto& t = s.time;
        // A clock that steps backwards yields a delta of zero instead of a negative one.
        const int64_t now = std::max(ToNanos(clock_->Now()), t.last_clock_ns);
        t.unscaled_delta_ns = now - t.last_clock_ns;
        t.last_clock_ns = now;
        t.unscaled_time_ns = now - t.clock_origin_ns;
        // Game time is capped per frame so a long stall cannot demand an unbounded number
        // of fixed steps.
        const int64_t scaled = ToNanos(static_cast<double>(t.unscaled_delta_ns) * 1e-9 * t.time_scale);
        // A 0.5 s stall at time scale 2 asks for 1 s of game time and gets 333,333,333 ns; the
        // unscaled delta stays at 0.5 s.
        t.delta_ns = std::min(scaled, t.max_delta_ns);
        t.time_ns += t.delta_ns;
        ++t.frame_count;

        s.pumps.Run();
        Lifecycle::RunStarts(s);

        // The remainder carries over to later frames: with game time at 50 ms, fixed time at 0 and
        // 20 ms steps, it runs at 20 and 40 and leaves 10 ms.
        while (t.fixed_time_ns + t.fixed_step_ns <= t.time_ns) {
            t.fixed_time_ns += t.fixed_step_ns;
            t.fixed_unscaled_time_ns = t.unscaled_time_ns;
            t.in_fixed_step = true;
            Lifecycle::RunPhase<&Behaviour::FixedUpdate, Behaviour::kFixedUpdateHook>(s, "FixedUpdate");
            s.fixed_hooks.Run();
            detail::ScanWaits(s, s.fixed_waits);
            t.in_fixed_step = false;
        }

        Lifecycle::RunStarts(s);
        s.before_update_hooks.Run();
        Lifecycle::RunPhase<&Behaviour::Update, Behaviour::kUpdateHook>(s, "Update");
        detail::ScanWaits(s, s.frame_waits);
        s.after_update_hooks.Run();
        Lifecycle::RunPhase<&Behaviour::LateUpdate, Behaviour::kLateUpdateHook>(s, "LateUpdate");
        s.after_late_update_hooks.Run();

        detail::ScanWaits(s, s.end_waits);
        Lifecycle::RunDeferredDestroy(s);
        detail::ProcessSceneRequests(s);
        // Takes whatever was queued while the scene requests ran, so it does not linger into the
        // next frame.
        Lifecycle::RunDeferredDestroy(s);
        Lifecycle::CompactActive(s);
    }
    // The scope above has closed by now, so destructors run by its flush still saw this engine as
    // current and in a frame.
    s.in_frame = false;
    current_engine = previous ? previous : this;
}

void Engine::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

void Engine::SendApplicationFocus(bool focused) {
    Lifecycle::Broadcast(*state_, "OnApplicationFocus", [focused](Behaviour* b) { b->OnApplicationFocus(focused); });
}

void Engine::SendApplicationPause(bool paused) {
    Lifecycle::Broadcast(*state_, "OnApplicationPause", [paused](Behaviour* b) { b->OnApplicationPause(paused); });
    if (paused) PreferenceStore::Save();
}

void Engine::SendApplicationQuit() {
    Lifecycle::Broadcast(*state_, "OnApplicationQuit", [](Behaviour* b) { b->OnApplicationQuit(); });
    // Saving after the broadcast lets preferences set by the quit hooks be included.
    PreferenceStore::Save();
}

void Engine::Shutdown() {
    auto& s = *state_;
    Engine* previous = current_engine;
    // Hooks run during teardown look up the current engine, so it must be this one even when
    // another is current.
    current_engine = this;
    {
        BusyScope busy(s);
        detail::DestroyAllScenes(s);
        detail::StopAllTasksIn(s);
        // Destroy calls and scene loads requested by teardown hooks are dropped, as no later frame
        // should act on them.
        s.pending_destroy.clear();
        s.scene_requests.clear();
    }
    Lifecycle::CompactActive(s);
    current_engine = previous;
}

}  // namespace velde
