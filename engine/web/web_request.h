#pragma once
// One HTTP GET (or file:// read) whose body goes to a download handler.
//
//   auto request = std::make_shared<WebRequest>(url);        // in-memory handler
//   request->SetRequestHeader("range", "bytes=100-");
//   request->SetTimeout(10);
//   request->Send();
//   ... later frames: request->isDone(), result(), responseCode(), error(), text()
//
// The transfer runs on the web request queue (web_request_queue.h), polled once per frame on the
// main thread; handler hooks and completion happen inside that poll. HTTP error statuses (4xx,
// 5xx) are protocol errors whose error text is "HTTP/1.1 404 Not Found": the standard phrase for
// the code, whatever the server's status line said. HTTPS peers are verified. Only http, https
// and file URLs are accepted; redirects are followed to http and https only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/web/download_handler.h"

namespace velde {

enum class WebRequestResult {
    InProgress = 0,
    Success = 1,
    ConnectionError = 2,
    ProtocolError = 3,
    DataProcessingError = 4,
};

const char* WebRequestResultName(WebRequestResult result);

namespace web_detail {
struct Transfer;
}

class WebRequest {
public:
    // A GET of url; without a handler the body is kept in memory (text()).
    explicit WebRequest(std::string url, std::shared_ptr<DownloadHandler> handler = nullptr);
    // Aborts a transfer still running.
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Header names are sent as given; a second value for the same name (any case) replaces the first.
    void SetRequestHeader(const std::string& name, const std::string& value);
    std::string GetRequestHeader(const std::string& name) const;
    // Limit for the whole request in seconds; 0 means none.
    void SetTimeout(int seconds);
    int timeout() const;

    // Starts the transfer. A request is sent once; sending it again or after Dispose is a misuse
    // (std::logic_error).
    void Send();
    // Stops a running transfer: done, connection error "Request aborted"; the handler is told.
    void Abort();
    // Aborts and releases the handler and the transfer's resources. Results stay readable.
    void Dispose();

    const std::string& url() const;
    bool isSent() const;
    bool isDone() const;
    WebRequestResult result() const;
    // The final HTTP status (0 before the response, and for file:// reads).
    long responseCode() const;
    // Empty on success.
    const std::string& error() const;
    // Body bytes handed to the handler so far.
    uint64_t downloadedBytes() const;
    // Held back by the per-frame poll budget until the next poll.
    bool pausedByPollBudget() const;
    // Headers of the final response; lookup ignores case ("" when absent).
    std::string GetResponseHeader(const std::string& name) const;

    DownloadHandler* downloadHandler() const;
    // The received text of an in-memory handler, else "".
    std::string text() const;

private:
    std::shared_ptr<web_detail::Transfer> transfer_;
};

}  // namespace velde
