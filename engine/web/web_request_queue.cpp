#include "engine/web/web_request_queue.h"

#include <fmt/format.h>

#include <strings.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/web/file_work.h"
#include "engine/web/transfer.h"

namespace velde {

using web_detail::Transfer;

namespace {

// Sockets of connections libcurl keeps for reuse, noted when a transfer on them finished and
// checked before the next transfer can take them: bytes waiting on an idle HTTP/1.1 connection
// are bytes past the last answer (a body longer than its Content-Length), which libcurl would
// read as the next answer ("Received HTTP/0.9 when not allowed"). Such a connection is shut down,
// so libcurl finds it dead and opens a fresh one. A connection that a running transfer took
// again (in the same perform that finished the last one) is known by its local port, which every
// transfer notes as its request goes out, and is never checked.
struct KeptSocket {
    curl_socket_t socket;
    int localPort;
};

std::vector<KeptSocket>& KeptSockets() {
    static std::vector<KeptSocket> sockets;
    return sockets;
}

int LocalPort(curl_socket_t socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

// port: the connection's local port as the transfer's request went out (0: not known).
void NoteKeptSocket(CURL* easy, int port) {
    // Plain HTTP/1.x only: an idle TLS or HTTP/2 connection may rightly carry bytes (session
    // tickets, pings) that are not part of any answer.
    long version = 0;
    char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    if ((version != CURL_HTTP_VERSION_1_0 && version != CURL_HTTP_VERSION_1_1) || !scheme ||
        strcasecmp(scheme, "http") != 0)
        return;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return;
    if (port <= 0) port = LocalPort(socket);
    if (port <= 0) return;
    auto& sockets = KeptSockets();
    for (const auto& kept : sockets)
        if (kept.socket == socket) return;
    sockets.push_back({socket, port});
}

// forget: the sockets are about to be reusable (a transfer may take them in the next perform).
void CheckKeptSockets(const std::vector<std::shared_ptr<Transfer>>& active, bool forget) {
    auto& sockets = KeptSockets();
    for (const auto& kept : sockets) {
        bool inUse = false;
        for (const auto& transfer : active) inUse |= transfer->local_port == kept.localPort;
        if (inUse) continue;
        char byte;
        if (::recv(kept.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
            Log::Warning("a kept connection carried bytes past its answer; closing it");
            ::shutdown(kept.socket, SHUT_RDWR);
        }
    }
    if (forget) sockets.clear();
}

}  // namespace

int web_detail::CloseSocket(void* unused, curl_socket_t socket) {
    (void)unused;
    auto& sockets = KeptSockets();
    std::erase_if(sockets, [socket](const KeptSocket& kept) { return kept.socket == socket; });
    return ::close(socket);
}

WebRequestQueue::WebRequestQueue() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    multi_ = curl_multi_init();
}

WebRequestQueue::~WebRequestQueue() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& transfer : active_) {
        curl_multi_remove_handle(multi, transfer->easy);
        transfer->queue = nullptr;
    }
    for (auto& transfer : detach_later_) curl_multi_remove_handle(multi, transfer->easy);
    curl_multi_cleanup(multi);
}

WebRequestQueue& WebRequestQueue::Default() {
    // Never destroyed: requests held in static storage may outlive any ordered teardown.
    static WebRequestQueue* queue = [] {
        auto* q = new WebRequestQueue();
        // A negative or absurd value is refused with a warning naming the key, not clamped.
        int64_t ms = Settings::Current().Get<int64_t>("web.pollBudgetMs", 8, 0, 60'000);
        q->SetPollBudget(std::chrono::milliseconds(ms));
        int64_t stall = Settings::Current().Get<int64_t>("web.stallTimeoutSeconds", 60, 0, 86'400);
        q->SetStallTimeout(std::chrono::seconds(stall));
        return q;
    }();
    return *queue;
}

void WebRequestQueue::Add(const std::shared_ptr<Transfer>& transfer) {
    CURLMcode rc = curl_multi_add_handle(static_cast<CURLM*>(multi_), transfer->easy);
    if (rc != CURLM_OK) {
        transfer->state = web_detail::TransferState::Done;
        transfer->result = WebRequestResult::ConnectionError;
        transfer->error = curl_multi_strerror(rc);
        return;
    }
    transfer->queue = this;
    transfer->last_activity = web_detail::ReadActivityClock();
    active_.push_back(transfer);
    web_detail::EnsureEnginePump();
}

void WebRequestQueue::Remove(const std::shared_ptr<Transfer>& transfer) {
    auto it = std::find(active_.begin(), active_.end(), transfer);
    if (it == active_.end()) return;
    active_.erase(it);
    transfer->queue = nullptr;
    if (performing_) {
        // libcurl forbids removing a handle from inside its own callbacks.
        transfer->pending_detach = true;
        detach_later_.push_back(transfer);
    } else {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
        if (transfer->disposed) transfer->ReleaseEasy();
    }
}

void WebRequestQueue::RunFileWorkCompletions() {
    if (polling_ || web_detail::PendingFileWork() == 0) return;
    polling_ = true;
    web_detail::RunFileWorkCompletions();
    polling_ = false;
}

void WebRequestQueue::Poll() {
    if (polling_) return;
    // Side-file work finished on the file workers: completions of handlers storing a body.
    RunFileWorkCompletions();
    if (active_.empty() && detach_later_.empty()) return;
    polling_ = true;
    auto* multi = static_cast<CURLM*>(multi_);

    ++poll_serial_;
    poll_time_ = web_detail::ReadActivityClock();
    share_ = budget_.count() > 0 ? std::chrono::nanoseconds(budget_) / static_cast<int64_t>(std::max<size_t>(active_.size(), 1))
                                 : std::chrono::nanoseconds(0);
    int running = 0;
    performing_ = true;
    // Transfers paused by the last poll's budget go on; resuming may already deliver the bytes
    // libcurl held back (and run their hooks), so walk a copy.
    std::vector<std::shared_ptr<Transfer>> paused;
    for (auto& transfer : active_)
        if (transfer->paused) paused.push_back(transfer);
    for (auto& transfer : paused) {
        if (!transfer->paused || transfer->queue != this) continue;
        // Still more bytes waiting for its storage than it wants: stays paused.
        if (transfer->handler && transfer->handler->Backlogged()) continue;
        transfer->paused = false;
        transfer->last_activity = poll_time_;
        curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
    }
    CheckKeptSockets(active_, true);
    CURLMcode rc = curl_multi_perform(multi, &running);
    performing_ = false;
    if (rc != CURLM_OK) Log::Error("web request poll failed: {}", curl_multi_strerror(rc));

    for (auto& transfer : detach_later_) {
        curl_multi_remove_handle(multi, transfer->easy);
        transfer->pending_detach = false;
        if (transfer->disposed) transfer->ReleaseEasy();
    }
    detach_later_.clear();

    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &pending)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        CURLcode code = msg->data.result;
        auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& t) { return t.get() == raw; });
        if (it == active_.end()) continue;
        // Keep the transfer alive through its hooks, which may drop the last handle to it.
        std::shared_ptr<Transfer> transfer = *it;
        active_.erase(it);
        transfer->queue = nullptr;
        if (code == CURLE_OK && transfer->response_code != 0)
            NoteKeptSocket(transfer->easy, transfer->local_port);
        curl_multi_remove_handle(multi, transfer->easy);
        transfer->Finish(code);
    }
    CheckKeptSockets(active_, false);
    FailStalled();
    polling_ = false;
}

void WebRequestQueue::FailStalled() {
    if (stall_timeout_.count() <= 0) return;
    const double limit = static_cast<double>(stall_timeout_.count());
    std::vector<std::shared_ptr<Transfer>> stalled;
    for (auto& transfer : active_) {
        // A transfer we paused has just received bytes; it resumes in the next poll.
        if (transfer->paused) continue;
        if (transfer->last_activity.source != poll_time_.source) {
            // Started under another clock (an engine came or went): measure from now on.
            transfer->last_activity = poll_time_;
            continue;
        }
        if (poll_time_.seconds - transfer->last_activity.seconds >= limit) stalled.push_back(transfer);
    }
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& transfer : stalled) {
        // An earlier failure hook may have aborted or disposed it.
        if (transfer->queue != this) continue;
        active_.erase(std::find(active_.begin(), active_.end(), transfer));
        transfer->queue = nullptr;
        curl_multi_remove_handle(multi, transfer->easy);
        transfer->FinishWithError(WebRequestResult::ConnectionError,
                                  fmt::format("stalled: no data for {} s", stall_timeout_.count()));
    }
}

}  // namespace velde
