#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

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

// A server that streams 16-byte packets until stopped, once the handshake is done.
void StreamSmallPackets(FakeServer& server, const RSACryptoService& keys, std::atomic<bool>& stop) {
    server.Serve([&keys, &stop](FakeConnection& c) {
        if (!c.Handshake(keys)) return;
        std::string burst;
        for (int i = 0; i < 256; ++i) burst += Int32Bytes(12) + Int32Bytes(i) + std::string(8, 'p');
        while (!stop && c.Send(burst)) {
        }
    });
}

// Closes the client while the server streams, and lets libevent close the descriptor as the
// next frame's poll would: until then a server blocked on our full window would wait forever.
void StopStream(SocketClient& client, FakeServer& server, std::atomic<bool>& stop) {
    stop = true;
    client.connection.Close();
    client.connection.Poll();
    server.Join();
}

TEST(SocketTransport, EachPollKeepsToItsByteBudgetUnderAStream) {
    auto keys = ServerKeys();
    FakeServer server;
    std::atomic<bool> stop{false};
    StreamSmallPackets(server, *keys, stop);
    LogCapture log;
    SocketConfig config = TestSocketConfig();
    config.pollBudgetBytes = 100 * 1024;
    config.pollBudget = std::chrono::seconds(10);  // only the bytes count here
    SocketClient client(config);
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    size_t mostBytes = 0, total = 0, fullPolls = 0;
    // A fixed amount of streamed data rather than a fixed time; the wall-clock deadline only
    // guards against a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (total < 200000 && std::chrono::steady_clock::now() < deadline) {
        client.packets.clear();
        client.connection.Poll();
        mostBytes = std::max(mostBytes, client.connection.lastPollBytes());
        if (client.connection.lastPollBytes() == config.pollBudgetBytes) ++fullPolls;
        total += client.packets.size();
    }
    StopStream(client, server, stop);
    EXPECT_GE(total, 200000u);
    // Reads stop at the budget; under a stream that outpaces the polls, some polls use it all.
    EXPECT_LE(mostBytes, config.pollBudgetBytes);
    EXPECT_GT(fullPolls, 0u);
}

TEST(SocketTransport, EachPollStopsReadingOnceItsTimeIsSpent) {
    auto keys = ServerKeys();
    FakeServer server;
    std::atomic<bool> stop{false};
    StreamSmallPackets(server, *keys, stop);
    LogCapture log;
    // A budget clock that moves 1 ms each time the budget is looked at: with a budget of
    // 2.5 ms a poll looks at its start, before its first and second read (1 and 2 ms), and
    // stops before a third (3 ms).
    auto ticks = std::make_shared<int64_t>(0);
    SocketConfig config = TestSocketConfig();
    config.pollBudget = std::chrono::microseconds(2500);
    config.budgetClock = [ticks] { return std::chrono::milliseconds(++*ticks); };
    SocketClient client(config);
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    int mostReads = 0;
    size_t total = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (total < 100000 && std::chrono::steady_clock::now() < deadline) {
        client.packets.clear();
        client.connection.Poll();
        mostReads = std::max(mostReads, client.connection.lastPollReads());
        total += client.packets.size();
    }
    StopStream(client, server, stop);
    EXPECT_GE(total, 100000u);
    EXPECT_EQ(mostReads, 2);
}

// A 16 MiB packet at 60 frames a second: the poll reads what is waiting, up to its budget,
// instead of one 4 KiB read per frame.
TEST(SocketTransport, ALargePacketArrivesWithinAFewFrames) {
    auto keys = ServerKeys();
    FakeServer server;
    const std::string body = Int32Bytes(9) + RandomBytes(16 * 1024 * 1024 - 4);
    server.Serve([&](FakeConnection& c) {
        if (c.Handshake(*keys) && c.SendPacket(body)) c.WaitForClose();
    });
    LogCapture log;
    // The byte budget (the default 4 MiB a poll) is what this is about: the time budget would
    // make the frame count depend on how fast this machine reads (a sanitizer build reads
    // several times slower); it has tests of its own above.
    SocketConfig config = TestSocketConfig();
    config.pollBudget = std::chrono::seconds(10);
    SocketClient client(config);
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    int frames = 0;
    const auto frame = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    while (client.packets.empty() && frames < 1000) {
        client.connection.Poll();
        ++frames;
        next += frame;
        std::this_thread::sleep_until(next);  // the rest of the frame, as the engine would spend it
    }
    ASSERT_EQ(client.packets.size(), 1u) << frames << " frames";
    EXPECT_TRUE(client.packets[0] == body);
    EXPECT_LE(frames, 10);
    client.connection.Close();
    server.Join();
}

// The scripts send every frame while the server, after a few packets, closes: first its
// sending side (the client reads the end of the stream and goes on writing), then the whole
// connection with the client's calls unread. The writes after that fail with EPIPE: that must
// reach the error or end-of-stream path, not end the process with SIGPIPE. Run in a fresh
// process whose SIGPIPE is as a program starts.
TEST(SocketTransportDeathTest, APeerClosingWhileTheScriptsSendIsNotFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        signal(SIGPIPE, SIG_DFL);
        auto keys = ServerKeys();
        FakeServer server;
        server.Serve([&](FakeConnection& c) {
            if (!c.Handshake(*keys)) return;
            for (int i = 0; i < 3; ++i) c.ReadTrafficPacket();
            c.ShutdownWrite();
            for (int i = 0; i < 3; ++i) c.ReadTrafficPacket();
            c.Close();
        });
        velde::Log::SetMinimumLevel(velde::LogLevel::Error);
        SocketClient client;
        if (!client.ConnectTo(server) || !client.WaitReady()) std::_Exit(2);
        const std::string call(2000, 'c');
        int framesAfterEvent = 0;
        for (int frame = 0; frame < 5000 && framesAfterEvent < 50; ++frame) {
            client.connection.SendBytes(reinterpret_cast<const uint8_t*>(call.data()), call.size());
            client.connection.Poll();
            if (client.events.size() > 1) ++framesAfterEvent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool reported = client.events.size() > 1 &&
                              (client.events[1].name == "OnEOF" || client.events[1].name == "OnError");
        client.connection.Close();
        server.Join();
        std::_Exit(reported ? 0 : 3);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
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
