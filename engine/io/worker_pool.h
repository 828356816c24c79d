#pragma once
// A small pool of worker threads for blocking work (file reads). Completions run on the
// main thread during the pump step of the frame after the job finished, so callers never
// need locks. Destroying the pool waits for running jobs and drops their completions.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"

namespace velde::io {

class WorkerPool {
public:
    // Registers its completion pump with the engine (none when null: call RunCompletions
    // yourself). The engine must outlive the pool.
    explicit WorkerPool(size_t threads = 2, Engine* engine = Engine::Current());
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Submit(std::function<void()> job, std::function<void()> completion = {});

    template <typename R>
    void Submit(std::function<R()> job, std::function<void(R)> completion) {
        auto result = std::make_shared<std::optional<R>>();
        Submit([job = std::move(job), result] { result->emplace(job()); },
               [completion = std::move(completion), result] {
                   if (completion) completion(std::move(**result));
               });
    }

    void ReadFileAsync(const std::string& path, std::function<void(std::optional<std::string>)> completion);

    // Blocks until every job submitted so far has run on a worker; their completions
    // still wait for the next pump (or RunCompletions).
    void WaitUntilIdle();

    // Runs the completions of finished jobs; returns how many ran.
    size_t RunCompletions();
    // Jobs submitted and not yet completed on the main thread.
    size_t pending() const { return pending_; }

private:
    void WorkerLoop();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    size_t running_ = 0;  // jobs taken by a worker and not yet finished
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
    std::vector<std::function<void()>> done_;
    bool stopping_ = false;
    size_t pending_ = 0;
    Engine* engine_ = nullptr;
    int pump_id_ = -1;
};

}  // namespace velde::io
