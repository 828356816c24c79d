#pragma once
// A resumable file download of the update: the engine's side-file handler
// (engine/web/side_file.h: "<destination>.temp", range from its length, restart on a full answer,
// size check, rename, a side file dropped for lack of space) with the update's policy, reporting
// byte progress and speed on the update's event hub and the end of each try as a
// DownloadTaskCompletedEvent.
//
// The update's policy: an answer announcing no length or a length of 0 fails the try (the side
// file keeps the bytes it had); the side file is looked up before the request is sent (Open) and
// made only by the first byte that has to go to disk, on the file workers (with its directory when
// missing); a fresh download small
// enough for one receive buffer is held in memory and written to its destination in one go,
// without a side file or a rename. With an expected content (a signed update) the bytes are also
// checked against it as they are written, and a file that differs fails the try.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/web/side_file.h"

namespace velde {
class WebRequest;
}

namespace Framework::HotUpdate {

class DownloadHandlerContinuingly : public velde::ResumableFileHandler,
                                    public std::enable_shared_from_this<DownloadHandlerContinuingly> {
public:
    static constexpr size_t kBufferSize = 204800;

    // The side file is looked up by Open before the request is sent.
    DownloadHandlerContinuingly(std::string uid, const std::string& path,
                                std::optional<velde::ExpectedContent> expected = std::nullopt);

    // Binds the request this handler serves and sets its range header from the side file
    // (call after the side file is open).
    void Attach(velde::WebRequest* request);

    void ReceiveContentLengthHeader(uint64_t contentLength) override;

    void Close() { CloseSideFile(); }
    void Dispose();

    int64_t DownedLength() const { return static_cast<int64_t>(downedLength()); }
    bool IsComplete() const { return _isComplete; }
    float speed() const { return _speed; }
    int64_t totalLength() const { return static_cast<int64_t>(velde::ResumableFileHandler::totalLength()); }
    const std::string& path() const { return targetPath(); }
    const std::string& tempPath() const { return sidePath(); }

    // KiB per second over a sample, truncated toward zero to two decimals.
    static float SpeedOf(int64_t bytes, double seconds);

    // Drops the side file (the server refused its range: it already holds the whole file, or the
    // file changed on the server); the next try starts from byte 0. True when one was removed.
    static bool DiscardSideFile(const std::string& path) { return velde::ResumableFileHandler::DiscardSideFile(path); }

    static velde::SideFilePolicy Policy(std::optional<velde::ExpectedContent> expected = std::nullopt);

protected:
    void OnRestart() override;
    void OnBodyBytes(size_t count) override;
    void OnSettled(bool stored) override;

private:
    bool _isComplete = false;
    double _lastTime = 0;
    std::string _uid;
    int64_t _lastDataSize = 0;
    float _speed = 0;
    velde::WebRequest* _request = nullptr;
};

}  // namespace Framework::HotUpdate
