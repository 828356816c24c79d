#pragma once
// Internal state of one web request, shared by the WebRequest handle and the queue while it runs.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/activity_clock.h"
#include "engine/web/download_handler.h"
#include "engine/web/web_request.h"

namespace velde {
class WebRequestQueue;
}

namespace velde::web_detail {

enum class TransferState { Created, Running, Done };

struct Transfer : std::enable_shared_from_this<Transfer> {
    ~Transfer();

    // Builds the easy handle; false (and a finished connection error) when libcurl refuses.
    bool Prepare();
    // Ends the transfer with libcurl's code; runs the handler's completion or failure hook.
    void Finish(CURLcode code);
    // Ends a running transfer without libcurl's verdict: done with this result and error text;
    // the handler's failure hook runs.
    void FinishWithError(WebRequestResult failure, std::string text);
    void FinishAborted() { FinishWithError(WebRequestResult::ConnectionError, "Request aborted"); }
    void ReleaseEasy();

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* self);
    static size_t OnWrite(char* buffer, size_t size, size_t count, void* self);
    // A connection (new or kept) is about to carry this transfer's request.
    static int OnPrereq(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);
    void StartResponse(long code);
    // True once this transfer has used its share of the current poll's budget.
    bool OverPollShare();

    std::string url;
    std::vector<std::pair<std::string, std::string>> request_headers;
    int timeout_seconds = 0;
    std::shared_ptr<DownloadHandler> handler;

    TransferState state = TransferState::Created;
    bool disposed = false;
    WebRequestResult result = WebRequestResult::InProgress;
    long response_code = 0;
    std::string error;
    uint64_t downloaded_bytes = 0;
    std::vector<std::pair<std::string, std::string>> response_headers;

    // Per response (reset on every status line: redirects and interim answers).
    bool response_started = false;
    bool http_error = false;
    bool handler_refused = false;
    // Local port of the connection the request went out on (0 before).
    int local_port = 0;
    // The body is complete and the handler is storing it (CompleteContentAsync).
    bool settling = false;

    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    WebRequestQueue* queue = nullptr;
    // Removed from the queue inside a libcurl callback; the handle is detached after it returns.
    bool pending_detach = false;
    // Paused by the poll budget; the next poll resumes it.
    bool paused = false;
    uint64_t poll_serial = 0;
    std::chrono::steady_clock::time_point write_deadline;
    // When bytes (head or body) last arrived, or the transfer started or was resumed after a
    // pause of ours: the stall cutoff measures silence from here.
    ActivityTime last_activity;
};

// Closes a socket libcurl is done with and forgets it as a kept connection (every easy handle's
// CURLOPT_CLOSESOCKETFUNCTION, so a recorded socket number is never one reused by other code).
int CloseSocket(void* unused, curl_socket_t socket);

}  // namespace velde::web_detail
