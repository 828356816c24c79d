#include "framework/hotupdate/file_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/core/log.h"

namespace Framework::HotUpdate {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void SyncDirectoryOf(const std::string& path) {
    auto dir = std::filesystem::path(path).parent_path();
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<std::string> StageFile(const std::string& target, std::string_view bytes) {
    std::string staged = target + ".install";
    int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        velde::Log::Error("[HotUpdate] cannot write {0}: {1}", staged, std::strerror(errno));
        return std::nullopt;
    }
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        velde::Log::Error("[HotUpdate] cannot write {0}: {1}", staged, std::strerror(error));
        DiscardStaged(staged);
        return std::nullopt;
    }
    return staged;
}

bool CommitStaged(const std::string& staged, const std::string& target) {
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        velde::Log::Error("[HotUpdate] cannot install {0}: {1}", target, std::strerror(errno));
        DiscardStaged(staged);
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

void DiscardStaged(const std::string& staged) {
    std::error_code ec;
    std::filesystem::remove(staged, ec);
}

bool ReplaceFileAtomically(const std::string& target, std::string_view bytes) {
    auto staged = StageFile(target, bytes);
    return staged && CommitStaged(*staged, target);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

}  // namespace Framework::HotUpdate
