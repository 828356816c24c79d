/*
 * Stores a response body in memory or in a file. The file handler opens its part file on the first
 * chunk, or at completion for an empty body, and from then on opened_ says that there is a part
 * file to clean up. Chunks advance written_ and the hash along with the file, and CompleteContent
 * checks both before the rename.
 */
#include "engine/web/download_handler.h"

#include <fmt/format.h>

#include <system_error>

#include "engine/web/sha256_stream.h"

namespace velde {

namespace web_detail {

std::string ContentMismatch(const std::string& what, uint64_t size, const std::string& sha256,
                            const ExpectedContent& expected) {
    return fmt::format("{0} does not match its expected content: {1} bytes, SHA-256 {2} instead of {3} bytes, {4}",
                       what, size, sha256.empty() ? "unknown" : sha256, expected.size, expected.sha256);
}

}  // namespace web_detail

DownloadHandler::DownloadHandler(size_t bufferSize) : buffer_size_(bufferSize) {}
DownloadHandler::~DownloadHandler() = default;

bool MemoryDownloadHandler::ReceiveData(const uint8_t* data, size_t dataLength) {
    data_.append(reinterpret_cast<const char*>(data), dataLength);
    return true;
}

FileDownloadHandler::FileDownloadHandler(std::filesystem::path path, size_t bufferSize)
    : DownloadHandler(bufferSize), path_(std::move(path)) {
    part_path_ = path_;
    // Appends to the whole name, so data.bin becomes data.bin.part in the same directory, which
    // keeps the later rename within one directory.
    part_path_ += ".part";
}

void FileDownloadHandler::SetExpectedContent(ExpectedContent expected) {
    expected_ = std::move(expected);
    sha_ = std::make_unique<web_detail::Sha256Stream>();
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
    written_ = 0;
    if (sha_) sha_->Reset();
    return true;
}

void FileDownloadHandler::RemovePart() {
    if (stream_.is_open()) stream_.close();
    // The error_code form does not throw, which matters because the destructor comes through here.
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
    written_ += dataLength;
    // With 100 bytes expected and two chunks of 60, written_ reaches 120 on the second chunk and
    // the transfer stops there. Exactly 100 passes. The hash is unfinished at this point, so the
    // message says "unknown".
    if (expected_ && written_ > expected_->size) {
        // Longer than the expected file already: no need to receive the rest.
        SetHandlerError(web_detail::ContentMismatch(path_.string(), written_, "", *expected_));
        RemovePart();
        return false;
    }
    if (sha_) sha_->Update(data, dataLength);
    return true;
}

bool FileDownloadHandler::CompleteContent() {
    // An empty body still replaces the file with an empty one.
    if (!opened_ && !OpenPart()) return false;
    // Closing flushes what is still buffered, so a write error may show up only now and the stream
    // has to be checked again before the rename.
    stream_.close();
    if (!stream_) {
        SetHandlerError(fmt::format("write failed: {}", part_path_.string()));
        RemovePart();
        return false;
    }
    if (expected_) {
        // SetExpectedContent sets expected_ and sha_ together, so sha_ is not null here.
        std::string sha256 = sha_->Finish();
        if (written_ != expected_->size || sha256 != expected_->sha256) {
            SetHandlerError(web_detail::ContentMismatch(path_.string(), written_, sha256, *expected_));
            RemovePart();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part_path_, path_, ec);
    if (ec) {
        SetHandlerError(fmt::format("cannot replace {}: {}", path_.string(), ec.message()));
        RemovePart();
        return false;
    }
    // The part file now carries the target's name, so the destructor must find nothing to remove.
    opened_ = false;
    return true;
}

void FileDownloadHandler::OnTransferFailed() {
    if (opened_) RemovePart();
}

}  // namespace velde
