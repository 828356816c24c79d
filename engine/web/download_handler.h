#pragma once
// Download handlers: where a web request puts the body it receives.
//
// A handler sees the body of a successful response only (2xx, or a file:// read); the body of an
// HTTP error answer never reaches a file or a stream. Every hook runs on the main thread, inside
// the web request queue's poll, in this order:
//   ReceiveContentLengthHeader (when the response announces a length)
//   ReceiveData                (once per received chunk; at most bufferSize() bytes)
//   CompleteContent            (the transfer ended well)  or  OnTransferFailed (error or abort)
//
// A handler whose storage work runs elsewhere overrides CompleteContentAsync instead of
// CompleteContent: the request is done when it calls back (on the main thread, in a later poll).
//
// Derive from DownloadHandler for a streaming handler; MemoryDownloadHandler and
// FileDownloadHandler are the two ready-made ones.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velde {

// The file a download must produce: its size and SHA-256 (64 lower-case hexadecimal digits).
// A handler given one checks the bytes as it stores them and refuses a file that differs.
struct ExpectedContent {
    uint64_t size = 0;
    std::string sha256;
    friend bool operator==(const ExpectedContent&, const ExpectedContent&) = default;
};

namespace web_detail {
struct Sha256Stream;
// "<what> does not match its expected content: N bytes, SHA-256 X instead of M bytes, Y"
std::string ContentMismatch(const std::string& what, uint64_t size, const std::string& sha256,
                            const ExpectedContent& expected);
}  // namespace web_detail

namespace web_detail {
struct Transfer;
}

class DownloadHandler {
public:
    // Receive buffer size used when a handler does not choose one.
    static constexpr size_t kDefaultBufferSize = 256 * 1024;

    // bufferSize sizes the transfer's receive buffer: the largest chunk handed to ReceiveData.
    // Small buffers cost throughput (16 KiB loses about a third on loopback).
    explicit DownloadHandler(size_t bufferSize = kDefaultBufferSize);
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    size_t bufferSize() const { return buffer_size_; }

    // The response announced its body length (for a ranged answer, the bytes that remain).
    virtual void ReceiveContentLengthHeader(uint64_t contentLength) { (void)contentLength; }
    // One chunk of the body. Returning false stops the transfer with a data processing error.
    virtual bool ReceiveData(const uint8_t* data, size_t dataLength) = 0;
    // The whole body arrived. Returning false turns the request into a data processing error
    // (the handler could not store what it received).
    virtual bool CompleteContent() { return true; }
    // The same, for a handler that finishes later: done(stored) must be called on the main thread
    // (at once or in a later poll of the web request queue); the request is done then.
    virtual void CompleteContentAsync(std::function<void(bool stored)> done) { done(CompleteContent()); }
    // The transfer failed or was aborted after the handler may have seen some data.
    virtual void OnTransferFailed() {}
    // The same for a failure the request reports only when done() was called (an abort does not
    // wait: it calls OnTransferFailed).
    virtual void OnTransferFailedAsync(std::function<void()> done) {
        OnTransferFailed();
        done();
    }
    // True while the handler holds more received bytes than it wants to: the transfer pauses
    // until a later poll finds it false again.
    virtual bool Backlogged() const { return false; }

    // The bytes kept in memory, for handlers that keep any.
    virtual const std::string* GetData() const { return nullptr; }
    // Why the handler refused data or completion, for the request's error text.
    const std::string& handlerError() const { return handler_error_; }
    // HTTP status of the response whose body is arriving (0 for file:// reads and before the
    // response); set before ReceiveContentLengthHeader, so a handler can tell a full answer (200)
    // to a range request from a partial one (206).
    long responseCode() const { return response_code_; }
    // The Content-Range header of that response ("" when absent).
    const std::string& contentRange() const { return content_range_; }

protected:
    void SetHandlerError(std::string text) { handler_error_ = std::move(text); }
    void ClearHandlerError() { handler_error_.clear(); }

private:
    friend struct web_detail::Transfer;

    size_t buffer_size_;
    std::string handler_error_;
    long response_code_ = 0;
    std::string content_range_;
};

// Keeps the body in memory.
class MemoryDownloadHandler : public DownloadHandler {
public:
    explicit MemoryDownloadHandler(size_t bufferSize = 64 * 1024) : DownloadHandler(bufferSize) {}

    bool ReceiveData(const uint8_t* data, size_t dataLength) override;
    const std::string* GetData() const override { return &data_; }
    const std::string& text() const { return data_; }

private:
    std::string data_;
};

// Writes the body to a file. The body goes to a sibling ".part" file that replaces the target only
// when the transfer completes, so an existing file is never left half-written; the partial file is
// removed when the transfer fails or is aborted. With an expected content the bytes are hashed as
// they are written, and a body that differs is removed instead of replacing the target.
class FileDownloadHandler : public DownloadHandler {
public:
    explicit FileDownloadHandler(std::filesystem::path path, size_t bufferSize = 1024 * 1024);
    ~FileDownloadHandler() override;

    // Before the transfer starts.
    void SetExpectedContent(ExpectedContent expected);

    bool ReceiveData(const uint8_t* data, size_t dataLength) override;
    bool CompleteContent() override;
    void OnTransferFailed() override;

    const std::filesystem::path& path() const { return path_; }

private:
    bool OpenPart();
    void RemovePart();

    std::filesystem::path path_;
    std::filesystem::path part_path_;
    std::ofstream stream_;
    bool opened_ = false;
    std::optional<ExpectedContent> expected_;
    std::unique_ptr<web_detail::Sha256Stream> sha_;
    uint64_t written_ = 0;
};

}  // namespace velde
