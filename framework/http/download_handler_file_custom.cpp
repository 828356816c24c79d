#include "framework/http/download_handler_file_custom.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/core/log.h"

namespace Framework {

using velde::Log;

DownloadHandlerFileCustom::DownloadHandlerFileCustom(int64_t buffSize)
    : velde::DownloadHandler(buffSize > 0 ? static_cast<size_t>(buffSize) : kDefaultBufferSize) {}

DownloadHandlerFileCustom::~DownloadHandlerFileCustom() { CloseStream(); }

void DownloadHandlerFileCustom::InitLocalFileInfo(const std::string& filePath, uint64_t totalFileSize) {
    CloseStream();
    _localFilePath = filePath;
    std::replace(_localFilePath.begin(), _localFilePath.end(), '\\', '/');
    _tempFilePath = _localFilePath + ".temp";
    // Created now, so a missing directory shows up when the task is added. It is opened again
    // only when the body arrives: a queue of many tasks holds no file handles while it waits.
    OpenStream();
    struct stat st {};
    fstat(fileno(_stream), &st);
    _downedLength = static_cast<uint64_t>(st.st_size);
    if (totalFileSize != 0 && _downedLength > totalFileSize) {
        // More than the whole file: the bytes cannot be a prefix of it.
        if (ftruncate(fileno(_stream), 0) != 0) {
            CloseStream();
            throw std::runtime_error(fmt::format("cannot empty {}: {}", _tempFilePath, std::strerror(errno)));
        }
        _downedLength = 0;
    }
    CloseStream();
    _contentLength = 0;
    _totalLength = 0;
    _lengthAnnounced = false;
    _bodyStarted = false;
}

void DownloadHandlerFileCustom::OpenStream() {
    // Append mode: every write lands at the end of the file.
    _stream = std::fopen(_tempFilePath.c_str(), "ab");
    if (!_stream) {
        throw std::runtime_error(fmt::format("cannot open {}: {}", _tempFilePath, std::strerror(errno)));
    }
}

int32_t DownloadHandlerFileCustom::GetDownProgress() const {
    if (_totalLength == 0) return 0;
    return static_cast<int32_t>(_downedLength * 1000 / _totalLength);
}

void DownloadHandlerFileCustom::CloseStream() {
    if (!_stream) return;
    std::fclose(_stream);
    _stream = nullptr;
}

void DownloadHandlerFileCustom::RestartOnFullAnswer() {
    if (responseCode() != 200 || _downedLength == 0) return;
    // The server ignored the range and sends the whole file: start the temporary file over
    // rather than append a second copy to the bytes it holds.
    Log::Warning("range ignored by the server, downloading {} from the start", _localFilePath);
    CloseStream();
    std::error_code ec;
    std::filesystem::resize_file(_tempFilePath, 0, ec);
    if (!ec) _downedLength = 0;
}

void DownloadHandlerFileCustom::ReceiveContentLengthHeader(uint64_t contentLength) {
    _lengthAnnounced = true;
    if (contentLength > 0) RestartOnFullAnswer();
    _contentLength = contentLength;
    _totalLength = contentLength + _downedLength;
}

bool DownloadHandlerFileCustom::ReceiveData(const uint8_t* data, size_t dataLength) {
    if (!data) {
        Log::Error("DownloadHandler ReceiveData - received a null/empty buffer");
        return false;
    }
    if (dataLength == 0) return false;
    if (!_bodyStarted) {
        _bodyStarted = true;
        // A body without a length (chunked) has had no header hook to check the answer.
        if (!_lengthAnnounced) RestartOnFullAnswer();
    }
    if (!_stream) {
        if (_tempFilePath.empty()) return false;
        try {
            OpenStream();
        } catch (const std::exception& e) {
            SetHandlerError(e.what());
            return false;
        }
    }
    if (std::fwrite(data, 1, dataLength, _stream) != dataLength) {
        SetHandlerError(fmt::format("cannot write {}: {}", _tempFilePath, std::strerror(errno)));
        return false;
    }
    _downedLength += dataLength;
    return true;
}

bool DownloadHandlerFileCustom::CompleteContent() {
    if (_stream) {
        bool flushed = std::fflush(_stream) == 0;
        CloseStream();
        if (!flushed) {
            SetHandlerError(fmt::format("cannot write {}: {}", _tempFilePath, std::strerror(errno)));
            return false;
        }
    }
    // An announced length of 0 leaves everything as it is; so does an answer that announced
    // nothing and brought nothing. A body without a length is complete when the transfer is.
    if (_contentLength == 0 && (_lengthAnnounced || !_bodyStarted)) return true;
    std::error_code ec;
    if (!std::filesystem::exists(_tempFilePath, ec)) {
        Log::Error("Downlaod finish, but temp file not exist");
        return true;
    }
    std::filesystem::remove(_localFilePath, ec);
    std::filesystem::rename(_tempFilePath, _localFilePath, ec);
    if (ec) {
        SetHandlerError(fmt::format("cannot move {} to {}: {}", _tempFilePath, _localFilePath, ec.message()));
        return false;
    }
    return true;
}

void DownloadHandlerFileCustom::OnTransferFailed() {
    // The bytes written so far stay for the next try to resume from.
    if (_stream) std::fflush(_stream);
}

}  // namespace Framework
