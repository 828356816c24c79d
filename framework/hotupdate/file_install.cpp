/*
 * Replaces a group of files in three passes: stage every new content beside its target, keep a
 * hard link to the old target, then rename the staged files into place in list order. One Slot per
 * file, at the same index as its list entry, records how far that file got, and the rollback works
 * from these records.
 */
#include "framework/hotupdate/file_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"

namespace Framework::HotUpdate {

namespace {

// A write may take fewer bytes than asked, so pointer and count move on by n: 10 bytes with a
// first write of 4 leave 6. EINTR only means that a signal came first, so the call is repeated.
bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// A rename changes the directory, not the file, so the new name is durable only once the directory
// itself is flushed. A bare file name has an empty parent, hence ".".
void SyncDirectoryOf(const std::string& path) {
    auto dir = std::filesystem::path(path).parent_path();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Writes bytes to "<target>.install" and flushes them to disk.
bool Stage(const FileToInstall& file, const std::string& staged) {
    int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        velde::Log::Error("[HotUpdate] cannot write {0}: {1}", staged, std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, file.bytes) && ::fsync(fd) == 0;
    // Taken before close, which can overwrite the errno of a failed write or flush.
    int error = errno;
    // close stands left of && so that the descriptor is released after a failed write too.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        velde::Log::Error("[HotUpdate] cannot write {0}: {1}", staged, std::strerror(error));
        RemoveQuietly(staged);
    }
    return ok;
}

struct Slot {
    std::string staged;
    std::string previous;  // hard link to the old target; empty when there was none
    bool committed = false;
};

}  // namespace

bool InstallFiles(const std::vector<FileToInstall>& files) {
    std::vector<Slot> slots(files.size());
    auto rollBack = [&] {
        for (size_t i = 0; i < files.size(); ++i) {
            Slot& slot = slots[i];
            if (slot.committed) {
                if (!slot.previous.empty()) {
                    if (::rename(slot.previous.c_str(), files[i].target.c_str()) == 0) slot.previous.clear();
                } else {
                    RemoveQuietly(files[i].target);
                }
            }
            RemoveQuietly(slot.staged);
            if (!slot.previous.empty()) RemoveQuietly(slot.previous);
        }
    };

    for (size_t i = 0; i < files.size(); ++i) {
        slots[i].staged = files[i].target + ".install";
        if (!Stage(files[i], slots[i].staged)) {
            rollBack();
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& target = files[i].target;
        std::string previous = target + ".previous";
        // link fails when its new name exists, so a leftover of an interrupted run has to go
        // first.
        RemoveQuietly(previous);
        if (::link(target.c_str(), previous.c_str()) == 0) slots[i].previous = previous;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (::rename(slots[i].staged.c_str(), files[i].target.c_str()) != 0) {
            velde::Log::Error("[HotUpdate] cannot install {0}: {1}", files[i].target, std::strerror(errno));
            rollBack();
            return false;
        }
        // Set right after the rename: a failure at index 2 makes the rollback undo indexes 0 and 1
        // and leave the target of index 2 alone.
        slots[i].committed = true;
        SyncDirectoryOf(files[i].target);
    }
    for (const Slot& slot : slots)
        if (!slot.previous.empty()) RemoveQuietly(slot.previous);
    return true;
}

void FlushFileSystemOf(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

}  // namespace Framework::HotUpdate
