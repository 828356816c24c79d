#pragma once
// Asynchronous host-address lookup.
//
//   auto lookup = HostLookup::Start("game.example.net");
//   ... each frame: if (lookup->isDone()) use lookup->addresses()
//
// The resolver runs on a background thread of its own; nothing here blocks the caller except
// Wait(). The result (text forms such as "10.0.0.7" or "::1", in the resolver's order, duplicates
// dropped) is read on any thread once isDone() is true. A lookup that fails is done with no
// addresses and an error text.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velde {

class HostLookup {
public:
    static std::shared_ptr<HostLookup> Start(std::string hostName);

    const std::string& hostName() const { return host_name_; }
    bool isDone() const { return done_.load(std::memory_order_acquire); }
    // Blocks until the lookup has finished (for callers that gave up waiting frame by frame and
    // still collect the result).
    void Wait() const;

    // Valid once done; empty while running.
    const std::vector<std::string>& addresses() const;
    const std::string& error() const;

    explicit HostLookup(std::string hostName) : host_name_(std::move(hostName)) {}

private:
    void Run();

    std::string host_name_;
    std::vector<std::string> addresses_;
    std::string error_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
};

}  // namespace velde
