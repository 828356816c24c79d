#pragma once
// An asynchronous IPv4 host-address lookup, polled from the main thread.
//
// The lookup runs getaddrinfo on a thread of its own; the main thread only reads the
// completion flag and, once it is set, the result. Dropping the lookup before it finishes
// is safe: the thread keeps the shared result alive until it is done.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Framework {

class HostLookup {
public:
    // Starts the lookup; throws std::system_error when no thread can be started.
    explicit HostLookup(const std::string& hostName);

    bool isDone() const { return state_->done.load(std::memory_order_acquire); }
    // Addresses in dotted text form, in the resolver's order; empty until done or when the
    // name does not resolve.
    const std::vector<std::string>& addresses() const;

private:
    struct State {
        std::atomic<bool> done{false};
        std::vector<std::string> addresses;
    };
    std::shared_ptr<State> state_;
};

}  // namespace Framework
