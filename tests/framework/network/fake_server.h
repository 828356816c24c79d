#pragma once
// A scripted game server on loopback for fault cases: each accepted connection runs a
// script of blocking socket steps on the server's own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/network/rc4.h"
#include "framework/network/rsa_crypto_service.h"

namespace velde::test {

class FakeConnection {
public:
    explicit FakeConnection(int fd) : fd_(fd) {}
    ~FakeConnection();

    bool Send(const std::string& bytes);
    bool SendPacket(const std::string& body);
    bool SendLength(int32_t length);
    // The next packet's body, or nullopt when the peer closed or nothing came in time.
    std::optional<std::string> ReadPacket();
    // True when the peer closed the connection (read returns 0) within the time limit.
    bool WaitForClose();
    void Close();
    // Ends the sending direction (the peer reads the end of the stream); reading goes on.
    void ShutdownWrite();

    // Server side of the handshake with these keys: sign, check the answer, echo the
    // verification bytes, send the RC4 key. False (with `failure` set) on any mismatch.
    bool Handshake(const Framework::RSACryptoService& serverKeys, int32_t rc4Key = 0x1A2B3C4D);
    // Reads a traffic packet and deciphers it with the key sent by Handshake.
    std::optional<std::string> ReadTrafficPacket();

    std::string failure;
    std::vector<uint8_t> verifyBytes;

private:
    bool ReadExactly(size_t count, std::string& out);
    int fd_;
    Framework::RC4 rc4_;
};

class FakeServer {
public:
    using Script = std::function<void(FakeConnection&)>;
    FakeServer();
    ~FakeServer();

    int port() const { return port_; }
    // Runs the script for one accepted connection on a thread of its own. Scripts given
    // before earlier ones accepted take connections in no fixed order.
    void Serve(Script script);
    // Accepts and closes connections until stopped, answering each with the script.
    void ServeForever(Script script);
    // Waits until every script given so far has finished.
    void Join();
    // Number of scripts that finished, and the first failure any of them reported.
    int finished() const { return finished_.load(); }
    std::string failure() const;

private:
    int listen_fd_ = -1;
    int port_ = 0;
    std::vector<std::thread> threads_;
    std::atomic<int> finished_{0};
    std::atomic<bool> stop_{false};
    std::shared_ptr<std::string> failure_ = std::make_shared<std::string>();
    std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
};

// The session keys of test set `set` as the server holds them.
std::unique_ptr<Framework::RSACryptoService> ServerKeys(char set = 'a');
// Keys of test set `set` as the client settings hold them.
struct SocketConfigTexts {
    std::string rsaPublicKey, rsaPrivateKey;
};
SocketConfigTexts ClientKeys(char set = 'a');
// A loopback port with nothing listening on it.
int ClosedPort();

}  // namespace velde::test
