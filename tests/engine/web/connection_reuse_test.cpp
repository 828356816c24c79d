// A kept-alive connection whose answer carried more bytes than its Content-Length must not serve
// the next request: those bytes would be read as the next answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/web/web_request.h"
#include "tests/engine/web/web_test_util.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace velde {
namespace {

using test::PollUntil;

// A loopback HTTP/1.1 server that keeps connections alive. Its first answer says
// "Content-Length: 5" and sends "hello", then, a moment later, ten bytes more on the same
// connection; every later answer is a correct "world". It counts the connections it accepted.
class OverlongServer {
public:
    OverlongServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this] { Run(); });
    }
    ~OverlongServer() {
        stop_ = true;
        thread_.join();
        for (int fd : clients_) ::close(fd);
        ::close(listen_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    int connections() const { return accepted_; }

private:
    void Run() {
        // Bounded: the test is over in well under this.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                int fd = ::accept(listen_, nullptr, nullptr);
                if (fd >= 0) {
                    clients_.push_back(fd);
                    ++accepted_;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char buffer[4096];
                ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) continue;
                // One request per read is enough for these small GETs.
                if (answers_++ == 0) {
                    Send(fds[i].fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    Send(fds[i].fd, "0123456789");
                } else {
                    Send(fds[i].fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nworld");
                }
            }
        }
    }
    static void Send(int fd, const std::string& text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

    int listen_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    int answers_ = 0;
    std::vector<int> clients_;
};

TEST(ConnectionReuseTest, AConnectionWithBytesPastItsAnswerIsNotReused) {
    OverlongServer server;
    LogCapture log;
    WebRequest first(server.Url());
    first.Send();
    ASSERT_TRUE(PollUntil([&] { return first.isDone(); }));
    ASSERT_EQ(first.result(), WebRequestResult::Success) << first.error();
    EXPECT_EQ(first.text(), "hello");
    // The stray bytes are on the kept connection by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    WebRequest second(server.Url());
    second.Send();
    ASSERT_TRUE(PollUntil([&] { return second.isDone(); }));
    ASSERT_EQ(second.result(), WebRequestResult::Success) << second.error();
    EXPECT_EQ(second.text(), "world");
    EXPECT_EQ(server.connections(), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "a kept connection carried bytes past its answer; closing it"));
}

TEST(ConnectionReuseTest, BusyKeptConnectionsAreLeftAlone) {
    // Many short answers, 30 in flight: finished connections are taken again by waiting
    // transfers, often in the same poll. Their answers are not stray bytes.
    test::TempDir files;
    files.Write("small.txt", std::string(3000, 's'));
    test::NginxServer nginx(files.path());
    LogCapture log;
    std::vector<std::unique_ptr<WebRequest>> running;
    int sent = 0, succeeded = 0;
    ASSERT_TRUE(PollUntil([&] {
        for (auto it = running.begin(); it != running.end();) {
            if (!(*it)->isDone()) {
                ++it;
                continue;
            }
            succeeded += (*it)->result() == WebRequestResult::Success && (*it)->text().size() == 3000;
            it = running.erase(it);
        }
        while (running.size() < 30 && sent < 300) {
            running.push_back(std::make_unique<WebRequest>(nginx.Url("small.txt")));
            running.back()->Send();
            ++sent;
        }
        return sent == 300 && running.empty();
    }));
    EXPECT_EQ(succeeded, 300);
    EXPECT_EQ(log.Count("a kept connection carried bytes past its answer; closing it"), 0u);
}

}  // namespace
}  // namespace velde
