#pragma once
// A client socket in the traffic state against the scripted loopback server, with a
// NetworkProtocol dispatching into a Lua state, for the send and receive benchmarks.

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "framework/network/network_protocol.h"
#include "framework/network/socket_connection.h"
#include "tests/framework/network/fake_server.h"
#include "tests/framework/network/socket_client.h"

namespace velde::bench {

// The schema of one call (id, name) of three integers and a string: the shape measured.
inline std::string MoveCallSchema(int id, const std::string& name) {
    std::string schema = "function_id:" + std::to_string(id) + ",function_name:" + name + "\n";
    for (const char* arg : {"0,class_index:-1,array:0,arg_name:self", "0,class_index:-1,array:0,arg_name:x",
                            "0,class_index:-1,array:0,arg_name:y", "0,class_index:-1,array:0,arg_name:z",
                            "1,class_index:-1,array:0,arg_name:name"})
        schema += std::string("arg_type:") + arg + "\n";
    return schema;
}

struct TrafficClient : Framework::SocketListener {
    Framework::SocketConnection connection;
    std::unique_ptr<Framework::NetworkProtocol> protocol;

    explicit TrafficClient(lua_State* L)
        : connection(7, "bench", velde::test::TestSocketConfig('a'), this, [] { return 0.0; }) {
        Framework::NetworkProtocol::SetMainLuaState([L] { return L; });
        protocol = std::make_unique<Framework::NetworkProtocol>(connection);
    }
    ~TrafficClient() override {
        connection.Close();
        Framework::NetworkProtocol::SetMainLuaState(nullptr);
    }

    void OnSocketEvent(const char*, int, const std::string&) override {}
    void OnSocketReady() override {}
    bool OnTrafficPacket(Framework::NetworkPack& pack) override { return protocol->UnpackNetworkPack(pack); }

    bool ConnectAndWait(int port) {
        if (connection.Connect("127.0.0.1", port) != 0) return false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (connection.GetSessionState() != Framework::SessionState::Traffic) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            connection.Poll();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

// Keeps the per-packet information lines of the network layer off the terminal (they are
// still formatted: that cost is part of what is measured).
struct QuietLog {
    QuietLog() { velde::Log::SetMinimumLevel(velde::LogLevel::Warning); }
    ~QuietLog() { velde::Log::SetMinimumLevel(velde::LogLevel::Info); }
};

}  // namespace velde::bench
