/*
 * Runs a client connection against scripted loopback servers to check the handshake and the
 * length-prefixed framing. A session moves through Sign, Verify and ReceiveKey to Traffic, and the
 * faults here show which bad packets leave the state alone and which end the session or the
 * stream. Each server script runs alongside the test, which must keep polling the client for
 * anything to advance. Scripts that end in WaitForClose need the client closed before the server
 * is joined.
 */
#include "framework/network/socket_connection.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/core/log.h"
#include "tests/framework/network/fake_server.h"
#include "tests/framework/network/socket_client.h"
#include "tests/framework/network/wire_bytes.h"

namespace Framework {
namespace {

using namespace velde::test;
using velde::LogCapture;
using velde::LogLevel;

// Encrypts by explicit length, so zero bytes in the plain text are kept, and returns the block as
// a string ready for SendPacket.
std::string Block(const RSACryptoService& keys, const std::string& plain) {
    auto b = keys.Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    return {b.begin(), b.end()};
}

TEST(SocketHandshake, ReachesTrafficAndEnciphersOnlyTrafficBodies) {
    auto keys = ServerKeys();
    FakeServer server;
    // Written by the server script and captured by reference, so they are read only after Join.
    std::string first, second;
    server.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keys, 0x01020304)) return;
        // A 255 among the client's verification bytes is noted as a failure, which the test sees
        // through server.failure() after joining.
        for (uint8_t b : c.verifyBytes)
            if (b == 255) c.failure = "verification byte 255";
        first = c.ReadTrafficPacket().value_or("");
        second = c.ReadTrafficPacket().value_or("");
        c.SendPacket(Int32Bytes(2001) + "hi");
    });
    LogCapture log;
    SocketClient client;
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    EXPECT_EQ(client.ready, 1);
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0].name, "OnConnected");
    EXPECT_EQ(client.events[0].code, 128);
    // Two bodies of different lengths: the second deciphers correctly only if the keystream
    // carries on after the first body's 3 bytes instead of starting again.
    const std::string a = "abc", b = "defgh";
    EXPECT_TRUE(client.connection.SendBytes(reinterpret_cast<const uint8_t*>(a.data()), a.size()));
    EXPECT_TRUE(client.connection.SendBytes(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    ASSERT_TRUE(client.PollUntil([&] { return client.packets.size() == 1; }));
    server.Join();
    EXPECT_EQ(server.failure(), "");
    // The server deciphered both bodies with one keystream keyed by the 4 key bytes.
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, b);
    // The reply arrives exactly as the server wrote it: the client applies no cipher to the bodies
    // it receives.
    EXPECT_EQ(client.packets[0], Int32Bytes(2001) + "hi");
    EXPECT_TRUE(log.Contains("网络连接当前状态：已发送校验数据给服务端。"));
    EXPECT_TRUE(log.Contains("网络连接当前状态：校验结果 -> 成功"));
    EXPECT_TRUE(log.Contains("网络连接当前状态：成功收到RC4密钥。进入游戏模式，可正常发送和接收协议数据。"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "网络连接当前状态：连接成功, ID:0, Code:128, Msg:"));
}

TEST(SocketHandshake, WrongSizesAndBadBlocksKeepTheState) {
    auto keys = ServerKeys();
    FakeServer server;
    // Shared between the server script and the test, hence atomic.
    std::atomic<bool> proceed{false};
    server.Serve([&](FakeConnection& c) {
        // One byte below and one byte above the required 128. Both are dropped with a length
        // error, and the session goes on waiting for a sign block.
        c.SendPacket(std::string(127, 'x'));
        c.SendPacket(std::string(129, 'x'));
        c.SendPacket(RandomBytes(128));  // does not decrypt
        // That block ends a receive pass; the real sign block follows once the client saw it.
        while (!proceed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!c.Handshake(*keys)) return;
        c.WaitForClose();
    });
    LogCapture log;
    SocketClient client;
    ASSERT_TRUE(client.ConnectTo(server));
    bool sawError = client.PollUntil([&] { return log.Count("网络协议错误，请检查前后端协议是否一致！ INFO:") == 1; });
    // Set before the assertion, because a failing ASSERT leaves the test at once and the script
    // would go on spinning in its wait loop.
    proceed = true;
    ASSERT_TRUE(sawError);
    EXPECT_EQ(client.connection.GetSessionState(), SessionState::Sign);
    ASSERT_TRUE(client.WaitReady());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "服务端校验包长度错误，应该是128，当前是127"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "服务端校验包长度错误，应该是128，当前是129"));
    // Exactly one: the two wrong sizes have their own message, and only the block that does not
    // decrypt counts as a protocol error.
    EXPECT_EQ(log.Count("网络协议错误，请检查前后端协议是否一致！ INFO:"), 1u);
    client.connection.Close();
    server.Join();
    EXPECT_EQ(server.failure(), "");
}

// Runs the handshake up to the echo, then `afterSign` on the server side.
void RunUntilEcho(FakeServer& server, const RSACryptoService& keys, std::function<void(FakeConnection&, std::string)> afterSign) {
    // `keys` is held by reference and must outlive the script, while `afterSign` is copied because
    // the parameter is gone once this function returns.
    server.Serve([&keys, afterSign](FakeConnection& c) {
        std::string sign = RandomBytes(50);
        c.SendPacket(Block(keys, sign));
        // ReadPacket gives an optional, so a missing packet also compares unequal and is recorded
        // as a failed answer.
        if (c.ReadPacket() != sign) return void(c.failure = "sign answer");
        auto verify = c.ReadPacket();
        if (!verify) return void(c.failure = "no verify block");
        // The client's verification data comes encrypted for the server. The plain bytes go to
        // `afterSign`, which decides what to echo.
        auto bytes = keys.Decrypt(reinterpret_cast<const uint8_t*>(verify->data()), verify->size());
        afterSign(c, std::string(bytes.begin(), bytes.end()));
    });
}

TEST(SocketHandshake, EchoCases) {
    auto keys = ServerKeys();
    // `state` is the one reached by the echo alone. ReceiveKey is therefore only a stopover: the
    // key block sent next takes that case on to Traffic.
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> echo;
        SessionState state;
        const char* log;
    };
    // Extra bytes after a correct echo are ignored, a 7-byte echo is too short to compare and
    // leaves the state at Verify, and flipping the lowest bit of the first byte guarantees a
    // mismatch whatever the random data was.
    const std::vector<Case> cases = {
        {"longer echo passes", [](const std::string& v) { return v + "tail"; }, SessionState::ReceiveKey,
         "网络连接当前状态：校验结果 -> 成功"},
        {"short echo", [](const std::string& v) { return v.substr(0, 7); }, SessionState::Verify,
         "Error, reading verify data error!"},
        {"wrong echo", [](const std::string& v) { return std::string(1, char(v[0] ^ 1)) + v.substr(1); },
         SessionState::VerifyFailed, "网络连接当前状态：校验结果 -> 失败"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        // Captures the loop's case by reference, which holds because the server is joined before
        // the iteration ends.
        RunUntilEcho(server, *keys, [&](FakeConnection& conn, std::string verify) {
            conn.SendPacket(c.echo(verify));
            // A key block after a good echo; after a failed one, a packet nothing may take.
            if (c.state != SessionState::Verify) conn.SendPacket(Block(*keys, "\x01\x02\x03\x04"));
            conn.WaitForClose();
        });
        LogCapture log;
        SocketClient client;
        ASSERT_TRUE(client.ConnectTo(server));
        ASSERT_TRUE(client.PollUntil([&] { return log.Contains(c.log); })) << c.name;
        // The awaited log line appears before the following packet has necessarily been handled,
        // so a few more frames let the key block either complete the handshake or be refused.
        client.PollFor(0.05);
        if (c.state == SessionState::ReceiveKey) {
            EXPECT_EQ(client.connection.GetSessionState(), SessionState::Traffic) << c.name;
        } else {
            EXPECT_EQ(client.connection.GetSessionState(), c.state) << c.name;
            EXPECT_EQ(client.ready, 0) << c.name;
        }
        if (c.state == SessionState::VerifyFailed) {
            EXPECT_TRUE(log.Contains(LogLevel::Error, "Session Verify Failed!"));
        }
        client.connection.Close();
        server.Join();
    }
}

TEST(SocketHandshake, KeyBlockFaults) {
    auto keys = ServerKeys();
    FakeServer server;
    RunUntilEcho(server, *keys, [&](FakeConnection& conn, std::string verify) {
        // A correct echo brings the client to ReceiveKey, where the three faulty key packets are
        // tried: a wrong length, then 128 bytes that do not decrypt, then a valid block holding
        // only 3 bytes.
        conn.SendPacket(verify);
        conn.SendPacket(std::string(100, 'k'));
        conn.SendPacket(RandomBytes(128));
        conn.SendPacket(Block(*keys, "abc"));  // decrypts, but holds fewer than 4 bytes
        conn.WaitForClose();
    });
    LogCapture log;
    SocketClient client;
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.PollUntil([&] { return log.Contains("服务端rc4密钥包长度错误，应该是128，当前是100"); }));
    // Each fault ends a receive pass; the next packets are taken in later passes.
    ASSERT_TRUE(client.PollUntil([&] { return log.Count("网络协议错误，请检查前后端协议是否一致！ INFO:") >= 1; }));
    client.PollFor(0.05);
    // A faulty key packet neither advances the session nor drops it back, and the ready callback
    // must not have run.
    EXPECT_EQ(client.connection.GetSessionState(), SessionState::ReceiveKey);
    EXPECT_EQ(client.ready, 0);
    client.connection.Close();
    server.Join();
}

TEST(SocketFraming, SplitJoinedEmptyAndLargePackets) {
    auto keys = ServerKeys();
    FakeServer server;
    std::atomic<bool> go{false};
    server.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keys)) return;
        // A body delivered one byte per write.
        std::string framed = Int32Bytes(6) + Int32Bytes(7) + "ab";
        for (char ch : framed) {
            c.Send(std::string(1, ch));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Several packets in one write, an empty one among them.
        c.Send(Int32Bytes(4) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(5) + Int32Bytes(2) + "x" +
               Int32Bytes(4) + Int32Bytes(3));
        // The 4-byte id plus 32764 bytes make a body of 32768, which still fits the default pack;
        // the next packet is one byte larger.
        c.SendPacket(Int32Bytes(4) + std::string(32764, 'a'));
        c.SendPacket(Int32Bytes(5) + std::string(32765, 'b'));
        c.WaitForClose();
    });
    LogCapture log;
    SocketClient client;
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    // Seven frames were sent, but the empty one produces a warning instead of a callback, leaving
    // six.
    ASSERT_TRUE(client.PollUntil([&] { return client.packets.size() == 6; }));
    EXPECT_EQ(client.packets[0], Int32Bytes(7) + "ab");
    EXPECT_EQ(client.packets[1], Int32Bytes(1));
    EXPECT_EQ(client.packets[2], Int32Bytes(2) + "x");
    EXPECT_EQ(client.packets[3], Int32Bytes(3));
    EXPECT_EQ(client.packets[4].size(), 32768u);
    EXPECT_EQ(client.capacities[4], SocketConnection::defaultNetPackSize);
    EXPECT_EQ(client.packets[5].size(), 32769u);
    // Past the default size, the pack's capacity is the packet's own length, 32769.
    EXPECT_EQ(client.capacities[5], 32769);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Warning:Empty Network Package!"));
    client.connection.Close();
    server.Join();
}

TEST(SocketFraming, UnhandledTrafficPacketsAreReported) {
    auto keys = ServerKeys();
    FakeServer server;
    server.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keys)) return;
        c.SendPacket(Int32Bytes(77) + "zz");
        c.SendPacket(Int32Bytes(78));
        c.SendPacket("ab");  // too short to name a function
        c.WaitForClose();
    });
    LogCapture log;
    SocketClient client;
    // The listener still records each packet but answers that it did not handle it, which is what
    // triggers the warnings below.
    client.handled = false;
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    ASSERT_TRUE(client.PollUntil([&] { return client.packets.size() == 3; }));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Unpack Package Failed! PtoId:77, Size:6"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Unpack Package Failed! PtoId:78, Size:4"));
    // With only 2 bytes there is no full 4-byte id to read, so the id is reported as 0.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Unpack Package Failed! PtoId:0, Size:2"));
    // An unhandled packet is no stream fault: it costs a warning, and the packets behind it are
    // still delivered.
    EXPECT_EQ(log.Count("网络协议错误，请检查前后端协议是否一致！ INFO:"), 0u);
    client.connection.Close();
    server.Join();
}

TEST(SocketFraming, BadLengthsFailTheStream) {
    auto keys = ServerKeys();
    struct Case {
        int32_t length;
        const char* info;
    };
    // A negative length, a huge one (1 << 30 is 1073741824), and the closest one over the 65536
    // limit given to the client below.
    const std::vector<Case> cases = {
        {-5, "Network Package Size Less than Zero, Size:-5"},
        {1 << 30, "Network Package Size Greater than Limit, Size:1073741824, Limit:65536"},
        {65537, "Network Package Size Greater than Limit, Size:65537, Limit:65536"},
    };
    for (const auto& c : cases) {
        FakeServer server;
        server.Serve([&](FakeConnection& conn) {
            if (!conn.Handshake(*keys)) return;
            // The random bytes and the well-formed packet after the bad prefix are bait: once a
            // length is refused, the packet boundaries are lost and nothing further may be
            // delivered.
            conn.Send(Int32Bytes(c.length) + RandomBytes(300));
            conn.SendPacket(Int32Bytes(1));
            conn.WaitForClose();
        });
        LogCapture log;
        SocketClient client('a', 65536);
        ASSERT_TRUE(client.ConnectTo(server));
        ASSERT_TRUE(client.WaitReady());
        // The first event is the connection itself, so the second is the failure.
        ASSERT_TRUE(client.PollUntil([&] { return client.events.size() == 2; })) << c.info;
        client.PollFor(0.05);
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("网络协议错误，请检查前后端协议是否一致！ INFO:") + c.info));
        EXPECT_EQ(client.events[1].name, "OnError");
        EXPECT_EQ(client.events[1].code, 33);
        EXPECT_EQ(client.connection.GetSocketState(), SocketState::Error);
        EXPECT_TRUE(client.packets.empty());
        client.connection.Close();
        server.Join();
    }
}

TEST(SocketFraming, RandomBytesNeverCrash) {
    for (int round = 0; round < 5; ++round) {
        FakeServer server;
        server.Serve([&](FakeConnection& c) {
            // The first four bytes are taken as a length. Nearly all random values are negative or
            // over the limit and fail at once; a rare small one is treated as a packet, and the
            // stream then fails later or ends with the close.
            c.Send(RandomBytes(4096));
            c.Close();
        });
        LogCapture log;
        SocketClient client('a', 1 << 16);
        ASSERT_TRUE(client.ConnectTo(server));
        // Which event follows the connection depends on the random bytes, so its name is left
        // unchecked.
        ASSERT_TRUE(client.PollUntil([&] { return client.events.size() >= 2; }));
        EXPECT_NE(client.connection.GetSocketState(), SocketState::Connected);
        client.connection.Close();
        server.Join();
    }
}

TEST(SocketFraming, DropMidPacketThenAFreshConnection) {
    auto keys = ServerKeys();
    FakeServer server;
    server.Serve([&](FakeConnection& c) {
        // The prefix promises 128 bytes but only 60 follow, so the stream ends while the client is
        // still waiting for the rest of the body.
        c.Send(Int32Bytes(128) + std::string(60, 'h'));
        c.Close();
    });
    LogCapture log;
    SocketClient client;
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.PollUntil([&] { return client.events.size() == 2; }));
    EXPECT_EQ(client.events[1].name, "OnEOF");
    EXPECT_EQ(client.events[1].code, 17);
    EXPECT_EQ(client.connection.GetSocketState(), SocketState::Eof);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "网络连接当前状态：服务端主动断开连接。(EOF), ID:0, Code:17, Msg:"));
    // The first script is finished before the same server is given a second one for the reconnect.
    server.Join();
    server.Serve([&](FakeConnection& c) {
        if (c.Handshake(*keys)) c.WaitForClose();
    });
    // The remembered address survives the end of stream; the new stream starts with a fresh prefix.
    EXPECT_EQ(client.connection.FastReconnect(), 0);
    ASSERT_TRUE(client.WaitReady());
    client.connection.Close();
    server.Join();
    EXPECT_EQ(server.failure(), "");
}

}  // namespace
}  // namespace Framework
