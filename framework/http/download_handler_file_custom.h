#pragma once
// The resumable file handler of FileCustom downloads: the engine's side-file handler
// (engine/web/side_file.h: "<target>.temp", range from its length, restart on a full answer,
// size check, rename) with this queue's policy:
//  - a side file longer than the expected size (when one is given) is emptied before the request;
//  - an answer announcing a body of 0 bytes leaves the side file and the target as they are;
//  - the side file is made when the task is added (a missing directory is raised to the caller)
//    and held open only while bytes are written, so queued tasks hold no file handles;
//  - with a hash to check, the MD5 is computed as the bytes are written, on the file workers.

#include <cstdint>
#include <string>

#include "engine/web/side_file.h"

namespace Framework {

class DownloadHandlerFileCustom : public velde::ResumableFileHandler {
public:
    explicit DownloadHandlerFileCustom(int64_t buffSize);

    // Opens (creating) the temporary file and notes its length. Throws std::runtime_error when the
    // temporary file cannot be opened (its directory does not exist). hashWhileWriting makes md5()
    // available once the body is complete.
    void InitLocalFileInfo(const std::string& filePath, uint64_t totalFileSize, bool hashWhileWriting = false);

    uint64_t GetDownedLength() const { return downedLength(); }
    // Per mille of the expected total, truncated; 0 until a length was announced.
    int32_t GetDownProgress() const;
    void CloseStream() { CloseSideFile(); }
    void Abort() { CloseStream(); }
    void Dispose() { CloseStream(); }

    bool ReceiveData(const uint8_t* data, size_t dataLength) override;
    bool CompleteContent() override;
    // Nothing is kept in memory.
    const std::string* GetData() const override { return nullptr; }

    const std::string& localFilePath() const { return targetPath(); }
    const std::string& tempFilePath() const { return sidePath(); }

protected:
    void OnRestart() override;
    void OnSettled(bool stored) override;
};

}  // namespace Framework
