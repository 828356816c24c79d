/*
 * Gives tests a real nginx, a relay that damages responses and a port that refuses connections,
 * all on 127.0.0.1. NginxServer writes a configuration, spawns nginx and probes the port until it
 * accepts. FaultProxy runs one accepting thread and one relay thread for each client; callers set
 * faults under mutex_, and a relay claims them when a response begins. To stop, one byte goes into
 * the wake pipe and is never read back, so it stays readable and wakes every thread polling it.
 */
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace velde::test {

namespace {

// The temporary RefusingPort dies at the end of this statement, which frees the port for nginx to
// bind.
uint16_t FreeLoopbackPort() { return RefusingPort().port(); }

bool CanConnect(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string NginxBinary() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
        if (access(candidate, X_OK) == 0) return candidate;
    }
    return "nginx";  // left to PATH
}

std::string UrlOf(uint16_t port, std::string_view path, bool tls = false) {
    if (path.starts_with("/")) path.remove_prefix(1);
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/" + std::string(path);
}

// Starts a program with no input and its output appended to `log`: its pid, or -1 with the
// reason in *error.
pid_t Spawn(std::vector<std::string> args, const std::string& log, int* error = nullptr) {
    std::vector<char*> argv;
    // The pointers lead into args, which is taken by value and so outlives the spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptors 1 and 2 open the log separately and have their own offsets. O_APPEND sends each
    // write to the end of the file, so they don't overwrite each other or the output of an earlier
    // attempt.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    // The p variant searches PATH for names without a slash, as "openssl" and the "nginx" fallback
    // need. The error comes back as the return value, not through errno.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) *error = rc;
    return rc == 0 ? pid : -1;
}

// Runs a program to its end with its output in `log`; its exit status, or -1.
int RunProgram(std::vector<std::string> args, const std::string& log) {
    pid_t pid = Spawn(std::move(args), log);
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer an error return; a SIGPIPE would by default end the
        // whole test process. send may accept only part of the data, hence the loop.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Value of a header in an HTTP head, case-insensitive; "" when absent.
std::string HeaderValue(std::string_view head, std::string_view name) {
    size_t pos = 0;
    // Starting at the first line break skips the request or status line. On a last line without a
    // break, the inner find gives npos and substr clamps the length to the end of the head, which
    // the stored request heads rely on.
    while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
        pos += 2;
        std::string_view line = head.substr(pos, head.find("\r\n", pos) - pos);
        // The colon must follow the name directly, so a longer header name with the same beginning
        // does not match. For "content-length", "Content-Length: 42" has its colon at index 14 and
        // yields "42".
        if (line.size() > name.size() && line[name.size()] == ':' &&
            strncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return std::string(value);
        }
    }
    return {};
}

}  // namespace

// ---- NginxServer ----

NginxServer::NginxServer(std::filesystem::path root) : NginxServer(std::move(root), Options{}) {}

// The root is made absolute because nginx would resolve a relative one against its -p prefix, the
// temporary directory.
NginxServer::NginxServer(std::filesystem::path root, Options options)
    : root_(std::filesystem::absolute(root)), tls_(options.tls) {
    std::filesystem::create_directories(dir_ / "tmp");
    // The certificate files must exist before nginx loads a configuration that names them.
    if (tls_) MakeCertificate();
    // Another process may take the port between the probe and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // false means that nginx exited, and another port is tried. A failed spawn or a timeout
        // throws out of TryStart and ends the attempts.
        if (TryStart(FreeLoopbackPort(), options)) return;
    }
    throw std::runtime_error("nginx did not start:\n" + ErrorLog());
}

NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::Url(std::string_view path) const { return UrlOf(port_, path, tls_); }

// Writes key.pem and cert.pem under the names TryStart puts in the configuration. -nodes leaves
// the key unencrypted, so nginx can load it without a passphrase.
void NginxServer::MakeCertificate() {
    std::string dir = dir_.str();
    int rc = RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "2", "-subj",
                         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                        dir + "/openssl.log");
    if (rc != 0) throw std::runtime_error("cannot make a test certificate:\n" + ReadFile(dir_ / "openssl.log"));
}

std::string NginxServer::ErrorLog() const {
    return ReadFile(dir_ / "error.log") + ReadFile(dir_ / "stderr.log");
}

bool NginxServer::TryStart(uint16_t port, const Options& options) {
    std::string dir = dir_.str();
    std::ostringstream conf;
    // With the daemon off, the spawned pid stays the nginx master, so waitpid sees its exit and
    // Stop can signal it.
    conf << "daemon off;\n"
         << "master_process on;\n"
         << "worker_processes " << options.workerProcesses << ";\n"
         // Workers started by root would otherwise run as an account that may not read the files.
         << (geteuid() == 0 ? "user root;\n" : "") << "pid " << dir << "/nginx.pid;\n"
         << "error_log " << dir << "/error.log warn;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  client_body_temp_path " << dir << "/tmp/body;\n"
         << "  proxy_temp_path " << dir << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/tmp/fastcgi;\n"
         << "  uwsgi_temp_path " << dir << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << dir << "/tmp/scgi;\n"
         << "  default_type application/octet-stream;\n"
         << "  types { text/plain txt; application/json json; }\n"
         << "  sendfile on;\n"
         << "  keepalive_requests 100000;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port << (tls_ ? " ssl" : "") << ";\n"
         << (tls_ ? "    ssl_certificate " + dir + "/cert.pem;\n    ssl_certificate_key " + dir + "/key.pem;\n"
                  : std::string())
         << "    server_name localhost;\n"
         << "    root " << root_.string() << ";\n"
         << "    " << options.serverConfig << "\n"
         << "  }\n"
         << "}\n";
    // The temporary stream is flushed and closed at the end of this statement, before nginx reads
    // the file.
    std::ofstream(dir_ / "nginx.conf") << conf.str();

    int rc = 0;
    pid_t pid = Spawn({NginxBinary(), "-p", dir + "/", "-c", dir + "/nginx.conf", "-e", dir + "/error.log"},
                      dir + "/stderr.log", &rc);
    if (pid < 0) throw std::runtime_error("cannot run nginx: " + std::string(strerror(rc)));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG returns 0 while nginx still runs, and the loop goes on to the probe. A result
        // equal to pid also reaps the process, so nothing is left to kill.
        if (waitpid(pid, &status, WNOHANG) == pid) return false;  // exited: the port was taken
        if (CanConnect(port)) {
            // Set only on success, so port() and Stop() never refer to a failed attempt.
            pid_ = pid;
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // pid_ is not set yet, and a throwing constructor runs no destructor, so the process must be
    // ended and reaped here.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("nginx did not listen in time:\n" + ErrorLog());
}

void NginxServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // fast shutdown; the master takes its workers down
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reaping and clearing pid_ go together: the number may be reused once reaped, and a
        // second Stop must not signal it.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// ---- FaultProxy ----

FaultProxy::FaultProxy(uint16_t upstreamPort) : upstream_port_(upstreamPort) {
    if (pipe(wake_pipe_) != 0) throw std::runtime_error("pipe failed");
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // addr still has port 0, so bind lets the kernel choose a free one and getsockname reads it
    // back.
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("fault proxy cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // The thread starts last because AcceptLoop uses the listening socket and the wake pipe at
    // once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

FaultProxy::~FaultProxy() {
    stopping_ = true;
    char byte = 1;
    (void)!write(wake_pipe_[1], &byte, 1);
    // The acceptor is joined first, so no relay can be added once relays_ is emptied.
    acceptor_.join();
    std::vector<std::thread> relays;
    {
        std::lock_guard lock(mutex_);
        // The threads are moved out under the lock but joined without it: a relay may need mutex_
        // before it can finish, and joining while holding it would deadlock. The descriptors are
        // closed after the joins because the threads poll them.
        relays.swap(relays_);
    }
    for (auto& t : relays) t.join();
    close(listen_fd_);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
}

std::string FaultProxy::Url(std::string_view path) const { return UrlOf(port_, path); }

void FaultProxy::DropAfterBodyBytes(uint64_t bodyBytes, int responses) {
    std::lock_guard lock(mutex_);
    // A new call replaces the limit and the remaining count; calls do not queue up.
    drop_after_ = bodyBytes;
    drops_left_ = responses;
}

void FaultProxy::FlipBodyByte(uint64_t offset, std::string requestPart, int responses) {
    std::lock_guard lock(mutex_);
    flip_offset_ = offset;
    flip_request_part_ = std::move(requestPart);
    flips_left_ = responses;
}

bool FaultProxy::TakeFlip(const std::string& requestLine, uint64_t* offset) {
    std::lock_guard lock(mutex_);
    // An empty request part matches any request line. The count drops when a response starts, even
    // if its body turns out too short to reach the offset.
    if (flips_left_ <= 0 || requestLine.find(flip_request_part_) == std::string::npos) return false;
    --flips_left_;
    *offset = flip_offset_;
    return true;
}

void FaultProxy::SetResponseDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<std::string> FaultProxy::requestHeads() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while relays go on recording.
    return heads_;
}

std::string FaultProxy::LastRequestHeader(std::string_view header) const {
    std::lock_guard lock(mutex_);
    return heads_.empty() ? std::string() : HeaderValue(heads_.back(), header);
}

bool FaultProxy::TakeDrop(uint64_t* bodyBytes) {
    std::lock_guard lock(mutex_);
    // Testing and decrementing under one lock keeps two relays from claiming the same drop.
    if (drops_left_ <= 0) return false;
    --drops_left_;
    *bodyBytes = drop_after_;
    return true;
}

bool FaultProxy::Sleep(std::chrono::milliseconds delay) {
    // Polling the wake pipe instead of plainly sleeping lets the destructor cut a long delay
    // short.
    pollfd p{wake_pipe_[0], POLLIN, 0};
    return poll(&p, 1, static_cast<int>(delay.count())) == 0;  // false: woken to stop
}

void FaultProxy::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (stopping_ || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int client = accept(listen_fd_, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        // Finished relays stay in the vector until the destructor joins them.
        relays_.emplace_back([this, client] { Relay(client); });
    }
}

void FaultProxy::Relay(int client) {
    int upstream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(upstream_port_);
    // When the upstream refuses, the client sees its accepted connection close without a byte.
    if (connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(upstream);
        close(client);
        return;
    }

    // Idle means between responses: the next server byte starts a new one, and its faults are
    // chosen then. Head runs up to the blank line, Body for the length the head announced.
    enum class Phase { Idle, Head, Body } phase = Phase::Idle;
    std::string request;   // client bytes not yet cut into heads
    std::string head;      // response head being read
    int64_t body_left = 0;  // -1: until the server closes
    bool dropping = false;
    uint64_t drop_limit = 0, body_sent = 0;
    // Request lines of this connection not answered yet, oldest first.
    std::deque<std::string> unanswered;
    bool flipping = false;
    uint64_t flip_at = 0;
    std::vector<char> buf(256 * 1024);

    for (bool open = true; open && !stopping_;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) continue;
        if (fds[2].revents & POLLIN) break;
        // Hang-ups and errors also go to recv, whose result of 0 or less ends the relay.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = recv(client, buf.data(), buf.size(), 0);
            if (n <= 0 || !SendAll(upstream, buf.data(), static_cast<size_t>(n))) break;
            request.append(buf.data(), static_cast<size_t>(n));
            // One read may bring part of a head or several heads; an unfinished rest waits in
            // request. For "GET /a HTTP/1.1", "Host: x" and a blank line, end is 24 and 28 bytes
            // are erased.
            for (size_t end; (end = request.find("\r\n\r\n")) != std::string::npos;) {
                std::lock_guard lock(mutex_);
                heads_.push_back(request.substr(0, end));
                unanswered.push_back(request.substr(0, request.find("\r\n")));
                request.erase(0, end + 4);
            }
        }
        if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = recv(upstream, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        const char* p = buf.data();
        size_t left = static_cast<size_t>(n);
        // One read can hold the end of one response and the start of the next, so the phases run
        // until the chunk is used up.
        while (left > 0 && open) {
            if (phase == Phase::Idle) {
                std::chrono::milliseconds delay;
                {
                    // The delay is copied in a block of its own so that the wait runs without
                    // mutex_; otherwise the setters and other relays would stall for as long.
                    std::lock_guard lock(mutex_);
                    delay = delay_;
                }
                if (delay.count() > 0 && !Sleep(delay)) {
                    open = false;
                    break;
                }
                dropping = TakeDrop(&drop_limit);
                std::string requestLine;
                // HTTP/1.1 answers come in request order, so the front line belongs to this
                // response.
                if (!unanswered.empty()) {
                    requestLine = std::move(unanswered.front());
                    unanswered.pop_front();
                }
                flipping = TakeFlip(requestLine, &flip_at);
                body_sent = 0;
                head.clear();
                phase = Phase::Head;
            }
            if (phase == Phase::Head) {
                size_t before = head.size();
                head.append(p, left);
                size_t end = head.find("\r\n\r\n");
                // The chunk is appended whole so that a blank line split over two reads is found;
                // take is the part of it that is head. With 10 bytes held before and the blank
                // line found at 50, take is 54 - 10 = 44, and the rest is body.
                size_t take = end == std::string::npos ? left : end + 4 - before;
                if (!SendAll(client, p, take)) {
                    open = false;
                    break;
                }
                p += take;
                left -= take;
                if (end == std::string::npos) continue;
                // Cuts off body bytes appended with the chunk, so the header search sees the head
                // alone.
                head.resize(end + 4);
                std::string length = HeaderValue(head, "content-length");
                // Without a Content-Length the body lasts until the server closes, and the phase
                // does not return to Idle on this connection.
                body_left = length.empty() ? -1 : std::stoll(length);
                phase = body_left == 0 ? Phase::Idle : Phase::Body;
                // A limit of 0 must cut here, because the check after sending body bytes would
                // come too late.
                if (dropping && drop_limit == 0) open = false;
                continue;
            }
            size_t take = body_left < 0 ? left : std::min<size_t>(left, static_cast<size_t>(body_left));
            // With a limit of 4000, 3000 bytes sent and 8192 waiting, take is 1000; body_sent then
            // reaches 4000 and the connection closes below. A body shorter than the limit passes
            // whole.
            if (dropping) take = std::min<size_t>(take, drop_limit - body_sent);
            // flip_at counts from the start of the body, so it may fall in a later chunk. For
            // offset 5000 with 4096 bytes sent, the byte at p + 904 is changed. XOR with 0xFF
            // inverts all eight bits, so the value is sure to differ.
            if (flipping && flip_at >= body_sent && flip_at < body_sent + take) {
                buf[static_cast<size_t>(p - buf.data()) + static_cast<size_t>(flip_at - body_sent)] ^= 0xFF;
                flipping = false;
            }
            if (!SendAll(client, p, take)) {
                open = false;
                break;
            }
            p += take;
            left -= take;
            body_sent += take;
            if (body_left > 0) body_left -= static_cast<int64_t>(take);
            if (dropping && body_sent >= drop_limit) open = false;
            if (body_left == 0) phase = Phase::Idle;
        }
    }
    // Every way out of the loop ends here, so a cut reaches the client as a connection closed
    // early.
    close(upstream);
    close(client);
}

// ---- RefusingPort ----

RefusingPort::RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The socket is bound without a listen call: that holds the port while the kernel refuses
    // connections to it.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("no free loopback port");
    }
    port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { close(fd_); }

std::string RefusingPort::Url(std::string_view path) const { return UrlOf(port_, path); }

}  // namespace velde::test
