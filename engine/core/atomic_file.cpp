/*
 * Replaces a file by writing a temporary sibling, flushing it and renaming it over the target, so
 * readers see the old content or the new, never a part. Failures after the temporary file is
 * opened remove it again.
 */
#include "engine/core/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velde::detail {

namespace {
std::atomic<unsigned> temp_counter{0};

bool Fail(std::string* error, std::string what) {
    if (error) *error = std::move(what);
    return false;
}
}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    // An error here is not checked, because a missing directory makes the open below fail and
    // report it.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // Unique per process and call, so concurrent writers never share a temporary file.
    const std::string temp =
        path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Fail(error, std::strerror(errno));
    size_t written = 0;
    // One write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at
    // offset 4.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A signal interrupted the call before any byte was written, so it is simply repeated.
            if (errno == EINTR) continue;
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return Fail(error, why);
        }
        written += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename makes it the file; the descriptor is
    // closed whichever step fails.
    const bool synced = ::fsync(fd) == 0;
    // Saved now because close may overwrite errno; the fsync failure, being the first, is the one
    // reported.
    const int syncErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        const std::string why = std::strerror(synced ? errno : syncErrno);
        ::unlink(temp.c_str());
        return Fail(error, why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Fail(error, why);
    }
    return true;
}

// Gives nullopt for directories and missing files, while an empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

}  // namespace velde::detail
