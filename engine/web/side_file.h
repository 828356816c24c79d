#pragma once
// The resumable side file of a file download, and the download handler built on it.
//
// A download of <target> appends to "<target>.temp". Before the request, the side file's length
// gives the range header ("bytes=<length>-"), so an interrupted download continues where it
// stopped, in this run or the next. The answer is then checked against the side file:
//  - a full answer (200) to a range request restarts the side file instead of appending a second
//    copy; a partial one (206) must start at the side file's length;
//  - an answer without a length is refused at its first byte, and the side file keeps the bytes
//    it had: a body whose length nobody announced cannot be size-checked, and a connection cut
//    in the middle of a close-delimited body looks exactly like its end;
//  - when the body is complete the side file must hold the announced total (bytes present before
//    the answer plus the announced length); otherwise it is dropped and the try fails, so the
//    next one starts over instead of installing a wrong file. A complete side file replaces the
//    target by one rename;
//  - a side file the server refuses to continue (416) is dropped with DiscardSideFile before the
//    next try;
//  - a write that fails for lack of space (ENOSPC, EDQUOT, EFBIG) drops the side file and says so
//    in a warning, so a failed update does not leave the disk full; other failures keep it for
//    the next try.
// What differs between callers is a SideFilePolicy.
//
// With an expected content (SideFilePolicy::expected) the finished file must also have the
// expected size and SHA-256 before it replaces the target.
//
// The file work (making the side file, writing, hashing, the size check, the rename) runs on a
// small worker pool, in order per side file path, so the frame loop only looks the side file up
// and copies received bytes; the web request queue's poll runs the completions. A transfer is
// done once its file work ran: the rename (and hash) after a complete body, the close after a
// failure.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/download_handler.h"

namespace velde {

struct SideFilePolicy {
    // The expected size of the whole file (0: unknown). A side file that already holds more is
    // emptied when it is opened: its bytes cannot be a prefix of the file.
    uint64_t expectedSize = 0;
    // An answer announcing a body of 0 bytes: true leaves the side file and the target as they are
    // and the try succeeds; false fails the try with "Content length is zero".
    bool emptyAnswerSucceeds = false;
    // Compute the MD5 of the whole file (prefix from earlier tries included) while it is written.
    bool hash = false;
    // A fresh download (no side file) whose announced length is at most this many bytes is held
    // in memory and written to the target in one go when complete: nothing is left to resume
    // from after a failure anyway, so no side file is made and no rename is needed. 0: never.
    size_t holdInMemoryUpTo = 0;
    // Create the side file when it is opened (so a missing directory shows at once); otherwise
    // it is made by the first byte written to it.
    bool createOnOpen = true;
    // A missing directory of the target is made by the file workers when the first byte goes to
    // disk, instead of failing the try.
    bool makeDirectory = false;
    // The file the download must produce. The bytes are hashed (SHA-256) on the file workers as
    // they are written, the bytes of earlier tries included; a finished file that differs, or an
    // answer announcing another size, drops the side file and fails the try, so the next one
    // starts over. Its size also serves as expectedSize when that is 0.
    std::optional<ExpectedContent> expected;
};

namespace web_detail {
struct SideFileState;
}

class ResumableFileHandler : public DownloadHandler {
public:
    // Received bytes waiting for the file workers beyond which the transfer pauses.
    static constexpr uint64_t kMaxBacklog = 64ull * 1024 * 1024;

    // target: the final file (backslashes become slashes); the side file is target + ".temp".
    ResumableFileHandler(const std::string& target, size_t bufferSize, SideFilePolicy policy);
    ~ResumableFileHandler() override;

    // Points the handler at another target (before it is opened or after it settled).
    void Retarget(const std::string& target, SideFilePolicy policy);
    // Closes the side file (after the work posted on it), keeping its bytes.
    void CloseSideFile();

    // Looks the side file up (after earlier work on the same side file finished): its length
    // gives the range; it is made now with policy.createOnOpen, else by the first byte written
    // to it on the file workers. A side file longer than policy.expectedSize is emptied. False,
    // with error(), when it cannot be opened (its directory does not exist). Nothing stays open.
    // sideFileMayExist false: the caller knows there is none (it listed the directory), so no
    // look-up is made unless the policy creates the side file now. Should one exist after all,
    // the size check or the expected content refuses the file and the next try looks it up.
    bool Open(bool sideFileMayExist = true);
    bool isOpen() const { return opened_; }

    // "bytes=<side file length>-", once opened.
    std::string RangeHeader() const;
    // Bytes the side file held when it was opened (less after a restart on a full answer).
    uint64_t resumedFrom() const { return resumed_from_; }
    // Bytes of the file so far: the side file's bytes plus the body received since.
    uint64_t downedLength() const { return downed_length_; }
    // The length the current answer announced (0 until then).
    uint64_t contentLength() const { return content_length_; }
    bool lengthAnnounced() const { return length_announced_; }
    // The expected size of the whole file: resumedFrom() + contentLength().
    uint64_t totalLength() const { return total_length_; }
    const std::string& targetPath() const { return target_; }
    const std::string& sidePath() const { return side_; }
    // Why the handler refused the answer or could not store it.
    const std::string& error() const { return handlerError(); }
    // MD5 (32 lower-case hex digits) of the file that replaced the target, with policy.hash;
    // nullopt when the side file changed under the hasher (hash the file itself then).
    const std::optional<std::string>& md5() const { return md5_; }
    // The last completion made the target from the side file (or the held body).
    bool installed() const { return installed_; }

    // Drops the side file of target after earlier work on it; true when one was removed.
    static bool DiscardSideFile(const std::string& target);

    void ReceiveContentLengthHeader(uint64_t contentLength) override;
    bool ReceiveData(const uint8_t* data, size_t dataLength) override;
    void CompleteContentAsync(std::function<void(bool stored)> done) override;
    // The same, waiting on the calling thread for the side file's work.
    bool CompleteContent() override;
    void OnTransferFailed() override;
    void OnTransferFailedAsync(std::function<void()> done) override;
    bool Backlogged() const override;

protected:
    // A full answer restarted the side file from byte 0.
    virtual void OnRestart() {}
    // Body bytes were accepted (downedLength() includes them).
    virtual void OnBodyBytes(size_t count) { (void)count; }
    // The completion's verdict, on the main thread, before the transfer reports it.
    virtual void OnSettled(bool stored) { (void)stored; }

private:
    struct Finish {
        std::function<void()> job;
        std::function<void()> hash_job;  // empty without a hash
        std::function<void()> completion;
    };
    void NewState();
    Finish PrepareFinish(std::function<void(bool stored)> done);
    bool BeginBody();
    void Fail(std::string text);
    // Logs what the workers noted (a side file dropped for lack of space).
    void ReportWorkerNotes();

    std::string target_;
    std::string side_;
    SideFilePolicy policy_;
    std::shared_ptr<web_detail::SideFileState> state_;
    bool opened_ = false;
    bool body_checked_ = false;
    bool length_announced_ = false;
    bool in_memory_ = false;
    bool side_existed_ = false;
    uint64_t resumed_from_ = 0;
    uint64_t downed_length_ = 0;
    uint64_t content_length_ = 0;
    uint64_t total_length_ = 0;
    std::vector<uint8_t> held_;
    std::optional<std::string> md5_;
    bool installed_ = false;
    // Work posted since the side file was last closed may have left it open on the workers (a
    // write, or a finish that failed): only then is there something for CloseSideFile to close.
    bool may_hold_file_ = false;
    // Completions on the workers check it: the handler may be gone before they run.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velde
