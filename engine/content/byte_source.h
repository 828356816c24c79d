#pragma once
// Where a bundle's bytes come from: a file opened at a byte offset, or a buffer in memory.
// Reads are positional and safe to run from worker threads at the same time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velde {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes available from the start of the bundle.
    virtual uint64_t size() const = 0;
    // Exactly `length` bytes at `offset` from the bundle start, or nullopt (short or failed read).
    virtual std::optional<std::string> Read(uint64_t offset, uint64_t length) const = 0;
};

// Opens path and treats byte `offset` of the file as the bundle start. On failure returns
// null and sets error (missing file, unreadable, shorter than its offset).
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, uint64_t offset, std::string* error);
std::unique_ptr<ByteSource> MakeMemorySource(std::string bytes);

}  // namespace velde
