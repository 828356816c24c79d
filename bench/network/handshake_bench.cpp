// The client's side of the session handshake (decrypt the sign block and answer it, encrypt
// the verification bytes, check the echo, decrypt the key block and key the cipher) against
// the same RSA work done with OpenSSL directly: two RSA-1024 decrypts and one encrypt.
//
// The server's side runs on the bench thread between the client's polls, with its blocks
// made in advance where it can; only the client's polls from the sign block to the traffic
// state are timed, on this thread's CPU clock (so time the machine spends elsewhere while a
// poll is in a system call does not count; the baseline's CPU column compares with it).

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/framework/network/fake_server.h"
#include "tests/framework/network/socket_client.h"
#include "tests/framework/network/test_keys.h"
#include "tests/framework/network/wire_bytes.h"

namespace {

using namespace velde;
// This thread's CPU time.
std::chrono::nanoseconds ThreadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

std::string Block(const Framework::RSACryptoService& keys, const std::string& plain) {
    auto b = keys.Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    return {b.begin(), b.end()};
}

int ListenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) return -1;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Whole packets read so far from a non-blocking server socket.
struct PacketReader {
    std::string buffer;
    std::vector<std::string> packets;
    void Pump(int fd) {
        char chunk[4096];
        for (;;) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        while (buffer.size() >= 4) {
            int32_t length = 0;
            for (int i = 0; i < 4; ++i) length |= static_cast<int32_t>(static_cast<uint8_t>(buffer[i])) << (8 * i);
            if (buffer.size() < 4 + static_cast<size_t>(length)) break;
            packets.push_back(buffer.substr(4, static_cast<size_t>(length)));
            buffer.erase(0, 4 + static_cast<size_t>(length));
        }
    }
};

void BM_HandshakeClient(benchmark::State& bench) {
    Log::SetMinimumLevel(LogLevel::Warning);
    auto server = test::ServerKeys('a');
    const std::string signPlain = test::RandomBytes(100);
    const std::string signBlock = Block(*server, signPlain);
    const std::string keyBlock = Block(*server, test::Int32Bytes(0x1A2B3C4D) + "padding!");
    int port = 0;
    const int listener = ListenOnLoopback(port);
    test::SocketClient client;
    for (auto _ : bench) {
        if (client.connection.Connect("127.0.0.1", port) != 0) {
            bench.SkipWithError("connect failed");
            break;
        }
        const int peer = ::accept(listener, nullptr, nullptr);
        while (client.connection.GetSocketState() != Framework::SocketState::Connected) client.connection.Poll();
        const std::string framed = test::Int32Bytes(static_cast<int32_t>(signBlock.size())) + signBlock;
        ::send(peer, framed.data(), framed.size(), MSG_NOSIGNAL);
        std::chrono::nanoseconds timed{0};
        PacketReader reader;
        bool answered = false;
        while (client.connection.GetSessionState() != Framework::SessionState::Traffic) {
            const auto start = ThreadTime();
            client.connection.Poll();
            timed += ThreadTime() - start;
            reader.Pump(peer);
            if (!answered && reader.packets.size() >= 2) {
                answered = true;
                const std::string& verify = reader.packets[1];
                auto bytes = server->Decrypt(reinterpret_cast<const uint8_t*>(verify.data()), verify.size());
                const std::string reply = test::Int32Bytes(static_cast<int32_t>(bytes.size())) +
                                          std::string(bytes.begin(), bytes.end()) +
                                          test::Int32Bytes(static_cast<int32_t>(keyBlock.size())) + keyBlock;
                ::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        bench.SetIterationTime(std::chrono::duration<double>(timed).count());
        client.connection.Close();
        ::close(peer);
        client.connection.Poll();
    }
    ::close(listener);
    Log::SetMinimumLevel(LogLevel::Info);
}

EVP_PKEY* ReadPem(const std::string& path, bool isPrivate) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return nullptr;
    EVP_PKEY* key = isPrivate ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key;
}

// One RSA operation with PKCS#1 v1.5 padding, as a plain OpenSSL caller writes it.
size_t RsaOp(EVP_PKEY* key, bool decrypt, const std::string& in, unsigned char* out) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = 128;
    const auto* data = reinterpret_cast<const unsigned char*>(in.data());
    if (decrypt) {
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        EVP_PKEY_decrypt(ctx, out, &length, data, in.size());
    } else {
        EVP_PKEY_encrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        EVP_PKEY_encrypt(ctx, out, &length, data, in.size());
    }
    EVP_PKEY_CTX_free(ctx);
    return length;
}

void BM_HandshakeOpenSsl(benchmark::State& bench) {
    auto server = test::ServerKeys('a');
    const std::string signBlock = Block(*server, test::RandomBytes(100));
    const std::string keyBlock = Block(*server, test::Int32Bytes(0x1A2B3C4D) + "padding!");
    const auto& keys = test::TestKeys('a');
    EVP_PKEY* clientPrivate = ReadPem(keys.clientPrivatePem, true);
    EVP_PKEY* serverPublic = ReadPem(keys.serverPublicPem, false);
    if (!clientPrivate || !serverPublic) bench.SkipWithError("cannot read the test keys");
    unsigned char out[128];
    const std::string verify = "12345678";
    for (auto _ : bench) {
        if (!clientPrivate || !serverPublic) break;
        benchmark::DoNotOptimize(RsaOp(clientPrivate, true, signBlock, out));
        benchmark::DoNotOptimize(RsaOp(serverPublic, false, verify, out));
        benchmark::DoNotOptimize(RsaOp(clientPrivate, true, keyBlock, out));
    }
    EVP_PKEY_free(clientPrivate);
    EVP_PKEY_free(serverPublic);
}

BENCHMARK(BM_HandshakeClient)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandshakeOpenSsl)->Unit(benchmark::kMicrosecond);

}  // namespace
