/*
 * Takes one request from its settings to a verdict. Send has Prepare build the libcurl easy handle
 * and gives the shared Transfer to the queue, whose poll drives the static callbacks: heads go
 * through OnHeader, body bytes through OnWrite to the handler. The queue then calls Finish, which
 * picks the verdict but leaves the state Running until the handler reports that its storage work
 * is over. Abort and Dispose can cut in at each stage, so the late callbacks check the state or
 * the settling flag before they act.
 */
#include "engine/web/web_request.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <strings.h>

#include "engine/web/http_status.h"
#include "engine/web/transfer.h"
#include "engine/web/web_request_queue.h"

namespace velde {

const char* WebRequestResultName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "?";
}

namespace web_detail {

namespace {

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Header lines arrive with their line ending, so " bytes 0-9/20\r\n" becomes "bytes 0-9/20". A
// string of nothing but blanks gives an empty one.
std::string Trim(std::string_view s) {
    size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

// The default also covers 0, which libcurl reports when it knows no version, so error texts still
// start with a protocol name.
const char* HttpVersionText(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0: return "HTTP/1.0";
        case CURL_HTTP_VERSION_2_0: return "HTTP/2";
        case CURL_HTTP_VERSION_3: return "HTTP/3";
        default: return "HTTP/1.1";
    }
}

// The receive buffer libcurl accepts lies between these bounds.
size_t ClampBufferSize(size_t size) {
    // A handler that asks for 100 bytes gets 1024.
    return std::clamp<size_t>(size, 1024, CURL_MAX_READ_SIZE);
}

// These codes mean that the body could not be taken in, as opposed to a connection that failed.
bool IsDataProcessingCode(CURLcode code) {
    return code == CURLE_WRITE_ERROR || code == CURLE_BAD_CONTENT_ENCODING || code == CURLE_FILESIZE_EXCEEDED;
}

}  // namespace

Transfer::~Transfer() { ReleaseEasy(); }

// The easy handle goes first because libcurl does not copy the header list and may use it as long
// as the handle lives. Nulling both pointers makes a second call harmless, as when the destructor
// runs after Dispose.
void Transfer::ReleaseEasy() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (header_list) curl_slist_free_all(header_list);
    header_list = nullptr;
}

bool Transfer::Prepare() {
    easy = curl_easy_init();
    if (!easy) {
        // Send returns on false without queueing, so the request has to be marked done here.
        state = TransferState::Done;
        result = WebRequestResult::ConnectionError;
        error = "cannot create a transfer";
        return false;
    }
    for (const auto& [name, value] : request_headers) {
        // libcurl copies the string into the list, so the temporary may die at once.
        header_list = curl_slist_append(header_list, fmt::format("{}: {}", name, value).c_str());
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Leaves out file, so a server's redirect cannot turn a web request into a read of a local
    // file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(ClampBufferSize(handler->bufferSize())));
    // libcurl reads 0 as no limit, so a negative timeout such as -5 also means none.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(std::max(timeout_seconds, 0)));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    // The queue reads this pointer back from a finished handle to find the transfer in its active
    // list.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::OnPrereq);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    return true;
}

// libcurl passes one whole header line per call, without a terminating null. Returning anything
// but n would make it fail the transfer.
size_t Transfer::OnHeader(char* buffer, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t n = size * count;
    if (self->queue) self->last_activity = self->queue->pollTime();
    std::string_view line(buffer, n);
    if (line.starts_with("HTTP/")) {
        // A new response: an interim answer or a redirect came before.
        self->response_headers.clear();
        self->response_started = false;
        self->http_error = false;
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code < 200) return n;  // interim answer, the real one follows
        if (code >= 300 && code < 400) {
            // libcurl follows redirects that name a target; their bodies are skipped.
            char* location = nullptr;
            curl_easy_getinfo(self->easy, CURLINFO_REDIRECT_URL, &location);
            if (location) return n;
        }
        self->StartResponse(code);
        return n;
    }
    // Splits at the first colon only, so "Date: 10:20:30" keeps "10:20:30" as its value. A line
    // without a colon is dropped.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        self->response_headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return n;
}

int Transfer::OnPrereq(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort) {
    (void)primaryIp;
    (void)localIp;
    (void)primaryPort;
    // The queue compares this port with those of its kept sockets, to leave alone a connection
    // that a running transfer has taken again.
    static_cast<Transfer*>(self)->local_port = localPort;
    return CURL_PREREQFUNC_OK;
}

// Called at the end of a head, or by OnWrite or Finish when no head announced the response. The
// response_started flag keeps those two from announcing it again.
void Transfer::StartResponse(long code) {
    response_started = true;
    response_code = code;
    http_error = code >= 400;
    if (!handler) return;
    // Status and Content-Range are set before the length hook below, so the handler can already
    // see them there. Clearing first drops a range left by an earlier response.
    handler->response_code_ = code;
    handler->content_range_.clear();
    for (const auto& [name, value] : response_headers)
        if (SameName(name, "Content-Range")) handler->content_range_ = value;
    if (http_error) return;
    // Stays -1 when the server names no length, as with a chunked body; the handler is then not
    // told. A length of 0 is passed on.
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) handler->ReceiveContentLengthHeader(static_cast<uint64_t>(length));
}

size_t Transfer::OnWrite(char* buffer, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<Transfer*>(self_ptr);
    size_t n = size * count;
    // After an abort inside a callback the handle stays attached until the perform returns. Taking
    // 0 bytes makes libcurl end the transfer with a write error.
    if (self->state != TransferState::Running || !self->handler) return 0;
    if (self->queue) self->last_activity = self->queue->pollTime();
    if (!self->response_started) {
        // file:// reads have no header section.
        long code = 0;
        curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
        self->StartResponse(code);
    }
    // The body of an error answer never reaches a file or a stream; memory keeps it for diagnostics.
    if (self->http_error && !self->handler->GetData()) return n;
    if (!self->handler->ReceiveData(reinterpret_cast<const uint8_t*>(buffer), n)) {
        self->handler_refused = true;
        return 0;
    }
    // Counted after the handler accepted them, so refused chunks and skipped error bodies stay out
    // of the total.
    self->downloaded_bytes += n;
    if (self->OverPollShare() || self->handler->Backlogged()) {
        // Stop receiving after this chunk, which is taken: pausing by the return value instead
        // would make libcurl copy the chunk aside until the next poll.
        self->paused = true;
        curl_easy_pause(self->easy, CURLPAUSE_RECV);
    }
    return n;
}

// The first chunk of a poll only sets the deadline, so a transfer gets at least one chunk through
// however small its share. With a budget of 8 ms and 4 active transfers the share is 2 ms: a first
// chunk at 0 ms sets the deadline to 2 ms, one at 1.5 ms passes, and one at 2.1 ms makes OnWrite
// pause.
bool Transfer::OverPollShare() {
    // file:// reads hand over the whole file inside one call; they are not held back.
    if (!queue || queue->pollShare().count() <= 0 || response_code == 0) return false;
    auto now = std::chrono::steady_clock::now();
    if (poll_serial != queue->pollSerial()) {
        poll_serial = queue->pollSerial();
        write_deadline = now + queue->pollShare();
        return false;
    }
    return now > write_deadline;
}

void Transfer::Finish(CURLcode code) {
    if (code == CURLE_OK && !response_started) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        StartResponse(status);
    }
    if (response_code == 0) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response_code);
    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);

    bool failed = true;
    // The order decides the verdict. A refusal comes first because libcurl knows it only as a
    // write error, and an HTTP error outranks libcurl's code, so a 404 whose body breaks off is
    // still a ProtocolError.
    if (handler_refused) {
        result = WebRequestResult::DataProcessingError;
        error = handler->handlerError().empty() ? "download handler refused the data"
                                                : "download handler refused the data: " + handler->handlerError();
    } else if (http_error) {
        result = WebRequestResult::ProtocolError;
        error = HttpStatusText(HttpVersionText(version), response_code);
    } else if (code != CURLE_OK) {
        result = IsDataProcessingCode(code) ? WebRequestResult::DataProcessingError
                                            : WebRequestResult::ConnectionError;
        // The buffer holds libcurl's detailed message; the generic text for the code stands in
        // when it is empty.
        error = error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    } else {
        failed = false;
    }
    if (failed) {
        // Done once the handler let go of what it stored (its file work may take a poll or two).
        std::weak_ptr<Transfer> weak = weak_from_this();
        // Holds the handler through its own hook, which may dispose the request and drop the
        // transfer's reference.
        auto keep = handler;
        auto verdict = result;
        auto text = std::move(error);
        // The verdict waits in the callback, so result() does not show a failure while isDone() is
        // still false.
        result = WebRequestResult::InProgress;
        error.clear();
        // Must be set before the hook is called: a handler may run the callback at once, and
        // without the flag it would return and leave the request unfinished.
        settling = true;
        keep->OnTransferFailedAsync([weak, verdict, text = std::move(text)] {
            auto self = weak.lock();
            if (!self || !self->settling) return;  // aborted meanwhile
            self->settling = false;
            self->result = verdict;
            self->error = text;
            self->state = TransferState::Done;
        });
        return;
    } else {
        // Done once the handler stored the body, which may take until a later poll.
        std::weak_ptr<Transfer> weak = weak_from_this();
        auto keep = handler;
        settling = true;
        keep->CompleteContentAsync([weak, keep](bool stored) {
            auto self = weak.lock();
            if (!self || !self->settling) return;  // aborted meanwhile
            self->settling = false;
            if (stored) {
                self->result = WebRequestResult::Success;
            } else {
                // A body that arrived whole still fails the request when the handler cannot store
                // it.
                self->result = WebRequestResult::DataProcessingError;
                self->error = keep->handlerError().empty() ? "download handler could not complete" : keep->handlerError();
            }
            self->state = TransferState::Done;
        });
        return;
    }
    state = TransferState::Done;
}

void Transfer::FinishWithError(WebRequestResult failure, std::string text) {
    // Clearing the flag makes the handler's late callback return without overwriting this verdict.
    // The failure hook is not called here, since Finish has already handed the outcome to the
    // handler.
    if (settling) {
        // Aborted while the handler stores the body: the abort is the verdict.
        settling = false;
        state = TransferState::Done;
        result = failure;
        error = std::move(text);
        return;
    }
    // The state changes before the hook runs, so an Abort from inside the hook finds nothing
    // running and returns.
    state = TransferState::Done;
    result = failure;
    error = std::move(text);
    // The hook may dispose the request, which lets go of the handler.
    if (auto keep = handler) keep->OnTransferFailed();
}

}  // namespace web_detail

using web_detail::Transfer;
using web_detail::TransferState;

WebRequest::WebRequest(std::string url, std::shared_ptr<DownloadHandler> handler)
    : transfer_(std::make_shared<Transfer>()) {
    transfer_->url = std::move(url);
    // The handler is therefore set from construction until Dispose, which Prepare relies on when
    // it asks for the buffer size.
    transfer_->handler = handler ? std::move(handler) : std::make_shared<MemoryDownloadHandler>();
}

// The queue holds its own reference to a running transfer, so dropping this one alone would let
// the download go on.
WebRequest::~WebRequest() { Abort(); }

// Prepare copies the headers into libcurl's list, so a change after Send does not reach the
// request. The same holds for the timeout.
void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    auto& headers = transfer_->request_headers;
    auto it = std::find_if(headers.begin(), headers.end(),
                           [&](const auto& h) { return web_detail::SameName(h.first, name); });
    if (it != headers.end()) {
        it->second = value;
    } else {
        headers.emplace_back(name, value);
    }
}

std::string WebRequest::GetRequestHeader(const std::string& name) const {
    for (const auto& [n, v] : transfer_->request_headers) {
        if (web_detail::SameName(n, name)) return v;
    }
    return {};
}

void WebRequest::SetTimeout(int seconds) { transfer_->timeout_seconds = seconds; }
int WebRequest::timeout() const { return transfer_->timeout_seconds; }

void WebRequest::Send() {
    if (transfer_->disposed) throw std::logic_error("WebRequest::Send after Dispose: " + transfer_->url);
    if (transfer_->state != TransferState::Created) {
        throw std::logic_error("WebRequest::Send called twice: " + transfer_->url);
    }
    if (!transfer_->Prepare()) return;
    // Set before Add, which overwrites it with Done when libcurl will not take the handle.
    transfer_->state = TransferState::Running;
    WebRequestQueue::Default().Add(transfer_);
}

void WebRequest::Abort() {
    if (transfer_->state != TransferState::Running) return;
    // The queue let go of the transfer before Finish ran, so there is nothing to remove.
    if (transfer_->settling) {
        transfer_->FinishAborted();
        return;
    }
    // Leaves the queue before the failure hook runs. Inside a libcurl callback the queue only
    // notes the handle and detaches it after the perform.
    if (transfer_->queue) transfer_->queue->Remove(transfer_);
    transfer_->FinishAborted();
}

void WebRequest::Dispose() {
    // Comes before the handler is dropped, so that the failure hook still reaches it.
    Abort();
    // Tells the queue to free the easy handle itself when it detaches it later.
    transfer_->disposed = true;
    transfer_->handler.reset();
    // The easy handle goes with the transfer once the queue has let go of it.
    if (!transfer_->queue && !transfer_->pending_detach) transfer_->ReleaseEasy();
}

const std::string& WebRequest::url() const { return transfer_->url; }
bool WebRequest::isSent() const { return transfer_->state != TransferState::Created; }
// Stays false after the last byte until the handler has finished storing or cleaning up.
bool WebRequest::isDone() const { return transfer_->state == TransferState::Done; }
// Also true when a handler's backlog, and not the time budget, caused the pause.
bool WebRequest::pausedByPollBudget() const { return transfer_->paused; }
WebRequestResult WebRequest::result() const { return transfer_->result; }
long WebRequest::responseCode() const { return transfer_->response_code; }
const std::string& WebRequest::error() const { return transfer_->error; }
uint64_t WebRequest::downloadedBytes() const { return transfer_->downloaded_bytes; }

std::string WebRequest::GetResponseHeader(const std::string& name) const {
    for (const auto& [n, v] : transfer_->response_headers) {
        if (web_detail::SameName(n, name)) return v;
    }
    return {};
}

// Null after Dispose.
DownloadHandler* WebRequest::downloadHandler() const { return transfer_->handler.get(); }

// Returns a copy, which is empty once Dispose has dropped the handler.
std::string WebRequest::text() const {
    const std::string* data = transfer_->handler ? transfer_->handler->GetData() : nullptr;
    return data ? *data : std::string();
}

}  // namespace velde
