#include "engine/web/download_handler.h"

#include <fmt/format.h>

#include <system_error>

namespace velde {

DownloadHandler::DownloadHandler(size_t bufferSize) : buffer_size_(bufferSize) {}
DownloadHandler::~DownloadHandler() = default;

bool MemoryDownloadHandler::ReceiveData(const uint8_t* data, size_t dataLength) {
    data_.append(reinterpret_cast<const char*>(data), dataLength);
    return true;
}

FileDownloadHandler::FileDownloadHandler(std::filesystem::path path, size_t bufferSize)
    : DownloadHandler(bufferSize), path_(std::move(path)) {
    part_path_ = path_;
    part_path_ += ".part";
}

FileDownloadHandler::~FileDownloadHandler() {
    // A transfer that never completed leaves nothing behind.
    if (opened_) RemovePart();
}

bool FileDownloadHandler::OpenPart() {
    stream_.open(part_path_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        SetHandlerError(fmt::format("cannot write {}", part_path_.string()));
        return false;
    }
    opened_ = true;
    return true;
}

void FileDownloadHandler::RemovePart() {
    if (stream_.is_open()) stream_.close();
    std::error_code ec;
    std::filesystem::remove(part_path_, ec);
    opened_ = false;
}

bool FileDownloadHandler::ReceiveData(const uint8_t* data, size_t dataLength) {
    if (!opened_ && !OpenPart()) return false;
    stream_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(dataLength));
    if (!stream_) {
        SetHandlerError(fmt::format("write failed: {}", part_path_.string()));
        return false;
    }
    return true;
}

bool FileDownloadHandler::CompleteContent() {
    // An empty body still replaces the file with an empty one.
    if (!opened_ && !OpenPart()) return false;
    stream_.close();
    if (!stream_) {
        SetHandlerError(fmt::format("write failed: {}", part_path_.string()));
        RemovePart();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(part_path_, path_, ec);
    if (ec) {
        SetHandlerError(fmt::format("cannot replace {}: {}", path_.string(), ec.message()));
        RemovePart();
        return false;
    }
    opened_ = false;
    return true;
}

void FileDownloadHandler::OnTransferFailed() {
    if (opened_) RemovePart();
}

}  // namespace velde
