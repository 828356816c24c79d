#pragma once
// One transfer of the update and its tries: a text in memory, a resumable file or a plain file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/web/download_handler.h"
#include "framework/hotupdate/download_types.h"

namespace velde {
class DownloadHandler;
class WebRequest;
}  // namespace velde

namespace Framework::HotUpdate {

class DownloadTask {
public:
    // path is the destination file (unused for TEXT). With an expected content every try's file
    // is checked against it before the try counts as a success.
    DownloadTask(std::string uid, std::string url, std::string path, DownloadHandlerType handlerType,
                 std::optional<velde::ExpectedContent> expected = std::nullopt);
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    // Starts the next try; does nothing once the tries are used up.
    void Start();
    // Polls the running try; true while the task must be polled again. A failed try uses up one
    // try; after the last one the failure is logged and the task is disposed.
    bool DoUpdate();
    // Stops the transfer and drops the request and the received text.
    void Dispose();
    // A resumable task whose side file is known not to exist: its first try does not look for one.
    void AssumeNoSideFile() { _sideFileMayExist = false; }

    // The handler of a try: TEXT in memory, CONTINUINGLY resumable, FILE replacing the file.
    static std::shared_ptr<velde::DownloadHandler> GetDownloadHandlerByType(const std::string& uid,
                                                                            DownloadHandlerType type,
                                                                            const std::string& url,
                                                                            const std::string& path,
                                                                            const std::optional<velde::ExpectedContent>& expected = std::nullopt);

    const std::string& uid() const { return _uid; }
    DownloadStatus Status() const { return _status; }
    bool IsStarted() const { return _isStarted; }
    bool IsComplete() const { return _isComplete; }
    const std::string& Url() const { return _url; }
    const std::string& Path() const { return _path; }
    // The received text of a TEXT task; nullopt until it succeeded.
    const std::optional<std::string>& Text() const { return _text; }
    const std::vector<uint8_t>& Data() const { return _data; }
    int32_t RemainCount() const { return _remainCount; }
    DownloadHandlerType handlerType() const { return _handlerType; }
    const std::optional<velde::ExpectedContent>& expected() const { return _expected; }
    // Why the last try failed ("" after a success).
    const std::string& lastError() const { return _lastError; }

private:
    // The side file of a resumable try could not be opened, so its request was never sent.
    bool StartFailed() const;

    std::string _uid;
    bool _isStarted = false;
    bool _isComplete = false;
    DownloadStatus _status = DownloadStatus::SUCCESS;
    int32_t _remainCount;
    std::shared_ptr<velde::WebRequest> _request;
    DownloadHandlerType _handlerType;
    std::string _path;
    std::string _url;
    std::optional<std::string> _text;
    std::vector<uint8_t> _data;
    std::optional<velde::ExpectedContent> _expected;
    std::string _lastError;
    bool _sideFileMayExist = true;
};

}  // namespace Framework::HotUpdate
