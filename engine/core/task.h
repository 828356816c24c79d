#pragma once
// Frame tasks: C++20 coroutines the engine resumes on later frames.
//
//   Task Blink(Light* l) {
//       for (;;) { l->Toggle(); co_await WaitSeconds(0.5); }
//   }
//   behaviour->StartTask(Blink(light));
//
// A started task runs at once up to its first wait. Waits on frames, game or real
// seconds, predicates, CustomWait and AsyncOperation are checked after Update each frame;
// WaitFixedStep resumes in the next fixed step and WaitEndOfFrame at the end of the frame.
// co_await on another Task runs it to completion first (its exception, if any, is
// rethrown in the waiting task). Predicates, CustomWait and AsyncOperation waits that are
// already satisfied do not suspend; the others resume on a later frame.
//
// A task started on a behaviour stops (its frame is destroyed, running the destructors of
// its locals) when the behaviour is destroyed, its object deactivated, or the task is
// stopped by handle. An exception escaping a task is logged and ends that task.

#include "engine/core/async_operation.h"

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace velde {

class Behaviour;
class Task;

namespace detail {

enum class WaitKind : uint8_t {
    None,
    NextFrame,
    GameSeconds,
    RealSeconds,
    Until,
    While,
    Custom,
    Async,
    FixedStep,
    EndOfFrame,
    Child,
};

struct TaskPromise;
struct TaskRoot;

// Where a suspended task sits in the scheduler, so destroying it clears its entry.
struct WaitSlot {
    std::vector<TaskPromise*>* list = nullptr;
    size_t index = 0;
};

struct TaskPromise {
    Task get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> h) noexcept;
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    ~TaskPromise();

    template <typename A>
    decltype(auto) await_transform(A&& awaitable);

    // What the task waits for.
    WaitKind kind = WaitKind::None;
    int wait_frame = 0;    // frame count when it suspended
    int64_t until_ns = 0;  // game or real time to resume at
    const void* target = nullptr;
    WaitSlot slot;

    std::coroutine_handle<> continuation;  // the task awaiting this one
    std::exception_ptr error;
    TaskRoot* root = nullptr;  // the started task this one belongs to
};

void Suspend(TaskPromise& promise, WaitKind kind, const void* target = nullptr, double seconds = 0);

template <typename T>
inline constexpr bool kIsSharedPtr = false;
template <typename T>
inline constexpr bool kIsSharedPtr<std::shared_ptr<T>> = true;

template <typename T>
concept Waitable = std::derived_from<T, CustomWait> || std::derived_from<T, AsyncOperation>;

// Awaits a CustomWait or AsyncOperation, keeping it alive when held by shared_ptr.
template <typename T>
struct OperationAwaiter {
    std::shared_ptr<const T> keep;
    const T* op;
    bool await_ready() const {
        if (!op) return true;  // awaiting nothing
        if constexpr (std::derived_from<T, CustomWait>)
            return !op->keepWaiting();
        else
            return op->isDone();
    }
    void await_suspend(std::coroutine_handle<TaskPromise> h) {
        if constexpr (std::derived_from<T, CustomWait>)
            Suspend(h.promise(), WaitKind::Custom, static_cast<const CustomWait*>(op));
        else
            Suspend(h.promise(), WaitKind::Async, static_cast<const AsyncOperation*>(op));
    }
    void await_resume() const {}
};

}  // namespace detail

// The coroutine type of frame tasks. Move-only; owns its coroutine frame until started.
class Task {
public:
    using promise_type = detail::TaskPromise;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept;
    ~Task();

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }

    // co_await task: runs the task until it finishes, then resumes the awaiting one.
    struct Awaiter {
        Handle child;
        bool await_ready() const { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<detail::TaskPromise> parent);
        void await_resume() const {
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    Awaiter operator co_await() & { return {handle_}; }
    Awaiter operator co_await() && { return {handle_}; }

    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// Identifies a started task; a default handle names none.
struct TaskHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    // True while the task has neither finished nor been stopped.
    bool running() const;
    friend bool operator==(TaskHandle a, TaskHandle b) { return a.id == b.id; }
};

// Starts a task owned by the engine rather than a behaviour.
TaskHandle StartTask(Task task);
void StopTask(TaskHandle handle);

// Awaitables.
//
// GCC 12 destroys a temporary with a non-trivial destructor inside a co_await expression twice:
// `co_await WaitUntil([request] { ... })` drops the captured shared_ptr one time too many.
// Name such an awaitable first, then co_await the name:
//   WaitUntil done([request] { return request->isDone(); });
//   co_await done;
struct NextFrame {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::NextFrame);
    }
    void await_resume() const {}
};

// Game time (scaled; stands still while timeScale is 0). Always at least one frame.
struct WaitSeconds {
    explicit WaitSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::GameSeconds, nullptr, seconds);
    }
    void await_resume() const {}
};

// Real time, independent of timeScale. Always at least one frame.
struct WaitRealSeconds {
    explicit WaitRealSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::RealSeconds, nullptr, seconds);
    }
    void await_resume() const {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::Until, &predicate);
    }
    void await_resume() const {}
};

struct WaitWhile {
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return !predicate(); }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::While, &predicate);
    }
    void await_resume() const {}
};

struct WaitFixedStep {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::FixedStep);
    }
    void await_resume() const {}
};

struct WaitEndOfFrame {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<detail::TaskPromise> h) {
        detail::Suspend(h.promise(), detail::WaitKind::EndOfFrame);
    }
    void await_resume() const {}
};

inline Task detail::TaskPromise::get_return_object() { return Task(Task::Handle::from_promise(*this)); }

// CustomWait and AsyncOperation (by reference or shared_ptr) become awaitable inside tasks;
// everything else is awaited as it is.
template <typename A>
decltype(auto) detail::TaskPromise::await_transform(A&& awaitable) {
    using D = std::remove_cvref_t<A>;
    if constexpr (kIsSharedPtr<D>) {
        using T = typename D::element_type;
        if constexpr (Waitable<T>)
            return OperationAwaiter<T>{awaitable, awaitable.get()};
        else
            return std::forward<A>(awaitable);
    } else if constexpr (Waitable<D>) {
        return OperationAwaiter<D>{nullptr, &awaitable};
    } else {
        return std::forward<A>(awaitable);
    }
}

}  // namespace velde
