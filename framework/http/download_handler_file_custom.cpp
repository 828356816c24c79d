/*
 * Adapts velde::ResumableFileHandler to a download whose target is set after construction. The
 * constructor leaves the path empty, so InitLocalFileInfo has to run before data arrives; the
 * received data then passes through ReceiveData to the base class, which does the storing.
 */
#include "framework/http/download_handler_file_custom.h"

#include <stdexcept>

#include "engine/core/log.h"

namespace Framework {

using velde::Log;

namespace {

// Nothing here sets this text; OnSettled compares it with error(), so it must stay identical to
// the message of the base class.
constexpr const char* kMissingTemp = "Temp file miss";

}  // namespace

DownloadHandlerFileCustom::DownloadHandlerFileCustom(int64_t buffSize)
    : velde::ResumableFileHandler("", buffSize > 0 ? static_cast<size_t>(buffSize) : kDefaultBufferSize, {}) {}

void DownloadHandlerFileCustom::InitLocalFileInfo(const std::string& filePath, uint64_t totalFileSize,
                                                  bool hashWhileWriting) {
    velde::SideFilePolicy policy;
    policy.expectedSize = totalFileSize;
    policy.emptyAnswerSucceeds = true;
    policy.hash = hashWhileWriting;
    policy.createOnOpen = true;
    Retarget(filePath, policy);
    // A target that cannot be opened is reported by exception, so the caller must be ready to
    // catch it.
    if (!Open()) throw std::runtime_error(error());
}

// Progress is in thousandths: 512 of 2048 bytes give 250. Multiplying first keeps the fraction
// that integer division would drop, and an unknown total of 0 gives 0 instead of dividing by it.
int32_t DownloadHandlerFileCustom::GetDownProgress() const {
    if (totalLength() == 0) return 0;
    return static_cast<int32_t>(downedLength() * 1000 / totalLength());
}

bool DownloadHandlerFileCustom::ReceiveData(const uint8_t* data, size_t dataLength) {
    if (!data) {
        Log::Error("DownloadHandler ReceiveData - received a null/empty buffer");
        return false;
    }
    // An empty chunk also returns false, but without a log line, and does not reach the base
    // class.
    if (dataLength == 0) return false;
    return ResumableFileHandler::ReceiveData(data, dataLength);
}

bool DownloadHandlerFileCustom::CompleteContent() { return ResumableFileHandler::CompleteContent(); }

void DownloadHandlerFileCustom::OnRestart() {
    Log::Warning("range ignored by the server, downloading {} from the start", localFilePath());
}

void DownloadHandlerFileCustom::OnSettled(bool stored) {
    if (!stored && error() == kMissingTemp) Log::Error("Downlaod finish, but temp file not exist");
}

}  // namespace Framework
