#pragma once
// The resumable file handler of FileCustom downloads.
//
// The body is appended to "<target>.temp"; the request asks for "bytes=<temp length>-", so an
// interrupted download continues where it stopped, in this run or the next. When the body is
// complete the temporary file replaces the target; until then the target is untouched.
//
// The temporary file is open only while a body arrives, so queued tasks hold no file handles.
// Beyond a plain append, the temporary file is kept sound: a temporary file longer than the
// expected size is emptied before the request; a full answer (200) to a range request restarts
// it instead of appending a second copy; a body that comes without a length (chunked) replaces
// the target once the transfer completes; error answers never reach it (the web request layer
// withholds their bodies).

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/web/download_handler.h"

namespace Framework {

class DownloadHandlerFileCustom : public velde::DownloadHandler {
public:
    explicit DownloadHandlerFileCustom(int64_t buffSize);
    ~DownloadHandlerFileCustom() override;

    // Opens (creating) the temporary file and notes its length. Throws std::runtime_error when the
    // temporary file cannot be opened (its directory does not exist).
    void InitLocalFileInfo(const std::string& filePath, uint64_t totalFileSize);

    uint64_t GetDownedLength() const { return _downedLength; }
    // Per mille of the expected total, truncated; 0 until a length was announced.
    int32_t GetDownProgress() const;
    void CloseStream();
    void Abort() { CloseStream(); }
    void Dispose() { CloseStream(); }

    void ReceiveContentLengthHeader(uint64_t contentLength) override;
    bool ReceiveData(const uint8_t* data, size_t dataLength) override;
    bool CompleteContent() override;
    void OnTransferFailed() override;
    // Nothing is kept in memory.
    const std::string* GetData() const override { return nullptr; }

    const std::string& localFilePath() const { return _localFilePath; }
    const std::string& tempFilePath() const { return _tempFilePath; }
    uint64_t contentLength() const { return _contentLength; }
    uint64_t totalLength() const { return _totalLength; }

private:
    void OpenStream();
    // Empties the temporary file when a range request got the whole file (200).
    void RestartOnFullAnswer();

    std::string _localFilePath;
    std::string _tempFilePath;
    std::FILE* _stream = nullptr;
    uint64_t _downedLength = 0;
    uint64_t _contentLength = 0;
    uint64_t _totalLength = 0;
    // Of the current response: whether it announced a length, and whether body bytes came.
    bool _lengthAnnounced = false;
    bool _bodyStarted = false;
};

}  // namespace Framework
