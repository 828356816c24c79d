#pragma once
// A resumable file download: appends the body to a side file (destination + ".temp"), asks the
// server for the remaining bytes with a range header built from the side file's length, reports
// byte progress and speed on the update's event hub, and renames the side file to the
// destination once the whole file is there.
//
// Beyond a plain resume, the handler keeps the side file sound:
//  - a full (200) answer to a range request restarts the side file instead of appending to it;
//  - an error answer's body never reaches the side file (the web request withholds it);
//  - a finished body whose size is not the announced total fails the try and drops the side
//    file, so the next try starts over instead of installing a wrong file;
//  - a body without an announced length, or a side file that went missing, fails the try.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/web/download_handler.h"

namespace velde {
class WebRequest;
}

namespace Framework::HotUpdate {

class DownloadHandlerContinuingly : public velde::DownloadHandler,
                                    public std::enable_shared_from_this<DownloadHandlerContinuingly> {
public:
    static constexpr size_t kBufferSize = 204800;

    // Opens (creating) the side file and notes how many bytes it already holds.
    DownloadHandlerContinuingly(std::string uid, const std::string& path);
    ~DownloadHandlerContinuingly() override;

    // Binds the request this handler serves and sets its range header from the side file.
    void Attach(velde::WebRequest* request);

    void ReceiveContentLengthHeader(uint64_t contentLength) override;
    bool ReceiveData(const uint8_t* data, size_t dataLength) override;
    bool CompleteContent() override;
    void OnTransferFailed() override;

    void Close();
    void Dispose();

    int64_t DownedLength() const { return _downedLength; }
    bool IsComplete() const { return _isComplete; }
    float speed() const { return _speed; }
    int64_t totalLength() const { return _totalLength; }
    const std::string& path() const { return _path; }
    const std::string& tempPath() const { return _pathTemp; }

    // KiB per second over a sample, truncated toward zero to two decimals.
    static float SpeedOf(int64_t bytes, double seconds);

    // Drops the side file (the server refused its range: it already holds the whole file, or the
    // file changed on the server); the next try starts from byte 0. True when one was removed.
    static bool DiscardSideFile(const std::string& path);

private:
    bool BeginBody();
    void OnCompleted(int32_t code, const std::string& error);

    bool _isComplete = false;
    double _lastTime = 0;
    std::string _uid;
    std::string _path;
    std::string _pathTemp;
    std::FILE* _stream = nullptr;
    int64_t _totalLength = 0;
    int64_t _contentLength = 0;
    int64_t _downedLength = 0;
    int64_t _lastDataSize = 0;
    float _speed = 0;
    velde::WebRequest* _request = nullptr;

    int64_t _resumedFrom = 0;
    bool _bodyChecked = false;
};

}  // namespace Framework::HotUpdate
