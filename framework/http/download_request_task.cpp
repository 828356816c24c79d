/*
 * Runs one queued download through its web request and keeps the retry state that the request
 * manager steers by. InitWebRequest builds the request for the configured kind, SendRequest starts
 * it, and IsError and IsSuccess read its outcome. After an error the manager calls
 * StartReDownloadWait and, once IsWaitingFinish holds, ReConnectDownload, which drops the old
 * request before building the next. The error text outlives the request and also decides whether a
 * resumable retry keeps its temporary file.
 */
#include "framework/http/download_request_task.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/web/download_handler.h"
#include "framework/http/web_request_failure.h"

namespace Framework {

using velde::Log;
using velde::WebRequest;
using velde::WebRequestResult;

// Has to name the same kinds as the switch in InitWebRequest: the manager interrupts a running
// task whose kind is missing here.
bool DownloadRequestTask::MakesRequest(DownloadType type) {
    return type == DownloadType::Default || type == DownloadType::File || type == DownloadType::FileCustom;
}

DownloadRequestTask::DownloadRequestTask(DownloadTaskConfig config) : _taskConfig(std::move(config)) {
    _downloadStatus = DownloadStatus::Ready;
    InitWebRequest();
}

DownloadRequestTask::~DownloadRequestTask() { StopRequest(); }

void DownloadRequestTask::InitWebRequest() {
    const auto& cfg = _taskConfig;
    switch (cfg.downloadType) {
        case DownloadType::Default:
            _webRequest = std::make_unique<WebRequest>(cfg.downloadURL);
            _webRequest->SetTimeout(cfg.timeoutSecond);
            break;
        case DownloadType::File:
            _webRequest = std::make_unique<WebRequest>(
                cfg.downloadURL, std::make_shared<velde::FileDownloadHandler>(cfg.localFilePath));
            _webRequest->SetTimeout(cfg.timeoutSecond);
            break;
        case DownloadType::FileCustom: {
            // A 416 answer means the range began at or past the end of the remote file, so
            // resuming at the same length would fail again. The side file has to go before the
            // handler below reads its length.
            if (_needDeleteTempFile || _lastErrorMessge.find("416 Range Not Satisfiable") != std::string::npos) {
                Log::Warning("range overflow!! or file error need redownload " + cfg.downloadURL);
                velde::ResumableFileHandler::DiscardSideFile(cfg.localFilePath);
                _needDeleteTempFile = false;
                _lastErrorMessge.clear();
            }
            auto handler = std::make_shared<DownloadHandlerFileCustom>(cfg.buffSize);
            // With a hash to check, the MD5 is computed as the bytes are written.
            handler->InitLocalFileInfo(cfg.localFilePath, cfg.totalFileSize, !cfg.serverFileHash.empty());
            _downloadHandler = handler;
            _webRequest = std::make_unique<WebRequest>(cfg.downloadURL, handler);
            _webRequest->SetTimeout(cfg.timeoutSecond);
            // A side file of 500 bytes asks for "bytes=500-", an empty one for "bytes=0-", the
            // whole file.
            _webRequest->SetRequestHeader("range", fmt::format("bytes={0}-", handler->GetDownedLength()));
            break;
        }
        default:
            break;  // None, Buffer, Texture: no request
    }
}

bool DownloadRequestTask::TryInitWebRequest() {
    try {
        InitWebRequest();
        return true;
    } catch (const std::exception& e) {
        // With no request left, this text is what UpdateTask reports when it ends the task.
        _lastErrorMessge = fmt::format("Download Error {} :{}", _taskConfig.downloadURL, e.what());
        Log::Error(_lastErrorMessge);
        StopRequest();
        _downloadStatus = DownloadStatus::Interrupt;
        return false;
    }
}

// Can be called repeatedly, since both pointers are reset. Afterwards IsError and IsSuccess are
// both false, and the progress and length getters return 0.
void DownloadRequestTask::StopRequest() {
    if (_webRequest) {
        _webRequest->Abort();
        _webRequest->Dispose();
        _webRequest.reset();
    }
    if (_downloadHandler) {
        _downloadHandler->CloseStream();
        _downloadHandler.reset();
    }
}

void DownloadRequestTask::ResetAll() {
    _downloadStatus = DownloadStatus::Ready;
    _reDownloadCount = 0;
    _lastWaitTime = 0;
    _lastErrorMessge.clear();
    StopRequest();
}

void DownloadRequestTask::SendRequest() {
    if (!_webRequest) return;
    _downloadStatus = DownloadStatus::Start;
    _webRequest->Send();
}

void DownloadRequestTask::StartReDownloadWait() {
    _lastWaitTime = velde::Time::time();
    _downloadStatus = DownloadStatus::Waiting;
}

// A wait begun at 10.0 with a limit of 3 ends at 13.0.
bool DownloadRequestTask::IsWaitingFinish() const {
    return velde::Time::time() - _lastWaitTime >= _taskConfig.maxReDownloadWaitTime;
}

void DownloadRequestTask::ReConnectDownload() {
    // With a limit of 10, ten calls can send a new request and the eleventh interrupts the task.
    if (_reDownloadCount < _taskConfig.maxReDownloadCount) {
        ++_reDownloadCount;
        Log::Warning("ReConnectDownload: {} {}", _reDownloadCount, _taskConfig.downloadURL);
        _downloadStatus = DownloadStatus::Ready;
        StopRequest();
        if (!TryInitWebRequest()) return;
        SendRequest();
    } else {
        _downloadStatus = DownloadStatus::Interrupt;
    }
}

void DownloadRequestTask::ReDownloadWithFileError() {
    ResetAll();
    // ResetAll has just cleared the error text, so this flag is what makes InitWebRequest discard
    // the side file.
    _needDeleteTempFile = true;
    if (!TryInitWebRequest()) return;
    SendRequest();
}

bool DownloadRequestTask::IsError() const {
    if (!_webRequest) return false;
    return IsFailedResult(_webRequest->result());
}

bool DownloadRequestTask::IsSuccess() const {
    return _webRequest && _webRequest->isDone() && _webRequest->result() == WebRequestResult::Success;
}

WebRequestResult DownloadRequestTask::GetResult() const {
    // Without a request this reads as a connection error, although IsError then returns false.
    return _webRequest ? _webRequest->result() : WebRequestResult::ConnectionError;
}

std::string DownloadRequestTask::GetErrorMessage() const {
    std::string message = "Download Error " + _taskConfig.downloadURL + " :";
    if (_webRequest) message += _webRequest->error();
    return message;
}

std::string DownloadRequestTask::GetDownloadText() const {
    if (_taskConfig.downloadType == DownloadType::Default && _webRequest) return _webRequest->text();
    return {};
}

std::optional<std::string> DownloadRequestTask::FinishedFileMd5() const {
    // nullopt sends FinishFileTask to hash the file from disk, as for the File kind.
    if (_taskConfig.downloadType == DownloadType::FileCustom && _downloadHandler && IsSuccess() &&
        _downloadHandler->installed())
        return _downloadHandler->md5();
    return std::nullopt;
}

uint64_t DownloadRequestTask::GetDownloadedLength() const {
    // The other kinds count as 0 bytes, so they add nothing to the manager's speed measurement.
    if (_taskConfig.downloadType == DownloadType::FileCustom && _downloadHandler) {
        return _downloadHandler->GetDownedLength();
    }
    return 0;
}

int32_t DownloadRequestTask::GetProgress() const {
    if (_taskConfig.downloadType == DownloadType::FileCustom && _downloadHandler) {
        return _downloadHandler->GetDownProgress();
    }
    return 0;
}

}  // namespace Framework
