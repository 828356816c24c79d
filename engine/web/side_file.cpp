#include "engine/web/side_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/io/worker_pool.h"
#include "engine/web/file_work.h"
#include "engine/web/sha256_stream.h"
#include "engine/web/web_request_queue.h"

namespace velde {

namespace web_detail {

namespace {

// Jobs on one side file path run one after another, in the order they were posted; jobs on
// different paths run in parallel on the pool.
struct FileStrand {
    struct Item {
        std::function<void()> job;
        std::function<void()> completion;
    };
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Item> queue;
    bool scheduled = false;
};

io::WorkerPool& Pool() {
    // Never destroyed: transfers in static storage may post work during teardown.
    static io::WorkerPool* pool = new io::WorkerPool(4, nullptr);
    return *pool;
}

void Drain(const std::shared_ptr<FileStrand>& strand, std::vector<std::function<void()>>& done) {
    for (;;) {
        FileStrand::Item item;
        {
            std::lock_guard lock(strand->mutex);
            if (strand->queue.empty()) {
                strand->scheduled = false;
                strand->idle.notify_all();
                return;
            }
            item = std::move(strand->queue.front());
            strand->queue.pop_front();
        }
        try {
            item.job();
        } catch (...) {
            // Jobs report through their state; nothing may stop the strand.
        }
        // Completions go to the main thread when the drain ends (the pool takes one per job and
        // is fed from the main thread only).
        if (item.completion) done.push_back(std::move(item.completion));
    }
}

// Main thread, with the strand's mutex held.
void Schedule(const std::shared_ptr<FileStrand>& strand) {
    strand->scheduled = true;
    auto done = std::make_shared<std::vector<std::function<void()>>>();
    Pool().Submit([strand, done] { Drain(strand, *done); },
                  [done] {
                      for (auto& completion : *done) completion();
                  });
}

void Post(const std::shared_ptr<FileStrand>& strand, std::function<void()> job, std::function<void()> completion = {}) {
    // Completions run in the web poll: make sure the running engine polls.
    if (completion) EnsureEnginePump();
    std::lock_guard lock(strand->mutex);
    strand->queue.push_back({std::move(job), std::move(completion)});
    if (!strand->scheduled) Schedule(strand);
}

void WaitIdle(const std::shared_ptr<FileStrand>& strand) {
    std::unique_lock lock(strand->mutex);
    strand->idle.wait(lock, [&] { return !strand->scheduled && strand->queue.empty(); });
}

// One strand per side file path while anything uses it (main thread only).
std::shared_ptr<FileStrand> StrandFor(const std::string& path) {
    static std::unordered_map<std::string, std::weak_ptr<FileStrand>> strands;
    if (strands.size() > 256) std::erase_if(strands, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = strands[path];
    if (auto strand = slot.lock()) return strand;
    auto strand = std::make_shared<FileStrand>();
    slot = strand;
    return strand;
}

bool IsNoSpace(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::string Hex(const unsigned char* digest, unsigned int length) {
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) text += fmt::format("{:02x}", digest[i]);
    return text;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// What the workers and the main thread share about one side file. The worker fields are touched
// by strand jobs only (one at a time); the main thread reads them in completions, which the pool
// hands over after the job. `failed` may be read at any time: `error` and `note` are written
// before it is set and never again.
struct SideFileState {
    std::string side;
    // File work, in order per side file path.
    std::shared_ptr<FileStrand> strand;
    // The MD5 of the bytes, beside the writes (its own order), when a hash is wanted.
    std::shared_ptr<FileStrand> hasher;

    // Workers.
    int fd = -1;
    EVP_MD_CTX* md5 = nullptr;
    std::string error;
    std::string note;
    std::string md5_hex;
    // The check against the expected content, in the write order (strand jobs only).
    std::optional<ExpectedContent> expected;
    std::unique_ptr<Sha256Stream> verify;
    bool verify_short = false;
    bool make_directory = false;
    // The hasher could not read all the bytes of earlier tries (a restart emptied the side file
    // while it read them, which a ResetHash then follows, or someone else changed the file).
    bool prefix_short = false;
    bool installed = false;

    std::atomic<bool> failed{false};
    std::atomic<uint64_t> backlog{0};
    // Main thread.
    bool note_reported = false;

    ~SideFileState() {
        if (fd >= 0) ::close(fd);
        if (md5) EVP_MD_CTX_free(md5);
    }

    void SetFailed(std::string text, std::string noteText = {}) {
        if (failed.load(std::memory_order_relaxed)) return;
        error = std::move(text);
        note = std::move(noteText);
        failed.store(true, std::memory_order_release);
    }

    void ResetHash(bool wanted) {
        if (!wanted) return;
        prefix_short = false;
        if (!md5) md5 = EVP_MD_CTX_new();
        if (md5) EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    }
    void Hash(const uint8_t* data, size_t size) {
        if (md5) EVP_DigestUpdate(md5, data, size);
    }
    // Empty when no digest of the whole file could be made.
    std::string FinishHash() {
        if (!md5) return {};
        if (prefix_short) {
            EVP_MD_CTX_free(md5);
            md5 = nullptr;
            return {};
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(md5, digest, &length);
        EVP_MD_CTX_free(md5);
        md5 = nullptr;
        return Hex(digest, length);
    }

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Opens (creating when asked) the side file; its length, or -1 (error set).
    int64_t OpenSide(bool create) {
        fd = ::open(side.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0 && errno == ENOENT && create && MakeDirectory(side))
            fd = ::open(side.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT, 0644);
        if (fd < 0) {
            if (errno == ENOENT && !create) return 0;
            SetFailed(fmt::format("cannot open {}: {}", side, std::strerror(errno)));
            return -1;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            SetFailed(fmt::format("cannot read {}: {}", side, std::strerror(errno)));
            Close();
            return -1;
        }
        return static_cast<int64_t>(st.st_size);
    }

    // With make_directory: true when the directory of path was missing and is made now.
    bool MakeDirectory(const std::string& path) const {
        if (!make_directory) return false;
        std::error_code ec;
        const auto parent = std::filesystem::path(path).parent_path();
        return !parent.empty() && std::filesystem::create_directories(parent, ec) && !ec;
    }

    bool Truncate() {
        int rc = fd >= 0 ? ::ftruncate(fd, 0) : ::truncate(side.c_str(), 0);
        if (rc != 0 && !(fd < 0 && errno == ENOENT)) {
            SetFailed(fmt::format("cannot empty {}: {}", side, std::strerror(errno)));
            return false;
        }
        ResetVerify();
        return true;
    }

    void ResetVerify() {
        if (!verify) return;
        verify->Reset();
        verify_short = false;
    }
    // Starts the check over with the side file's first `length` bytes (earlier tries).
    void VerifyPrefix(uint64_t length) {
        ResetVerify();
        if (!verify || length == 0) return;
        verify_short = !ReadPrefix(length, [this](const uint8_t* data, size_t n) { verify->Update(data, n); });
    }
    // Empty when the bytes are the expected file, else why not.
    std::string CheckExpected(const std::string& target, uint64_t size, Sha256Stream& stream, bool complete) {
        std::string sha256 = stream.Finish();
        if (complete && size == expected->size && sha256 == expected->sha256) return {};
        return ContentMismatch(target, size, complete ? sha256 : std::string(), *expected);
    }
    // The side file is not the expected file: nothing of it can be resumed from.
    void DropMismatch(std::string text) {
        Close();
        ::unlink(side.c_str());
        SetFailed(std::move(text));
    }

    // Hashes the side file's first `length` bytes (the hasher's own descriptor: writes after them
    // go on meanwhile). A short read spoils only the digest, never the download.
    void HashPrefix(uint64_t length) {
        if (!md5 || length == 0) return;
        if (!ReadPrefix(length, [this](const uint8_t* data, size_t n) { Hash(data, n); })) prefix_short = true;
    }

    // Feeds the side file's first `length` bytes to sink through a descriptor of its own;
    // false when fewer could be read.
    template <class Sink>
    bool ReadPrefix(uint64_t length, Sink&& sink) const {
        int in = ::open(side.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return false;
        std::vector<uint8_t> buffer(1 << 20);
        uint64_t offset = 0;
        bool whole = true;
        while (offset < length) {
            ssize_t n = ::pread(in, buffer.data(), std::min<uint64_t>(buffer.size(), length - offset),
                                static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                whole = false;
                break;
            }
            sink(buffer.data(), static_cast<size_t>(n));
            offset += static_cast<uint64_t>(n);
        }
        ::close(in);
        return whole;
    }

    void Write(const std::vector<uint8_t>& data) {
        if (failed.load(std::memory_order_relaxed)) return;
        if (fd < 0 && OpenSide(true) < 0) return;
        if (verify) verify->Update(data.data(), data.size());
        if (!WriteAll(fd, data.data(), data.size())) {
            int code = errno;
            std::string text = fmt::format("cannot write {}: {}", side, std::strerror(code));
            if (IsNoSpace(code)) {
                // Nothing can be resumed from a disk with no room; keeping the bytes would only
                // make later saves fail too.
                Close();
                ::unlink(side.c_str());
                SetFailed(text, fmt::format("the side file {} was removed: {}", side, std::strerror(code)));
            } else {
                SetFailed(text);
            }
            return;
        }
    }

    // Checks the finished side file and renames it over the target.
    void Install(const std::string& target, uint64_t total) {
        if (failed.load(std::memory_order_relaxed)) return;
        struct stat st {};
        if (::stat(side.c_str(), &st) != 0) {
            Close();
            SetFailed("Temp file miss");
            return;
        }
        if (static_cast<uint64_t>(st.st_size) != total) {
            // Not the file the server announced: start over rather than install it.
            Close();
            ::unlink(side.c_str());
            SetFailed(fmt::format("Size mismatch: {0} bytes instead of {1}", st.st_size, total));
            return;
        }
        if (verify) {
            std::string mismatch = CheckExpected(target, total, *verify, !verify_short && verify->bytes == total);
            if (!mismatch.empty()) {
                DropMismatch(std::move(mismatch));
                return;
            }
        }
        Close();
        if (::rename(side.c_str(), target.c_str()) != 0) {
            SetFailed(fmt::format("cannot move {} to {}: {}", side, target, std::strerror(errno)));
            return;
        }
        installed = true;
    }

    // Writes a body held in memory as the target, without a side file name: an unnamed file in
    // the target's directory is linked in once complete (a plain sibling and a rename where the
    // file system has no unnamed files).
    void InstallHeld(const std::string& target, const std::vector<uint8_t>& body) {
        if (failed.load(std::memory_order_relaxed)) return;
        if (verify) {
            verify->Reset();
            verify->Update(body.data(), body.size());
            std::string mismatch = CheckExpected(target, body.size(), *verify, true);
            if (!mismatch.empty()) {
                SetFailed(std::move(mismatch));
                return;
            }
        }
        const std::filesystem::path parent = std::filesystem::path(target).parent_path();
        const std::string dir = parent.empty() ? std::string(1, '.') : parent.string();
        int tmp = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (tmp < 0 && errno == ENOENT && MakeDirectory(target))
            tmp = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (tmp >= 0) {
            bool ok = WriteAll(tmp, body.data(), body.size());
            int code = errno;
            // Start the write-back now, while the other transfers run: the flush before the
            // update installs then finds little left to write (about a fifth of its time for
            // a thousand small bundles). It only starts the writes and waits for none.
            if (ok) ::sync_file_range(tmp, 0, 0, SYNC_FILE_RANGE_WRITE);
            bool linked = false;
            if (ok) {
                std::string link = fmt::format("/proc/self/fd/{}", tmp);
                linked = ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
                if (!linked && errno == EEXIST && ::unlink(target.c_str()) == 0)
                    linked = ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
                code = errno;
            }
            ::close(tmp);
            if (linked) {
                installed = true;
                return;
            }
            if (!ok) {
                SetFailed(fmt::format("cannot write {}: {}", target, std::strerror(code)));
                return;
            }
            // linkat refused (no /proc): fall back below.
        }
        // No unnamed files here (or no /proc): the side file and a rename.
        if (fd < 0 && OpenSide(true) < 0) return;
        if (!Truncate()) return;
        Write(body);
        Install(target, body.size());
    }
};

void RunFileWorkCompletions() { Pool().RunCompletions(); }
size_t PendingFileWork() { return Pool().pending(); }

}  // namespace web_detail

using web_detail::SideFileState;

namespace {

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The first byte position of a "bytes START-END/TOTAL" answer, or -1.
int64_t RangeStart(const std::string& contentRange) {
    long long start = -1;
    if (std::sscanf(contentRange.c_str(), "bytes %lld-", &start) != 1) return -1;
    return start;
}

void ReportNotes(SideFileState& state) {
    if (state.note_reported || !state.failed.load(std::memory_order_acquire) || state.note.empty()) return;
    state.note_reported = true;
    Log::Warning("{}", state.note);
}

}  // namespace

ResumableFileHandler::ResumableFileHandler(const std::string& target, size_t bufferSize, SideFilePolicy policy)
    : DownloadHandler(bufferSize), target_(Slashes(target)), side_(target_ + ".temp"), policy_(policy) {
    NewState();
}

void ResumableFileHandler::NewState() {
    state_ = std::make_shared<SideFileState>();
    state_->side = side_;
    state_->strand = web_detail::StrandFor(side_);
    if (policy_.hash) state_->hasher = std::make_shared<web_detail::FileStrand>();
    state_->make_directory = policy_.makeDirectory;
    if (policy_.expected) {
        state_->expected = policy_.expected;
        state_->verify = std::make_unique<web_detail::Sha256Stream>();
        if (policy_.expectedSize == 0) policy_.expectedSize = policy_.expected->size;
    }
}

ResumableFileHandler::~ResumableFileHandler() { CloseSideFile(); }

bool ResumableFileHandler::Open(bool sideFileMayExist) {
    web_detail::WaitIdle(state_->strand);
    auto& state = *state_;
    state.Close();
    int64_t length = sideFileMayExist || policy_.createOnOpen ? state.OpenSide(policy_.createOnOpen) : 0;
    if (length < 0) {
        SetHandlerError(state.error);
        state.failed = false;  // a later Open may succeed
        state.error.clear();
        return false;
    }
    if (policy_.expectedSize != 0 && static_cast<uint64_t>(length) > policy_.expectedSize) {
        if (!state.Truncate()) {
            SetHandlerError(state.error);
            state.failed = false;
            state.error.clear();
            state.Close();
            return false;
        }
        length = 0;
    }
    // Opened again by the first byte written: a queue of waiting downloads holds no file handles.
    side_existed_ = state.fd >= 0;
    state.Close();
    may_hold_file_ = false;
    resumed_from_ = downed_length_ = static_cast<uint64_t>(length);
    opened_ = true;
    if (state.verify && length == 0) {
        state.ResetVerify();  // the strand is idle: nothing to read back
    } else if (state.verify) {
        // The check takes in the bytes of earlier tries before the new ones written after them.
        auto shared = state_;
        web_detail::Post(state.strand, [shared, length] { shared->VerifyPrefix(static_cast<uint64_t>(length)); });
    }
    if (state.hasher) {
        // The bytes of earlier tries are hashed beside the new ones being written after them.
        auto shared = state_;
        web_detail::Post(state.hasher, [shared, length] {
            shared->ResetHash(true);
            shared->HashPrefix(static_cast<uint64_t>(length));
        });
    }
    return true;
}

std::string ResumableFileHandler::RangeHeader() const { return fmt::format("bytes={0}-", resumed_from_); }

void ResumableFileHandler::Fail(std::string text) {
    if (handlerError().empty()) SetHandlerError(std::move(text));
}

bool ResumableFileHandler::BeginBody() {
    if (body_checked_) return handlerError().empty();
    body_checked_ = true;
    if (!opened_) {
        Fail(handlerError().empty() ? "the side file " + side_ + " is not open" : handlerError());
        return false;
    }
    if (!length_announced_) {
        // See the header: a body of unknown length is never installed.
        Fail("no content length announced");
        return false;
    }
    long code = responseCode();
    if (code == 200 && resumed_from_ > 0 && content_length_ > 0) {
        // The server ignored the range and sends the whole file: start the side file over
        // rather than append a second copy to the bytes it holds.
        OnRestart();
        auto state = state_;
        web_detail::Post(state->strand, [state] { state->Truncate(); });
        if (state->hasher) web_detail::Post(state->hasher, [state] { state->ResetHash(true); });
        resumed_from_ = downed_length_ = 0;
    } else if (code == 206) {
        int64_t start = RangeStart(contentRange());
        if (start != static_cast<int64_t>(resumed_from_)) {
            Fail(fmt::format("the server answered a range starting at {0} instead of {1}", start, resumed_from_));
            return false;
        }
    }
    if (policy_.expected && resumed_from_ + content_length_ != policy_.expected->size) {
        // Not the expected file, whatever its bytes: drop what the side file holds of it.
        Fail(web_detail::ContentMismatch(target_, resumed_from_ + content_length_, "", *policy_.expected));
        auto state = state_;
        web_detail::Post(state->strand, [state] {
            state->Close();
            ::unlink(state->side.c_str());
        });
        return false;
    }
    in_memory_ = policy_.holdInMemoryUpTo > 0 && resumed_from_ == 0 && !side_existed_ &&
                 content_length_ <= policy_.holdInMemoryUpTo;
    if (in_memory_) held_.reserve(content_length_);
    return true;
}

void ResumableFileHandler::ReceiveContentLengthHeader(uint64_t contentLength) {
    length_announced_ = true;
    content_length_ = contentLength;
    if (!BeginBody()) return;
    total_length_ = resumed_from_ + content_length_;
}

bool ResumableFileHandler::ReceiveData(const uint8_t* data, size_t dataLength) {
    if (!data || dataLength == 0) {
        Fail("received an empty buffer");
        return false;
    }
    if (!BeginBody()) return false;
    if (state_->failed.load(std::memory_order_acquire)) {
        ReportNotes(*state_);
        Fail(state_->error);
        return false;
    }
    if (in_memory_) {
        held_.insert(held_.end(), data, data + dataLength);
    } else {
        auto state = state_;
        auto chunk = std::make_shared<const std::vector<uint8_t>>(data, data + dataLength);
        may_hold_file_ = true;
        // Counted once per job holding the chunk.
        state->backlog.fetch_add(state->hasher ? 2 * dataLength : dataLength, std::memory_order_relaxed);
        web_detail::Post(state->strand, [state, chunk] {
            state->Write(*chunk);
            state->backlog.fetch_sub(chunk->size(), std::memory_order_relaxed);
        });
        if (state->hasher) {
            web_detail::Post(state->hasher, [state, chunk] {
                state->Hash(chunk->data(), chunk->size());
                state->backlog.fetch_sub(chunk->size(), std::memory_order_relaxed);
            });
        }
    }
    downed_length_ += dataLength;
    OnBodyBytes(dataLength);
    return true;
}

bool ResumableFileHandler::Backlogged() const {
    return state_->backlog.load(std::memory_order_relaxed) > kMaxBacklog;
}

ResumableFileHandler::Finish ResumableFileHandler::PrepareFinish(std::function<void(bool stored)> done) {
    installed_ = false;
    if (!body_checked_) BeginBody();
    if (handlerError().empty() && content_length_ == 0) {
        if (!policy_.emptyAnswerSucceeds) Fail("Content length is zero");
    }
    auto state = state_;
    const bool empty = handlerError().empty() && content_length_ == 0;
    const bool ok = handlerError().empty();
    const bool held = in_memory_;
    auto body = std::make_shared<std::vector<uint8_t>>(std::move(held_));
    held_.clear();
    std::string target = target_;
    uint64_t total = total_length_;
    Finish finish;
    if (state->hasher && ok && !empty) {
        finish.hash_job = [state, held, body] {
            if (held) state->Hash(body->data(), body->size());
            state->md5_hex = state->FinishHash();
        };
    }
    finish.job = [state, ok, empty, held, body, target, total] {
        if (!ok || empty) {
            state->Close();
            return;
        }
        if (held) {
            state->InstallHeld(target, *body);
        } else {
            state->Install(target, total);
        }
    };
    finish.completion = [this, alive = std::weak_ptr<int>(alive_), state, ok, empty, done = std::move(done)] {
        ReportNotes(*state);
        if (alive.expired()) return;  // the handler is gone
        bool stored = ok;
        // The finish job closed the side file unless it found the file work failed already.
        may_hold_file_ = false;
        if (ok && !empty) {
            if (state->failed.load(std::memory_order_acquire)) {
                Fail(state->error);
                may_hold_file_ = true;
                stored = false;
            } else {
                installed_ = state->installed;
                if (policy_.hash && !state->md5_hex.empty()) md5_ = state->md5_hex;
            }
        }
        OnSettled(stored);
        if (done) done(stored);
    };
    return finish;
}

void ResumableFileHandler::CompleteContentAsync(std::function<void(bool stored)> done) {
    Finish finish = PrepareFinish(std::move(done));
    if (!finish.hash_job) {
        web_detail::Post(state_->strand, std::move(finish.job), std::move(finish.completion));
        return;
    }
    // The rename and the digest run side by side; the later of the two completes.
    auto left = std::make_shared<int>(2);
    auto join = [left, completion = std::move(finish.completion)] {
        if (--*left == 0) completion();
    };
    web_detail::Post(state_->strand, std::move(finish.job), join);
    web_detail::Post(state_->hasher, std::move(finish.hash_job), join);
}

bool ResumableFileHandler::CompleteContent() {
    bool result = false;
    Finish finish = PrepareFinish([&result](bool stored) { result = stored; });
    web_detail::WaitIdle(state_->strand);
    if (state_->hasher) web_detail::WaitIdle(state_->hasher);
    finish.job();
    if (finish.hash_job) finish.hash_job();
    finish.completion();
    return result;
}

void ResumableFileHandler::CloseSideFile() {
    if (!may_hold_file_) return;
    may_hold_file_ = false;
    auto state = state_;
    web_detail::Post(
        state->strand, [state] { state->Close(); }, [state] { ReportNotes(*state); });
}

void ResumableFileHandler::Retarget(const std::string& target, SideFilePolicy policy) {
    if (opened_) CloseSideFile();
    target_ = Slashes(target);
    side_ = target_ + ".temp";
    policy_ = policy;
    NewState();
    opened_ = body_checked_ = length_announced_ = in_memory_ = installed_ = side_existed_ = may_hold_file_ = false;
    resumed_from_ = downed_length_ = content_length_ = total_length_ = 0;
    held_.clear();
    md5_.reset();
    ClearHandlerError();
}

void ResumableFileHandler::OnTransferFailed() {
    // The bytes written so far stay for the next try to resume from.
    held_.clear();
    CloseSideFile();
}

void ResumableFileHandler::OnTransferFailedAsync(std::function<void()> done) {
    held_.clear();
    may_hold_file_ = false;  // closed by the job below
    auto state = state_;
    web_detail::Post(
        state->strand, [state] { state->Close(); },
        [state, done = std::move(done)] {
            ReportNotes(*state);
            done();
        });
}

bool ResumableFileHandler::DiscardSideFile(const std::string& target) {
    std::string side = Slashes(target) + ".temp";
    web_detail::WaitIdle(web_detail::StrandFor(side));
    std::error_code ec;
    return std::filesystem::remove(side, ec);
}

}  // namespace velde
