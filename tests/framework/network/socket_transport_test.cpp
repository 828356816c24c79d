#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>

#include "engine/core/log.h"
#include "framework/network/socket_connection.h"
#include "tests/framework/network/fake_server.h"
#include "tests/framework/network/socket_client.h"
#include "tests/framework/network/wire_bytes.h"

namespace Framework {
namespace {

using namespace velde::test;
using velde::LogCapture;
using velde::LogLevel;

TEST(SocketTransport, ConnectIsRefusedOutsideTheNoneState) {
    FakeServer server;
    server.Serve([](FakeConnection& c) { c.WaitForClose(); });
    LogCapture log;
    SocketClient client;
    ASSERT_EQ(client.connection.Connect("127.0.0.1", server.port()), 0);
    EXPECT_EQ(client.connection.GetSocketState(), SocketState::Connecting);
    EXPECT_TRUE(log.Contains(LogLevel::Info, fmt::format("网络连接当前状态：正在连接... (ip:127.0.0.1, 端口:{0}, 平台:Linux)",
                                                         server.port())));
    EXPECT_EQ(client.connection.Connect("127.0.0.1", server.port()), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "socket 正在连接中，请耐心等待。"));
    ASSERT_TRUE(client.PollUntil([&] { return client.connection.GetSocketState() == SocketState::Connected; }));
    EXPECT_EQ(client.connection.Connect("127.0.0.1", server.port()), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "socket 已处于连接状态，如需重连，请使用ReConnect函数。"));
    EXPECT_EQ(client.events.size(), 1u);
    client.connection.Close();
    EXPECT_EQ(client.connection.GetSocketState(), SocketState::None);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "关闭网络连接[test]"));
    EXPECT_EQ(client.connection.ip(), "");
    EXPECT_EQ(client.connection.port(), 0);
    server.Join();
}

TEST(SocketTransport, RefusedConnectionIsAnErrorEvent) {
    LogCapture log;
    SocketClient client;
    int port = ClosedPort();
    ASSERT_EQ(client.connection.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(client.PollUntil([&] { return !client.events.empty(); }));
    EXPECT_EQ(client.events[0].name, "OnError");
    EXPECT_TRUE(client.events[0].code & 32);
    EXPECT_EQ(client.connection.GetSocketState(), SocketState::Error);
    EXPECT_EQ(client.connection.Connect("127.0.0.1", port), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "socket 当前状态异常，请使用ReConnect函数重连。"));
    // The scripts reconnect explicitly; a refused reconnect reports the same way.
    EXPECT_EQ(client.connection.FastReconnect(), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "快速重连[test]"));
    ASSERT_TRUE(client.PollUntil([&] { return client.events.size() == 2; }));
    EXPECT_EQ(client.events[1].name, "OnError");
}

TEST(SocketTransport, AddressTextsThatDoNotParse) {
    for (std::string ip : {"::1", "[::1]", "fe80::1", "not-an-ip", "300.1.1.1", ""}) {
        LogCapture log;
        SocketClient client;
        EXPECT_LT(client.connection.Connect(ip, 80), 0) << ip;
        EXPECT_TRUE(log.Contains(LogLevel::Error, "evutil_parse_sockaddr_port failed! addr:" + ip + ":80")) << ip;
        EXPECT_EQ(client.connection.GetSocketState(), SocketState::None);
        EXPECT_EQ(client.connection.ip(), "");
    }
    LogCapture log;
    SocketClient client;
    EXPECT_LT(client.connection.Connect("127.0.0.1", 70000), 0);
}

TEST(SocketTransport, WritesWithoutAConnection) {
    LogCapture log;
    SocketClient client;
    const uint8_t byte = 1;
    EXPECT_FALSE(client.connection.SendBytes(&byte, 1));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "_bufferEvent or buffer zero"));
    EXPECT_FALSE(client.connection.SendBytes(&byte, 0));
}

TEST(SocketTransport, ReconnectionPaths) {
    FakeServer server;
    LogCapture log;
    SocketClient client;
    EXPECT_EQ(client.connection.FastReconnect(), -1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Reconnect failed. Ip is null or empty. Socket name:test"));

    std::atomic<int> accepted{0};
    server.ServeForever([&](FakeConnection& c) {
        ++accepted;
        c.WaitForClose();
    });
    ASSERT_EQ(client.connection.Connect("127.0.0.1", server.port()), 0);
    ASSERT_TRUE(client.PollUntil([&] { return accepted == 1 && client.events.size() == 1; }));
    EXPECT_EQ(client.connection.FastReconnect(), 0);
    ASSERT_TRUE(client.PollUntil([&] { return accepted == 2 && client.events.size() == 2; }));
    EXPECT_EQ(client.connection.Reconnect("127.0.0.1", server.port()), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, fmt::format("开始重连[test], ip:127.0.0.1, port:{0}", server.port())));
    ASSERT_TRUE(client.PollUntil([&] { return accepted == 3 && client.events.size() == 3; }));
    // A socket that connected by address reconnects there, without a lookup.
    EXPECT_EQ(client.connection.ReconnectHost("no-such-host.invalid", 1), 0);
    EXPECT_FALSE(client.connection.hostWaitRunning());
    ASSERT_TRUE(client.PollUntil([&] { return accepted == 4 && client.events.size() == 4; }));
    for (const auto& e : client.events) EXPECT_EQ(e.name, "OnConnected");
    client.connection.Close();
}

TEST(SocketTransport, HostNames) {
    FakeServer server;
    server.Serve([](FakeConnection& c) { c.WaitForClose(); });
    LogCapture log;
    SocketClient client;
    EXPECT_EQ(client.connection.ConnectHost("localhost", server.port()), 0);
    EXPECT_EQ(client.connection.hostName(), "localhost");
    ASSERT_TRUE(client.PollUntil([&] { return client.connection.GetSocketState() == SocketState::Connected; }));
    EXPECT_EQ(client.connection.ip(), "127.0.0.1");
    client.connection.Close();
    server.Join();

    // A name that does not resolve: no state change, no callback, whether the lookup fails
    // or outlives the wait. (Without a reachable name server the lookup itself may take longer
    // than this test waits; the outcome must be the same either way.)
    SocketClient lost;
    lost.connection.ConnectHost("no-such-host.invalid", 80);
    lost.PollUntil(
        [&] {
            lost.gameTime += 0.1;
            return !lost.connection.hostWaitRunning();
        },
        3);
    EXPECT_EQ(lost.connection.GetSocketState(), SocketState::None);
    EXPECT_TRUE(lost.events.empty());

    // Past its time the wait logs once and still takes the result, frame by frame: here a
    // refused connection once the lookup is in.
    SocketClient slow;
    slow.connection.ConnectHost("localhost", ClosedPort());
    slow.gameTime = 5.5;
    ASSERT_TRUE(slow.PollUntil([&] { return !slow.events.empty(); }));
    EXPECT_EQ(slow.events[0].name, "OnError");
    EXPECT_LE(log.Count("WaitHostGetAddress TimeOut"), 1u);
}

// CPU time of this thread: unlike the wall clock, it does not count the time the machine
// spends on other work, so the measured maximum is the poll's own cost.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(SocketTransport, OnePollStaysWithinAFrameUnderAStream) {
    auto keys = ServerKeys();
    FakeServer server;
    std::atomic<bool> stop{false};
    constexpr size_t kFramed = 16;  // a 12-byte body behind its length
    server.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keys)) return;
        std::string burst;
        for (int i = 0; i < 256; ++i) burst += Int32Bytes(12) + Int32Bytes(i) + std::string(8, 'p');
        while (!stop && c.Send(burst)) {
        }
    });
    LogCapture log;
    SocketClient client;
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    double longest = 0;
    size_t mostPackets = 0, total = 0, polls = 0;
    // A fixed amount of streamed data rather than a fixed time: a poll that kept
    // dispatching while the server streams would take the whole stream in one call.
    // The wall-clock deadline only guards against a hang; nothing is measured with it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (total < 200000 && std::chrono::steady_clock::now() < deadline) {
        client.packets.clear();
        double start = ThreadSeconds();
        client.connection.Poll();
        longest = std::max(longest, ThreadSeconds() - start);
        mostPackets = std::max(mostPackets, client.packets.size());
        total += client.packets.size();
        ++polls;
    }
    stop = true;
    client.connection.Close();
    // libevent closes the descriptor in its next pass, as the next frame's poll would; until
    // then a server blocked on our full receive window would wait forever.
    client.connection.Poll();
    server.Join();
    EXPECT_GE(total, 200000u);
    // Each poll takes at most one bounded read from the stream ...
    EXPECT_LE(mostPackets, SocketConnection::kMaxReadPerPoll / kFramed + 1);
    // ... and so stays within a 60 fps frame.
    EXPECT_LT(longest, 1.0 / 60) << "longest poll " << longest * 1000 << " ms";
}

TEST(SocketTransport, TwoConnectionsKeepTheirOwnKeystreams) {
    auto keysA = ServerKeys('a'), keysB = ServerKeys('b');
    FakeServer serverA, serverB;
    std::vector<std::string> gotA, gotB;
    serverA.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keysA, 0x11111111)) return;
        for (int i = 0; i < 3; ++i) gotA.push_back(c.ReadTrafficPacket().value_or("?"));
    });
    serverB.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keysB, 0x22222222)) return;
        for (int i = 0; i < 3; ++i) gotB.push_back(c.ReadTrafficPacket().value_or("?"));
    });
    SocketClient a('a', 1 << 24, 1), b('b', 1 << 24, 2);
    ASSERT_TRUE(a.ConnectTo(serverA));
    ASSERT_TRUE(b.ConnectTo(serverB));
    ASSERT_TRUE(a.PollUntil([&] {
        b.connection.Poll();
        return a.connection.GetSessionState() == SessionState::Traffic &&
               b.connection.GetSessionState() == SessionState::Traffic;
    }));
    for (int i = 0; i < 3; ++i) {
        std::string ma = "to A #" + std::to_string(i), mb = "to B, message " + std::to_string(i);
        a.connection.SendBytes(reinterpret_cast<const uint8_t*>(ma.data()), ma.size());
        b.connection.SendBytes(reinterpret_cast<const uint8_t*>(mb.data()), mb.size());
    }
    ASSERT_TRUE(a.PollUntil([&] {
        b.connection.Poll();
        return serverA.finished() == 1 && serverB.finished() == 1;
    }));
    serverA.Join();
    serverB.Join();
    EXPECT_EQ(gotA, (std::vector<std::string>{"to A #0", "to A #1", "to A #2"}));
    EXPECT_EQ(gotB, (std::vector<std::string>{"to B, message 0", "to B, message 1", "to B, message 2"}));
}

TEST(SocketTransport, ManyConnectCloseCyclesLeaveNothingBehind) {
    auto keys = ServerKeys();
    FakeServer server;
    server.ServeForever([&](FakeConnection& c) {
        if (c.Handshake(*keys)) c.WaitForClose();
    });
    LogCapture log;
    SocketClient client;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(client.connection.Connect("127.0.0.1", server.port()), 0) << i;
        ASSERT_TRUE(client.WaitReady()) << i;
        client.connection.Close();
    }
    EXPECT_EQ(client.ready, 100);
}

}  // namespace
}  // namespace Framework
