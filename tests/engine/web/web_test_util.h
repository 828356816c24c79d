#pragma once
// Polling helpers for web tests that run without an engine.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/web/web_request_queue.h"

namespace velde::test {

// Polls the default queue until the condition holds or a generous deadline passes.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(30)) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        WebRequestQueue::Default().Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace velde::test
