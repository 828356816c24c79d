/*
 * Serves byte ranges from an open file or a string in memory through one interface. OpenFileSource
 * measures the file once, and Read checks its range against that size, then returns the full
 * length or nothing. Neither source keeps a read position or changes after construction, which is
 * what lets Reads overlap.
 */
#include "engine/content/byte_source.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velde {

namespace {

class FileSource : public ByteSource {
public:
    // Takes over fd, which the destructor closes.
    FileSource(int fd, uint64_t base, uint64_t size) : fd_(fd), base_(base), size_(size) {}
    ~FileSource() override { ::close(fd_); }

    uint64_t size() const override { return size_; }

    std::optional<std::string> Read(uint64_t offset, uint64_t length) const override {
        // Subtracting avoids the wrap that offset + length could have: of 100 bytes, offset 90
        // takes length 10 but not 11.
        if (offset > size_ || length > size_ - offset) return std::nullopt;
        std::string out(length, '\0');
        uint64_t done = 0;
        while (done < length) {
            // pread leaves the descriptor's own position alone, so parallel reads do not disturb
            // each other; it may return less than asked, hence the loop.
            ssize_t n = ::pread(fd_, out.data() + done, length - done, off_t(base_ + offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;  // error, or the file shrank under us
            done += uint64_t(n);
        }
        return out;
    }

private:
    int fd_;
    uint64_t base_;
    uint64_t size_;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    std::optional<std::string> Read(uint64_t offset, uint64_t length) const override {
        if (offset > bytes_.size() || length > bytes_.size() - offset) return std::nullopt;
        return bytes_.substr(offset, length);
    }

private:
    std::string bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, uint64_t offset, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ENOENT ? std::string("file not found") : fmt::format("cannot open ({0})", std::strerror(errno));
        return nullptr;
    }
    struct stat st {};
    // A directory can be opened read-only too, so the type is checked here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = "not a regular file";
        return nullptr;
    }
    uint64_t fileSize = uint64_t(st.st_size);
    // An offset equal to the file size passes and gives an empty source.
    if (fileSize < offset) {
        ::close(fd);
        *error = fmt::format("file of {0} bytes is shorter than its offset {1}", fileSize, offset);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, offset, fileSize - offset);
}

std::unique_ptr<ByteSource> MakeMemorySource(std::string bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace velde
