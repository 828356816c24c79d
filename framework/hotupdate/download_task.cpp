/*
 * Carries one download through its tries. Start builds a fresh handler and request for each try,
 * DoUpdate polls it and settles the result, and Dispose lets the request go while status, error
 * text and remaining tries stay readable. DoUpdate returns false when a try has ended, or when
 * there is no request, and the owner then decides whether to call Start again. The try count drops
 * on failures only, and at zero the task disposes itself.
 */
#include "framework/hotupdate/download_task.h"

#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/web/download_handler.h"
#include "engine/web/web_request.h"
#include "framework/hotupdate/download_handler_continuingly.h"
#include "framework/hotupdate/hot_update_platform.h"

namespace Framework::HotUpdate {

namespace {

void MakeParentDirectory(const std::string& path) {
    // The error_code overload does not throw on filesystem errors; a bare file name has no parent
    // and needs no directory.
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
}

}  // namespace

DownloadTask::DownloadTask(std::string uid, std::string url, std::string path, DownloadHandlerType handlerType,
                           std::optional<velde::ExpectedContent> expected)
    : _uid(std::move(uid)),
      _remainCount(platform::TryErrorDownloadTask()),
      _handlerType(handlerType),
      _path(std::move(path)),
      _url(std::move(url)),
      _expected(std::move(expected)) {}

DownloadTask::~DownloadTask() { Dispose(); }

std::shared_ptr<velde::DownloadHandler> DownloadTask::GetDownloadHandlerByType(const std::string& uid,
                                                                               DownloadHandlerType type,
                                                                               const std::string& url,
                                                                               const std::string& path,
                                                                               const std::optional<velde::ExpectedContent>& expected) {
    (void)url;
    switch (type) {
        case DownloadHandlerType::FILE: {
            MakeParentDirectory(path);
            auto handler = std::make_shared<velde::FileDownloadHandler>(path);
            if (expected) handler->SetExpectedContent(*expected);
            return handler;
        }
        case DownloadHandlerType::CONTINUINGLY:
            // Its directory is made on the file workers with the first byte written.
            return std::make_shared<DownloadHandlerContinuingly>(uid, path, expected);
        case DownloadHandlerType::TEXT:
            break;
    }
    return std::make_shared<velde::MemoryDownloadHandler>();
}

void DownloadTask::Start() {
    if (_remainCount <= 0) return;
    _isStarted = true;
    _isComplete = false;
    if (_request) _request->Dispose();
    auto handler = GetDownloadHandlerByType(_uid, _handlerType, _url, _path, _expected);
    _request = std::make_shared<velde::WebRequest>(_url, handler);
    // A configured 30 is set as 46; zero or less sets no timeout.
    if (int32_t timeout = platform::TimeOutDownloadTask(); timeout > 0) _request->SetTimeout(timeout + 16);
    if (_handlerType != DownloadHandlerType::CONTINUINGLY) {
        _request->Send();
        return;
    }
    // Only a look-up of the side file's length: the side file is made, written, checked and
    // renamed on the file workers.
    auto* resumable = static_cast<DownloadHandlerContinuingly*>(handler.get());
    // The current value is saved first, because the next line already sets the flag for later
    // tries.
    const bool lookUp = _sideFileMayExist;
    _sideFileMayExist = true;  // later tries may find the bytes of this one
    // The request stays unsent; StartFailed spots this at the next poll and the try counts as
    // failed.
    if (!resumable->Open(lookUp)) return;
    // The range header comes from the opened side file, so this sits between Open and Send.
    resumable->Attach(_request.get());
    _request->Send();
}

bool DownloadTask::StartFailed() const {
    if (!_request || _request->isSent() || _handlerType != DownloadHandlerType::CONTINUINGLY) return false;
    // The cast relies on the type test above: only CONTINUINGLY requests carry this handler.
    auto* handler = static_cast<DownloadHandlerContinuingly*>(_request->downloadHandler());
    return handler && !handler->isOpen() && !handler->error().empty();
}

bool DownloadTask::DoUpdate() {
    // A success returns false once; later polls end here with true, so it is not reported twice.
    if (_isComplete) return true;
    if (!_request) return false;
    const bool startFailed = StartFailed();
    if (!startFailed && !_request->isDone()) return true;
    if (startFailed || _request->result() != velde::WebRequestResult::Success) {
        _status = DownloadStatus::ERROR;
        _lastError = startFailed ? _request->downloadHandler()->handlerError() : _request->error();
        --_remainCount;
        // The server refuses the side file's range: it already holds the whole file (a kill
        // between its last byte and the rename) or the file shrank on the server. Either way
        // only a fresh start can succeed.
        if (_handlerType == DownloadHandlerType::CONTINUINGLY && _request->responseCode() == 416 &&
            DownloadHandlerContinuingly::DiscardSideFile(_path))
            velde::Log::Info("[HotUpdate] range refused, the next try of {0} starts from byte 0", _url);
        if (_remainCount <= 0) {
            velde::Log::Error("[HotUpdate] error = {0}, responseCode = {1}, result = {2}, url = {3}", _lastError,
                              _request->responseCode(), velde::WebRequestResultName(_request->result()), _url);
            // Comes after the log, which still reads the request. A cleared started flag with no
            // tries left is what the manager takes for settled.
            Dispose();
        }
        return false;
    }
    _isComplete = true;
    _lastError.clear();
    // Kept in the task itself, since Dispose drops the request.
    if (_handlerType == DownloadHandlerType::TEXT) _text = _request->text();
    _status = DownloadStatus::SUCCESS;
    return false;
}

// The complete flag stays set, so a finished task remains finished after its request is gone. The
// text is cleared, so the owner must take it first. A repeated call finds no request and changes
// nothing more.
void DownloadTask::Dispose() {
    if (_request) {
        _request->Dispose();
        _request.reset();
    }
    _isStarted = false;
    _text.reset();
}

}  // namespace Framework::HotUpdate
