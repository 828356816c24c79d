/*
 * Runs jobs on background threads and hands their completions back to whichever thread calls
 * RunCompletions, normally the engine's pump. A job goes from jobs_ through a worker, and its
 * completion then waits in done_; mutex_ guards both queues. The count pending_ is changed without
 * that lock, so Submit and RunCompletions have to be called from the same thread.
 */
#include "engine/io/worker_pool.h"

#include "engine/core/log.h"
#include "engine/io/files.h"

namespace velde::io {

WorkerPool::WorkerPool(size_t threads, Engine* engine) : engine_(engine) {
    if (threads == 0) threads = 1;
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { WorkerLoop(); });
    if (engine_) pump_id_ = engine_->AddPump([this] { RunCompletions(); });
}

WorkerPool::~WorkerPool() {
    // The pump goes first, so the engine cannot call into a pool that is being torn down.
    if (engine_) engine_->RemovePump(pump_id_);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> job, std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace_back(std::move(job), std::move(completion));
    }
    ++pending_;
    wake_.notify_one();
}

void WorkerPool::ReadFileAsync(const std::string& path,
                               std::function<void(std::optional<std::string>)> completion) {
    Submit<std::optional<std::string>>([path] { return ReadFile(path); }, std::move(completion));
}

void WorkerPool::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (jobs_.empty() && running_ == 0); });
}

size_t WorkerPool::RunCompletions() {
    std::vector<std::function<void()>> done;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock lets the completions run without it, so a completion may call
        // Submit without deadlocking.
        done.swap(done_);
    }
    for (auto& completion : done) {
        --pending_;
        if (!completion) continue;
        try {
            completion();
        } catch (const std::exception& e) {
            Log::Error("A worker completion failed: {0}", e.what());
        }
    }
    return done.size();
}

void WorkerPool::WorkerLoop() {
    for (;;) {
        std::pair<std::function<void()>, std::function<void()>> item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            item = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        try {
            if (item.first) item.first();
        } catch (const std::exception& e) {
            // Logged from the main thread: the sink is not thread-safe.
            std::string what = e.what();
            // Replaces the caller's completion, which therefore does not run after a failed job;
            // the typed Submit would otherwise read a result that was never set.
            item.second = [what] { Log::Error("A worker job failed: {0}", what); };
        } catch (...) {
            item.second = [] { Log::Error("A worker job failed"); };
        }
        std::lock_guard lock(mutex_);
        done_.push_back(std::move(item.second));
        // The completion is queued under the same lock that lowers running_, so once WaitUntilIdle
        // sees the pool idle, RunCompletions finds it.
        if (--running_ == 0 && jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace velde::io
