#pragma once
// Drives every running web request on one libcurl multi handle, polled without blocking.
//
// The engine polls the default queue at the start of each frame (a pump registered on the current
// engine when the first request is sent), so handler hooks and completions run on the main
// thread. Code running without an engine (tools, the web module's own tests) calls Poll() itself.
//
// A poll hands received bytes to the handlers for about pollBudget() at most, shared among the
// running transfers; a transfer over its share is paused and continues in the next poll. Without
// that limit, a fast local server can keep one poll busy for a fifth of a second.
//
// A transfer that receives no bytes for stallTimeout() fails as a connection error "stalled: no
// data for N s", so a peer that goes silent without closing cannot hold a request forever.
// Silence is measured on the current engine's clock (a steady clock without an engine) and
// checked after a poll has read what arrived, so bytes that came in during a long frame count;
// time a transfer spends paused by the budget does not count.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/web/activity_clock.h"

namespace velde {

namespace web_detail {
struct Transfer;
}

class WebRequestQueue {
public:
    WebRequestQueue();
    ~WebRequestQueue();
    WebRequestQueue(const WebRequestQueue&) = delete;
    WebRequestQueue& operator=(const WebRequestQueue&) = delete;

    // The process-wide queue every WebRequest runs on.
    static WebRequestQueue& Default();

    // Moves every transfer as far as it goes without waiting, then finishes the completed ones
    // (handler completion hooks, done flags). Nothing to do costs a few instructions.
    void Poll();
    // Transfers started and not finished.
    size_t activeCount() const { return active_.size(); }
    // Runs the completions of side-file work that finished since the last poll (the poll runs them
    // first too); a caller that acts on finished downloads later in the frame calls it to see
    // them a frame earlier. Main thread only; not from inside a handler hook.
    void RunFileWorkCompletions();

    // Zero: no limit. The default queue starts with the setting "web.pollBudgetMs" (8 when unset).
    void SetPollBudget(std::chrono::microseconds budget) { budget_ = budget; }
    std::chrono::microseconds pollBudget() const { return budget_; }
    // For the write hook of a transfer: the poll it runs in, and that poll's share per transfer.
    uint64_t pollSerial() const { return poll_serial_; }
    std::chrono::nanoseconds pollShare() const { return share_; }
    // The activity clock read at the start of the poll running now.
    const web_detail::ActivityTime& pollTime() const { return poll_time_; }

    // Zero: no cutoff. The default queue starts with the setting "web.stallTimeoutSeconds" (60
    // when unset).
    void SetStallTimeout(std::chrono::seconds timeout) { stall_timeout_ = timeout; }
    std::chrono::seconds stallTimeout() const { return stall_timeout_; }

    // Called by WebRequest.
    void Add(const std::shared_ptr<web_detail::Transfer>& transfer);
    void Remove(const std::shared_ptr<web_detail::Transfer>& transfer);

private:
    // Fails the running transfers that have been silent for the stall timeout.
    void FailStalled();

    void* multi_;
    std::chrono::microseconds budget_{8000};
    std::chrono::nanoseconds share_{0};
    uint64_t poll_serial_ = 0;
    web_detail::ActivityTime poll_time_;
    std::chrono::seconds stall_timeout_{60};
    bool polling_ = false;
    bool performing_ = false;
    std::vector<std::shared_ptr<web_detail::Transfer>> active_;
    // Transfers stopped from inside a libcurl callback: detached once the callback returned.
    std::vector<std::shared_ptr<web_detail::Transfer>> detach_later_;
};

namespace web_detail {
// Makes sure the current engine polls the default queue each frame (engine_pump.cpp).
void EnsureEnginePump();
}  // namespace web_detail

}  // namespace velde
