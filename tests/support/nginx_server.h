#pragma once
// Real HTTP servers for tests.
//
// NginxServer starts nginx in the foreground on a free loopback port, with its configuration,
// pid file and logs in a temporary directory of its own, serving the files below `root`
// (range requests answer 206, a range at or past the end 416, a missing file 404). It is stopped
// on destruction. A start failure throws std::runtime_error with nginx's error log.
//
//   velde::test::TempDir files;
//   files.Write("a.bin", data);
//   velde::test::NginxServer nginx(files.path());
//   std::string url = nginx.Url("a.bin");            // http://127.0.0.1:<port>/a.bin
//
// FaultProxy sits in front of a server (usually the nginx above) and misbehaves on request: it
// cuts a response after some body bytes, holds responses back, and records the request heads it
// forwarded (to check what a client asked for).
//
//   velde::test::FaultProxy proxy(nginx.port());
//   proxy.DropAfterBodyBytes(4000);                  // the next response is cut after 4000 bytes
//   proxy.SetResponseDelay(std::chrono::seconds(3));  // every response waits 3 s
//   proxy.FlipBodyByte(100, "big");                  // the next answer to a request naming "big"
//                                                    // has its body byte 100 inverted
//   std::string url = proxy.Url("a.bin");
//
// RefusingPort is a loopback port where nothing listens, for requests that must fail to connect.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace velde::test {

class NginxServer {
public:
    struct Options {
        // Extra directives inside the server block, e.g. "location /slow/ { limit_rate 64k; }".
        std::string serverConfig;
        int workerProcesses = 2;
        // Serve HTTPS with a self-signed certificate made for this server (no client trusts it).
        bool tls = false;
    };

    explicit NginxServer(std::filesystem::path root);
    NginxServer(std::filesystem::path root, Options options);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    // "http://127.0.0.1:<port>/" (https with tls) followed by the path (a leading "/" is optional).
    std::string Url(std::string_view path) const;
    std::string ErrorLog() const;

private:
    bool TryStart(uint16_t port, const Options& options);
    void Stop();

    void MakeCertificate();

    std::filesystem::path root_;
    TempDir dir_;
    bool tls_ = false;
    uint16_t port_ = 0;
    int pid_ = -1;
};

class FaultProxy {
public:
    explicit FaultProxy(uint16_t upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    uint16_t port() const { return port_; }
    std::string Url(std::string_view path) const;

    // The next `responses` responses are cut (connection closed) after `bodyBytes` body bytes.
    void DropAfterBodyBytes(uint64_t bodyBytes, int responses = 1);
    // The next `responses` responses to requests whose request line contains `requestPart` have
    // the body byte at `offset` inverted (a transfer corrupted on the way; the length is kept).
    void FlipBodyByte(uint64_t offset, std::string requestPart, int responses = 1);
    // Each response waits this long before its first byte is forwarded (zero: no delay).
    void SetResponseDelay(std::chrono::milliseconds delay);
    // Request heads forwarded so far, oldest first (request line and headers, without the blank line).
    std::vector<std::string> requestHeads() const;
    // The value of `header` (case-insensitive) in the last request head, or "".
    std::string LastRequestHeader(std::string_view header) const;

private:
    struct Connection;
    void AcceptLoop();
    void Relay(int client);
    bool TakeDrop(uint64_t* bodyBytes);
    bool TakeFlip(const std::string& requestLine, uint64_t* offset);
    bool Sleep(std::chrono::milliseconds delay);

    uint16_t upstream_port_;
    uint16_t port_ = 0;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> relays_;
    std::vector<std::string> heads_;
    uint64_t drop_after_ = 0;
    int drops_left_ = 0;
    uint64_t flip_offset_ = 0;
    std::string flip_request_part_;
    int flips_left_ = 0;
    std::chrono::milliseconds delay_{0};
};

// A loopback port bound but never listening: connections to it are refused for as long as the
// object lives (and no other process can take the port meanwhile).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t port() const { return port_; }
    std::string Url(std::string_view path) const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace velde::test
