#include "framework/hotupdate/download_handler_continuingly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/web/web_request.h"
#include "framework/hotupdate/hot_update_event_hub.h"
#include "framework/hotupdate/hot_update_events.h"
#include "framework/hotupdate/hot_update_platform.h"

namespace Framework::HotUpdate {

namespace {

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The first byte position of a "bytes START-END/TOTAL" answer, or -1.
int64_t RangeStart(const std::string& contentRange) {
    int64_t start = -1;
    if (std::sscanf(contentRange.c_str(), "bytes %ld-", &start) != 1) return -1;
    return start;
}

}  // namespace

DownloadHandlerContinuingly::DownloadHandlerContinuingly(std::string uid, const std::string& path)
    : velde::DownloadHandler(kBufferSize), _uid(std::move(uid)), _path(Slashes(path)), _pathTemp(_path + ".temp") {
    int fd = ::open(_pathTemp.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetHandlerError("cannot open " + _pathTemp + ": " + std::strerror(errno));
        return;
    }
    _stream = ::fdopen(fd, "r+b");
    if (!_stream) {
        ::close(fd);
        SetHandlerError("cannot open " + _pathTemp);
        return;
    }
    std::fseek(_stream, 0, SEEK_END);
    _downedLength = std::ftell(_stream);
    _resumedFrom = _downedLength;
}

DownloadHandlerContinuingly::~DownloadHandlerContinuingly() { Close(); }

void DownloadHandlerContinuingly::Attach(velde::WebRequest* request) {
    _request = request;
    if (_request) _request->SetRequestHeader("range", fmt::format("bytes={0}-", _downedLength));
}

void DownloadHandlerContinuingly::ReceiveContentLengthHeader(uint64_t contentLength) {
    velde::Log::Info("[HotUpdate] 已下载：{0}, ReceiveContentLengthHeader {1}", _downedLength, contentLength);
    if (!BeginBody()) return;
    _totalLength = static_cast<int64_t>(contentLength) + _downedLength;
    _contentLength = static_cast<int64_t>(contentLength);
}

// Checks, once per try, that the answer continues the side file; a full answer restarts it.
bool DownloadHandlerContinuingly::BeginBody() {
    if (_bodyChecked) return handlerError().empty();
    _bodyChecked = true;
    if (!_stream) return false;
    long code = _request ? _request->responseCode() : 0;
    if (code == 200 && _downedLength > 0) {
        velde::Log::Info("[HotUpdate] full answer to a range request, restarting {0}", _pathTemp);
        std::fflush(_stream);
        if (::ftruncate(::fileno(_stream), 0) != 0) {
            SetHandlerError("cannot restart " + _pathTemp + ": " + std::strerror(errno));
            return false;
        }
        std::fseek(_stream, 0, SEEK_SET);
        _downedLength = 0;
    } else if (code == 206 && _request) {
        int64_t start = RangeStart(_request->GetResponseHeader("Content-Range"));
        if (start != _downedLength) {
            SetHandlerError(fmt::format("the server answered a range starting at {0} instead of {1}", start,
                                        _downedLength));
            return false;
        }
    }
    return true;
}

bool DownloadHandlerContinuingly::ReceiveData(const uint8_t* data, size_t dataLength) {
    if (!data || _contentLength == 0 || dataLength == 0) {
        if (handlerError().empty()) SetHandlerError("no content length announced");
        return false;
    }
    if (!BeginBody()) return false;
    if (std::fwrite(data, 1, dataLength, _stream) != dataLength) {
        SetHandlerError("cannot write " + _pathTemp + ": " + std::strerror(errno));
        return false;
    }
    _downedLength += static_cast<int64_t>(dataLength);

    double now = platform::FrameTime();
    if (now - _lastTime >= 1.0) {
        _speed = SpeedOf(_downedLength - _lastDataSize, now - _lastTime);
        _lastTime = now;
        _lastDataSize = _downedLength;
    }

    auto keepAlive = weak_from_this().lock();  // a handler may dispose the request
    DownloadTaskProgressEvent progress;
    progress.uid = _uid;
    progress.progress = static_cast<float>(_downedLength) / static_cast<float>(_totalLength);
    progress.downedLength = _downedLength;
    progress.totalLength = _totalLength;
    progress.dataLength = static_cast<int32_t>(bufferSize());
    progress.path = _path;
    progress.speed = _speed;
    HotUpdateEventHub::Trigger(progress);
    return true;
}

float DownloadHandlerContinuingly::SpeedOf(int64_t bytes, double seconds) {
    double bytesPerSecond = static_cast<double>(bytes) / seconds;
    return static_cast<float>(std::trunc(bytesPerSecond * 0.0009765625 * 100) / 100);
}

bool DownloadHandlerContinuingly::CompleteContent() {
    auto keepAlive = weak_from_this().lock();
    _isComplete = true;
    bool flushed = !_stream || std::fflush(_stream) == 0;
    Close();
    std::error_code ec;
    if (_contentLength == 0) {
        SetHandlerError("Content length is zero");
        OnCompleted(static_cast<int32_t>(DownloadStatus::ERROR), "Content length is zero");
        return false;
    }
    if (!flushed) {
        SetHandlerError("cannot write " + _pathTemp);
        OnCompleted(static_cast<int32_t>(DownloadStatus::ERROR), handlerError());
        return false;
    }
    if (!std::filesystem::exists(_pathTemp, ec)) {
        SetHandlerError("Temp file miss");
        OnCompleted(static_cast<int32_t>(DownloadStatus::ERROR), "Temp file miss");
        return false;
    }
    auto onDisk = static_cast<int64_t>(std::filesystem::file_size(_pathTemp, ec));
    if (ec || onDisk != _totalLength) {
        // Not the file the server announced: start over rather than install it.
        SetHandlerError(fmt::format("Size mismatch: {0} bytes instead of {1}", onDisk, _totalLength));
        DiscardSideFile(_path);
        OnCompleted(static_cast<int32_t>(DownloadStatus::ERROR), handlerError());
        return false;
    }
    std::filesystem::rename(_pathTemp, _path, ec);
    if (ec) {
        SetHandlerError("cannot move " + _pathTemp + ": " + ec.message());
        OnCompleted(static_cast<int32_t>(DownloadStatus::ERROR), handlerError());
        return false;
    }
    OnCompleted(static_cast<int32_t>(DownloadStatus::SUCCESS), "");
    return true;
}

void DownloadHandlerContinuingly::OnTransferFailed() { Close(); }

void DownloadHandlerContinuingly::OnCompleted(int32_t code, const std::string& error) {
    HotUpdateEventHub::Trigger(DownloadTaskCompletedEvent(code, error));
}

void DownloadHandlerContinuingly::Close() {
    if (!_stream) return;
    std::fclose(_stream);
    _stream = nullptr;
}

void DownloadHandlerContinuingly::Dispose() {
    _request = nullptr;
    _isComplete = false;
    Close();
}

bool DownloadHandlerContinuingly::DiscardSideFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(Slashes(path) + ".temp", ec);
}

}  // namespace Framework::HotUpdate
