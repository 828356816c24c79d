/*
 * Resolves a host name with getaddrinfo on a detached thread. Run fills addresses_ or error_
 * without the lock and then stores done_ with release order. The accessors read done_ with acquire
 * order first and return the shared empty constants until it is set. Run writes no results after
 * that, so readers need no lock.
 */
#include "engine/web/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

namespace velde {

namespace {
const std::vector<std::string> kNoAddresses;
const std::string kNoError;
}  // namespace

std::shared_ptr<HostLookup> HostLookup::Start(std::string hostName) {
    auto lookup = std::make_shared<HostLookup>(std::move(hostName));
    // The thread holds the lookup alive; a caller that drops it early loses only the result.
    std::thread([lookup] { lookup->Run(); }).detach();
    return lookup;
}

void HostLookup::Run() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = host_name_.empty() ? EAI_NONAME : getaddrinfo(host_name_.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        error_ = gai_strerror(rc);
    } else {
        for (addrinfo* ai = list; ai; ai = ai->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* addr = nullptr;
            if (ai->ai_family == AF_INET) {
                addr = &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr;
            } else if (ai->ai_family == AF_INET6) {
                addr = &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr;
            }
            if (!addr || !inet_ntop(ai->ai_family, addr, text, sizeof text)) continue;
            if (std::find(addresses_.begin(), addresses_.end(), text) == addresses_.end()) {
                addresses_.emplace_back(text);
            }
        }
        freeaddrinfo(list);
        if (addresses_.empty()) error_ = "no address";
    }
    {
        // Setting done_ under the mutex keeps Wait from missing the notification between its check
        // of isDone() and going to sleep.
        std::lock_guard lock(mutex_);
        done_.store(true, std::memory_order_release);
    }
    finished_.notify_all();
}

void HostLookup::Wait() const {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return isDone(); });
}

const std::vector<std::string>& HostLookup::addresses() const { return isDone() ? addresses_ : kNoAddresses; }
const std::string& HostLookup::error() const { return isDone() ? error_ : kNoError; }

}  // namespace velde
