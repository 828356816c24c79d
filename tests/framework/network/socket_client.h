/*
 * Gives the tests a listener that owns the connection it listens to, and a config built from test
 * keys. A test starts a connection, then polls it frame by frame until a condition on the recorded
 * events, packets or session state holds. Callbacks append to plain vectors without locks, so
 * polling and reading belong on one thread.
 */
#pragma once
// A SocketConnection driven the way a frame loop drives it, recording what it reports.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/network/socket_connection.h"
#include "tests/framework/network/fake_server.h"

namespace velde::test {

inline Framework::SocketConfig TestSocketConfig(char keys = 'a', int32_t maxPacketSize = 16 * 1024 * 1024) {
    SocketConfigTexts texts = ClientKeys(keys);
    Framework::SocketConfig config;
    config.rsaPublicKey = texts.rsaPublicKey;
    config.rsaPrivateKey = texts.rsaPrivateKey;
    config.maxPacketSize = maxPacketSize;
    return config;
}

struct SocketClient : Framework::SocketListener {
    struct Event {
        std::string name;
        int code;
    };
    std::vector<Event> events;
    int ready = 0;
    std::vector<std::string> packets;
    std::vector<int32_t> capacities;
    bool handled = true;
    double gameTime = 0;
    std::function<void(Framework::NetworkPack&)> onPacket;
    // Declared last on purpose: the recorders exist before the connection receives `this`, and
    // outlive it during destruction. Its clock lambda reads gameTime at each call, so a test moves
    // time by assigning that field.
    Framework::SocketConnection connection;

    explicit SocketClient(char keys = 'a', int32_t maxPacketSize = 16 * 1024 * 1024, int32_t id = 0)
        : SocketClient(TestSocketConfig(keys, maxPacketSize), id) {}
    explicit SocketClient(const Framework::SocketConfig& config, int32_t id = 0)
        : connection(id, "test", config, this, [this] { return gameTime; }) {}

    void OnSocketEvent(const char* name, int code, const std::string&) override { events.push_back({name, code}); }
    void OnSocketReady() override { ++ready; }
    bool OnTrafficPacket(Framework::NetworkPack& pack) override {
        // Copied by explicit size, so zero bytes survive, and before onPacket, which receives a
        // mutable pack.
        packets.emplace_back(reinterpret_cast<const char*>(pack.Data()), static_cast<size_t>(pack.GetSize()));
        capacities.push_back(pack.capacity());
        if (onPacket) onPacket(pack);
        return handled;
    }

    // Polls frame by frame until the condition holds or the (generous) deadline passes.
    bool PollUntil(const std::function<bool()>& done, double seconds = 15) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so one met by the last poll still counts,
        // and one already true returns without polling.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            connection.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Polls for a while without a condition (for "nothing else happens" checks).
    void PollFor(double seconds) {
        PollUntil([] { return false; }, seconds);
    }
    // True means only that the attempt started; the connected event comes through later polls.
    bool ConnectTo(const FakeServer& server) { return connection.Connect("127.0.0.1", server.port()) == 0; }
    bool WaitReady() {
        return PollUntil([&] { return connection.GetSessionState() == Framework::SessionState::Traffic; });
    }
};

}  // namespace velde::test
