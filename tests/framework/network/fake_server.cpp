/*
 * Plays the server side of a connection on loopback, with each test supplying the steps as a
 * script. The constructor opens a listening port, and Serve or ServeForever starts threads that
 * accept a client and run the script on a FakeConnection. Packets are a four-byte little-endian
 * length followed by the body. Handshake exchanges RSA blocks and sets up the RC4 key that
 * ReadTrafficPacket then needs. With Serve, the first failure a script leaves on its connection is
 * kept for the test to read.
 */
#include "tests/framework/network/fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

#include "tests/framework/network/test_keys.h"
#include "tests/framework/network/wire_bytes.h"
#include "tests/support/temp_dir.h"

namespace velde::test {

namespace {

// Limits each single wait for data, not a whole packet: the time starts again whenever some bytes
// arrive.
constexpr int kTimeoutMs = 15000;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Needs at least four bytes. Going through uint8_t keeps bytes above 0x7F from being sign-extended
// into the higher ones. 2C 01 00 00 gives 44 + 1 * 256 = 300.
int32_t LittleEndian(const std::string& b) {
    return static_cast<int32_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8 |
                                static_cast<uint8_t>(b[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[3])) << 24);
}

}  // namespace

FakeConnection::~FakeConnection() { Close(); }

void FakeConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the descriptor as gone, so the destructor doesn't close the number a second time after
    // a script has called Close.
    fd_ = -1;
}

void FakeConnection::ShutdownWrite() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

bool FakeConnection::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
        // into an error return instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Sends a prefix with no body, so a script can announce a length it never delivers, or a negative
// one.
bool FakeConnection::SendLength(int32_t length) { return Send(Int32Bytes(length)); }

bool FakeConnection::SendPacket(const std::string& body) {
    return Send(Int32Bytes(static_cast<int32_t>(body.size())) + body);
}

bool FakeConnection::ReadExactly(size_t count, std::string& out) {
    out.resize(count);
    size_t got = 0;
    while (got < count) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kTimeoutMs) <= 0) return false;
        ssize_t n = ::recv(fd_, out.data() + got, count - got, 0);
        // Zero means the peer closed and a negative value is an error; either way the packet is
        // incomplete and out holds only part of it.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

std::optional<std::string> FakeConnection::ReadPacket() {
    std::string prefix, body;
    if (!ReadExactly(4, prefix)) return std::nullopt;
    int32_t length = LittleEndian(prefix);
    // The sign is checked before the cast, since -1 as size_t would ask for an enormous buffer.
    // Length 0 is valid and gives an empty body.
    if (length < 0 || !ReadExactly(static_cast<size_t>(length), body)) return std::nullopt;
    return body;
}

bool FakeConnection::WaitForClose() {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kTimeoutMs) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Data still arriving is read and dropped. A reset connection counts as closed just like
        // an orderly end.
        if (n <= 0) return true;
    }
}

bool FakeConnection::Handshake(const Framework::RSACryptoService& serverKeys, int32_t rc4Key) {
    std::string sign(100, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(sign.data()), static_cast<int>(sign.size()));
    auto signBlock = serverKeys.Encrypt(reinterpret_cast<const uint8_t*>(sign.data()), sign.size());
    if (!SendPacket(std::string(signBlock.begin(), signBlock.end()))) return failure = "send sign", false;
    auto answer = ReadPacket();
    // Only a peer that can decrypt the block is able to return these 100 random bytes, so a match
    // shows it holds the right private key.
    if (!answer || *answer != sign) return failure = "sign answer differs", false;
    auto verify = ReadPacket();
    if (!verify || verify->size() != 128) return failure = "verify block size", false;
    verifyBytes = serverKeys.Decrypt(reinterpret_cast<const uint8_t*>(verify->data()), verify->size());
    if (verifyBytes.size() != 8) return failure = "verify bytes", false;
    if (!SendPacket(std::string(verifyBytes.begin(), verifyBytes.end()))) return failure = "send echo", false;
    // Four key bytes and eight of filler make a plaintext of 12 bytes.
    std::string key = Int32Bytes(rc4Key) + "padding!";
    auto keyBlock = serverKeys.Encrypt(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    if (!SendPacket(std::string(keyBlock.begin(), keyBlock.end()))) return failure = "send key", false;
    rc4_.rc4_key = rc4Key;
    rc4_.CreateContext();
    return true;
}

std::optional<std::string> FakeConnection::ReadTrafficPacket() {
    auto body = ReadPacket();
    // RC4 deciphers with the same operation that enciphers, so the body is transformed in place.
    if (body) rc4_.RC4_Transform(reinterpret_cast<uint8_t*>(body->data()), body->size());
    return body;
}

FakeServer::FakeServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which lets the system choose a free one; getsockname reads it back
    // below. Parallel test runs therefore don't collide.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
        throw std::runtime_error("fake server cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

FakeServer::~FakeServer() {
    // The order matters: the flag is set before the shutdown wakes waiting threads, so they see it
    // and don't accept, and the socket is closed only after they have been joined.
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    Join();
    ::close(listen_fd_);
}

void FakeServer::Serve(Script script) {
    threads_.emplace_back([this, script = std::move(script), failure = failure_, failed = failed_] {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, kTimeoutMs) > 0 && !stop_) {
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd >= 0) {
                FakeConnection connection(fd);
                script(connection);
                // Scripts may fail on several threads at once; the exchange lets only the first of
                // them write the text.
                if (!connection.failure.empty() && !failed->exchange(true)) *failure = connection.failure;
            }
        }
        ++finished_;
    });
}

void FakeServer::ServeForever(Script script) {
    threads_.emplace_back([this, script = std::move(script)] {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // The short wait makes the loop look at stop_ about every 50 ms even when no client
            // comes.
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            FakeConnection connection(fd);
            script(connection);
            ++finished_;
        }
    });
}

// With a ServeForever thread running this returns only once stop_ is set, which the destructor
// does first.
void FakeServer::Join() {
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

std::string FakeServer::failure() const { return failed_->load() ? *failure_ : std::string(); }

// The mirror image of ClientKeys: this side holds its own private key and the client's public one.
// Both must be given the same set, or the handshake fails.
std::unique_ptr<Framework::RSACryptoService> ServerKeys(char set) {
    const auto& keys = TestKeys(set);
    return Framework::RSACryptoService::FromKeyFiles(Bytes(ReadFile(keys.serverPrivatePem)),
                                                     Bytes(ReadFile(keys.clientPublicPem)));
}

SocketConfigTexts ClientKeys(char set) {
    const auto& keys = TestKeys(set);
    return {keys.serverPublicKeyText, keys.clientPrivateKeyText};
}

// The port is bound so that the system picks a free one, but listen is never called, so a
// connection attempt is refused rather than left hanging.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace velde::test
