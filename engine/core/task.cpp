/*
 * Runs coroutine tasks from their start through each wait to their end. StartTaskOn files a
 * TaskRoot in the state's roots table and resumes the coroutine; each wait calls Suspend, which
 * queues the promise on one of three lists, and ScanWaits later resumes those that are ready.
 * Awaited child tasks share the root of their parent, so stopping or finishing is decided once per
 * root. A root that is being resumed is not erased until its outermost Resume returns.
 */
#include "engine/core/task.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene_object.h"

#include <algorithm>

namespace velde {

using detail::EngineState;
using detail::TaskPromise;
using detail::TaskRoot;
using detail::WaitKind;

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

// Links the child to its parent both ways: continuation tells the child whom to resume, and the
// shared root lets a wait deep inside it count as a wait of the whole started task. The parent
// joins no wait list, so only the child's end wakes it.
std::coroutine_handle<> Task::Awaiter::await_suspend(std::coroutine_handle<TaskPromise> parent) {
    auto& p = child.promise();
    p.continuation = parent;
    p.root = parent.promise().root;
    parent.promise().kind = WaitKind::Child;
    return child;  // run the child now; it resumes the parent when it finishes
}

namespace detail {

// An awaited task passes control straight to its parent. An outermost task only marks its root
// finished and returns to Resume, which destroys the frame; the frame cannot be destroyed here
// while it is still suspending.
std::coroutine_handle<> TaskPromise::FinalAwaiter::await_suspend(std::coroutine_handle<TaskPromise> h) noexcept {
    auto& p = h.promise();
    if (p.continuation) return p.continuation;
    if (p.root) p.root->finished = true;
    return std::noop_coroutine();
}

// An awaited task keeps the exception for Awaiter::await_resume to rethrow in the parent. An
// outermost task has no one to pass it to, so it is logged and the task then reaches its final
// suspend as usual.
void TaskPromise::unhandled_exception() {
    if (continuation) {
        error = std::current_exception();
        return;
    }
    LogFailure("A frame task", std::current_exception());
}

TaskPromise::~TaskPromise() {
    // The entry is nulled, not erased, so the indexes held by other slots stay right and a
    // ScanWaits loop in progress can go on.
    if (slot.list) (*slot.list)[slot.index] = nullptr;
}

// Target is only borrowed: the predicate or operation must outlive the wait. The deadline is fixed
// here, so WaitSeconds(0.5) begun at 2.0 s of game time is due at 2.5 s.
void Suspend(TaskPromise& p, WaitKind kind, const void* target, double seconds) {
    auto& s = CurrentState();
    p.kind = kind;
    p.target = target;
    p.wait_frame = s.time.frame_count;
    switch (kind) {
        case WaitKind::GameSeconds:
            p.until_ns = (s.time.in_fixed_step ? s.time.fixed_time_ns : s.time.time_ns) + ToNanos(seconds);
            break;
        case WaitKind::RealSeconds: p.until_ns = s.RealNowNs() + ToNanos(seconds); break;
        default: break;
    }
    if (kind == WaitKind::FixedStep)
        s.fixed_waits.Add(&p);
    else if (kind == WaitKind::EndOfFrame)
        s.end_waits.Add(&p);
    else
        s.frame_waits.Add(&p);
}

struct TaskOwnerAccess {
    static std::vector<uint64_t>& Tasks(Behaviour& b) { return b.tasks_; }
};

namespace {

void EraseRoot(EngineState& s, uint64_t id) {
    auto node = s.roots.extract(id);
    if (node.empty()) return;
    TaskRoot& root = *node.mapped();
    if (root.owner) std::erase(TaskOwnerAccess::Tasks(*root.owner), id);
    root.owner = nullptr;
    // Destroying the frame runs its locals' destructors, which may start or stop tasks:
    // the root is already out of the table.
    node.mapped().reset();
}

// Only the outermost call for a root may erase it, since an inner one would destroy a coroutine
// that is still on the stack. Once resume() returns, p may point into a destroyed child frame, so
// only root is used from there on.
void Resume(EngineState& s, TaskPromise* p) {
    TaskRoot* root = p->root;
    const bool outer = !root->resuming;
    root->resuming = true;
    p->kind = WaitKind::None;
    std::coroutine_handle<TaskPromise>::from_promise(*p).resume();
    if (!outer) return;
    root->resuming = false;
    if (root->finished || root->stop_requested) EraseRoot(s, root->id);
}

// The frame check makes timed waits last into a later frame even for zero seconds. Conditions and
// operations have no such check, and the fixed-step and end-of-frame kinds are ready whenever
// their own list is scanned.
bool Ready(const EngineState& s, const TaskPromise& p, int64_t realNow) {
    const bool later = s.time.frame_count > p.wait_frame;
    switch (p.kind) {
        case WaitKind::NextFrame: return later;
        case WaitKind::GameSeconds: return later && s.time.time_ns >= p.until_ns;
        case WaitKind::RealSeconds: return later && realNow >= p.until_ns;
        case WaitKind::Until: return (*static_cast<const std::function<bool()>*>(p.target))();
        case WaitKind::While: return !(*static_cast<const std::function<bool()>*>(p.target))();
        case WaitKind::Custom: return !static_cast<const CustomWait*>(p.target)->keepWaiting();
        case WaitKind::Async: return static_cast<const AsyncOperation*>(p.target)->isDone();
        case WaitKind::FixedStep:
        case WaitKind::EndOfFrame: return true;
        default: return false;
    }
}

}  // namespace


TaskHandle StartTaskOn(EngineState& s, Task task, Behaviour* owner) {
    if (!task.valid() || task.done()) return {};
    const uint64_t id = ++s.next_task_id;
    auto root = std::make_unique<TaskRoot>();
    root->id = id;
    root->owner = owner;
    Task::Handle h = task.release();
    root->task = Task(h);
    h.promise().root = root.get();
    // The root must be in the table and in the owner's list before the first Resume, because the
    // task may finish or stop itself during that run. The returned handle can therefore name a
    // task that is already over.
    s.roots.emplace(id, std::move(root));
    if (owner) TaskOwnerAccess::Tasks(*owner).push_back(id);
    BusyScope busy(s);
    Resume(s, &h.promise());
    return {id};
}

void StopTaskIn(EngineState& s, uint64_t id) {
    auto it = s.roots.find(id);
    if (it == s.roots.end()) return;
    TaskRoot& root = *it->second;
    // The owner link is cut first, even for a running task, because the behaviour may be gone
    // before the task reaches its next wait.
    if (root.owner) {
        std::erase(TaskOwnerAccess::Tasks(*root.owner), id);
        root.owner = nullptr;
    }
    // A task that stops itself (directly or by destroying its behaviour) ends at its next wait.
    if (root.resuming) {
        root.stop_requested = true;
        return;
    }
    EraseRoot(s, id);
}

void StopAllTasksIn(EngineState& s) {
    // Ids are gathered first because stopping changes the table. The loop repeats because
    // destructors of task locals may start new tasks, and it ends when only tasks now being
    // resumed are left.
    while (!s.roots.empty()) {
        std::vector<uint64_t> ids;
        for (auto& [id, root] : s.roots)
            if (!root->resuming) ids.push_back(id);
        if (ids.empty()) break;
        for (uint64_t id : ids) StopTaskIn(s, id);
    }
}

void ScanWaits(EngineState& s, WaitList& list) {
    auto& scanning = list.buffers[list.current];
    if (scanning.empty()) return;
    // Switching buffers before any task runs keeps waits added during the scan out of the buffer
    // that is cleared at the end; they are looked at in the next scan.
    list.current ^= 1;
    const int64_t realNow = s.RealNowNs();
    for (size_t i = 0; i < scanning.size(); ++i) {
        TaskPromise* p = scanning[i];
        if (!p) continue;
        // The entry and slot are cleared before the task runs, so that a promise destroyed
        // meanwhile does not write through an outdated slot.
        scanning[i] = nullptr;
        p->slot = {};
        bool ready;
        try {
            ready = Ready(s, *p, realNow);
        } catch (...) {
            LogFailure("A frame task's wait condition", std::current_exception());
            // A throwing condition ends the whole started task, including the parents that await
            // this one; the exception is not passed up to them.
            StopTaskIn(s, p->root->id);
            continue;
        }
        if (ready)
            Resume(s, p);
        else
            list.Add(p);
    }
    scanning.clear();
}

}  // namespace detail

TaskHandle StartTask(Task task) { return detail::StartTaskOn(detail::CurrentState(), std::move(task), nullptr); }

void StopTask(TaskHandle handle) {
    if (auto* s = detail::CurrentStateOrNull(); s && handle) detail::StopTaskIn(*s, handle.id);
}

bool TaskHandle::running() const {
    auto* s = detail::CurrentStateOrNull();
    if (!s || !id) return false;
    auto it = s->roots.find(id);
    return it != s->roots.end() && !it->second->finished && !it->second->stop_requested;
}

}  // namespace velde
