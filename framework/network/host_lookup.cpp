/*
 * Resolves a host name on a detached thread and publishes the addresses through state shared with
 * the HostLookup object, which reads them after the completion flag is set.
 */
#include "framework/network/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <thread>

namespace Framework {

HostLookup::HostLookup(const std::string& hostName) : state_(std::make_shared<State>()) {
    std::thread([state = state_, hostName] {
        addrinfo hints{};
        // Connections take IPv4 addresses only, so only those are asked for.
        hints.ai_family = AF_INET;
        // Fixing the socket type keeps getaddrinfo from listing an address once per socket type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        if (getaddrinfo(hostName.c_str(), nullptr, &hints, &result) == 0) {
            for (addrinfo* it = result; it; it = it->ai_next) {
                char text[INET_ADDRSTRLEN] = {};
                auto* in = reinterpret_cast<sockaddr_in*>(it->ai_addr);
                if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) state->addresses.emplace_back(text);
            }
            freeaddrinfo(result);
        }
        // Set last, also after a failed lookup; the release store makes the finished list visible
        // to the acquiring reader.
        state->done.store(true, std::memory_order_release);
    }).detach();
}

const std::vector<std::string>& HostLookup::addresses() const {
    static const std::vector<std::string> none;
    return isDone() ? state_->addresses : none;
}

}  // namespace Framework
