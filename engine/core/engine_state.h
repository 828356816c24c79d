#pragma once
// Internal: the state behind an Engine, shared by the core's translation units.

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velde::detail {

constexpr int64_t kNanosPerSecond = 1'000'000'000;

inline int64_t ToNanos(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e9)); }
inline double ToSeconds(int64_t nanos) { return static_cast<double>(nanos) * 1e-9; }

struct TimeState {
    int64_t clock_origin_ns = 0;  // clock reading at engine start
    int64_t last_clock_ns = 0;
    int64_t time_ns = 0;  // game time
    int64_t delta_ns = 0;
    int64_t unscaled_time_ns = 0;
    int64_t unscaled_delta_ns = 0;
    int64_t fixed_time_ns = 0;
    int64_t fixed_unscaled_time_ns = 0;
    int64_t fixed_step_ns = 20'000'000;
    int64_t max_delta_ns = 333'333'333;
    double time_scale = 1.0;
    int frame_count = 0;
    bool in_fixed_step = false;
};

struct Hook {
    int id;
    std::function<void()> fn;
    int order = 0;  // hooks run by ascending order, ties in the order added
};

// Hooks may be added or removed while the list runs: entries are heap-stable and removal
// only clears them; the list is compacted once it is not running.
struct HookList {
    std::vector<std::unique_ptr<Hook>> hooks;
    int running = 0;
    bool dirty = false;
    bool unsorted = false;  // a hook added while the list ran went to the end

    int Add(int id, std::function<void()> fn, int order = 0);
    void Remove(int id);
    void Run();
};

struct TaskRoot {
    uint64_t id = 0;
    Task task;
    Behaviour* owner = nullptr;
    bool resuming = false;
    bool stop_requested = false;
    bool finished = false;
};

// Suspended tasks of one phase, double-buffered: a scan reads one buffer while tasks that
// suspend again go to the other, so a task resumes at most once per scan and no memory is
// allocated once the buffers have grown.
struct WaitList {
    std::vector<TaskPromise*> buffers[2];
    int current = 0;

    void Add(TaskPromise* p) {
        auto& v = buffers[current];
        p->slot = {&v, v.size()};
        v.push_back(p);
    }
    size_t size() const;
};

struct SceneRequest {
    int build_index;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> op;  // null for LoadScene
};

struct RegisteredScene {
    std::string name;
    SceneManager::SceneBuilder builder;
};

struct EngineState {
    Engine* engine = nullptr;
    TimeState time;
    HookList pumps;
    HookList fixed_hooks;
    HookList before_update_hooks;
    HookList after_update_hooks;
    HookList after_late_update_hooks;
    int next_hook_id = 0;
    bool in_frame = false;

    // Active and enabled behaviours in activation order; removals leave holes until the
    // end of the frame. active_hooks[i] holds the frame hooks the passes call on active[i]:
    // none before its Start or in a hole, else the hooks its type overrides.
    std::vector<Behaviour*> active;
    std::vector<uint8_t> active_hooks;
    size_t active_holes = 0;
    std::vector<Behaviour*> pending_start;

    std::vector<Ref<Object>> pending_destroy;
    // Destroyed objects wait here until no engine callback runs.
    std::vector<std::unique_ptr<Object>> graveyard;
    int busy = 0;

    // Scenes: every Scene ever made stays allocated, so references to them never dangle.
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<Scene*> loaded;  // in load order
    Scene* active_scene = nullptr;
    Scene* keep_alive = nullptr;
    Scene* detached = nullptr;
    std::vector<RegisteredScene> registry;
    std::vector<SceneRequest> scene_requests;
    std::vector<std::pair<int, SceneManager::SceneLoadedListener>> loaded_listeners;
    std::vector<std::pair<int, SceneManager::SceneUnloadedListener>> unloaded_listeners;
    int next_listener_id = 0;
    int next_scene_handle = 0;

    std::unordered_map<uint64_t, std::unique_ptr<TaskRoot>> roots;
    uint64_t next_task_id = 0;
    WaitList frame_waits;
    WaitList fixed_waits;
    WaitList end_waits;

    Scene* NewScene(int buildIndex, std::string name, bool loaded);
    void FlushGraveyard();
    int64_t RealNowNs() const;
};

// The current engine's state; misuse (no engine) raises std::logic_error.
EngineState& CurrentState();
EngineState* CurrentStateOrNull();

// Keeps destroyed objects' memory until the outermost engine call returns.
class BusyScope {
public:
    explicit BusyScope(EngineState& s) : s_(s) { ++s_.busy; }
    ~BusyScope() {
        if (--s_.busy == 0) s_.FlushGraveyard();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    EngineState& s_;
};

// Logs "<what> failed: <reason>" (or "<what> failed" for a non-standard exception): every
// place where the engine calls out and must carry on after a failure reports it this way.
void LogFailure(std::string_view what, std::exception_ptr error);

// Runs a behaviour hook; an exception escaping it is logged, as hooks of other behaviours
// must still run.
void ReportHookFailure(const Object& where, const char* hook, std::exception_ptr error);

template <typename F>
inline void CallHook(Behaviour* b, const char* hook, F&& call) {
    try {
        call();
    } catch (...) {
        ReportHookFailure(*b, hook, std::current_exception());
    }
}

// Task scheduling (task.cpp).
TaskHandle StartTaskOn(EngineState& s, Task task, Behaviour* owner);
void StopTaskIn(EngineState& s, uint64_t id);
void StopAllTasksIn(EngineState& s);
void ScanWaits(EngineState& s, WaitList& list);

// Scene loading (scene.cpp).
void ProcessSceneRequests(EngineState& s);
// Moves SceneObject::hierarchyVersion (every change of the hierarchy's shape calls it).
void TouchHierarchy();
void DestroyAllScenes(EngineState& s);

}  // namespace velde::detail
