#pragma once
// The body of one packet (without its length prefix) in a fixed block of memory, with a
// cursor for sequential writes and reads. Every base value of the game-server protocol is
// encoded here: little-endian two's complement integers of 8, 16, 32 and 64 bits, text as
// an int32 byte count followed by UTF-8 bytes, and raw byte runs.
//
// Writes stay inside the block and reads inside the packet (the first GetSize() bytes); a
// violation throws NetworkPackError, which the packer and unpacker report as a failed pack
// or unpack. ReadBytes alone reports a short packet by an empty result, as callers expect.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Framework {

class NetworkPackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NetworkPack {
public:
    explicit NetworkPack(int32_t capacity);
    NetworkPack(const NetworkPack&) = delete;
    NetworkPack& operator=(const NetworkPack&) = delete;
    NetworkPack(NetworkPack&&) = default;
    NetworkPack& operator=(NetworkPack&&) = default;

    uint8_t* Data() { return data_.get(); }
    const uint8_t* Data() const { return data_.get(); }
    int32_t capacity() const { return _capacity; }

    int32_t GetSize() const { return _size; }
    void SetSize(int32_t size);
    int32_t GetPos() const { return _curPos; }
    void SetPos(int32_t pos);

    void Reset() { _size = _curPos = 0; }
    void WriteBegin() { _curPos = 0; }
    void WriteEnd() { _size = _curPos; }
    void ReadBegin() { _curPos = 0; }

    void WriteInt8(int64_t data);
    void WriteInt16(int64_t data);
    void WriteInt32(int64_t data);
    void WriteInt64(int64_t data);
    void WriteString(std::string_view data);
    void WriteBytes(const void* bytes, size_t count);
    void WriteBytes(const std::vector<uint8_t>& bytes) { WriteBytes(bytes.data(), bytes.size()); }

    int8_t ReadInt8();
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    // The int32 at `pos`, or at the cursor when `pos` is negative; the cursor stays.
    int32_t PeekInt32(int32_t pos = -1) const;
    // A count of zero or less reads as the empty text and consumes the count only.
    std::string ReadString();
    // `size` < 0 stands for the packet size. Empty (cursor unchanged) past the packet's end.
    std::optional<std::vector<uint8_t>> ReadBytes(int32_t size);

private:
    uint8_t* WriteSpan(size_t width);
    const uint8_t* ReadSpan(size_t width);
    void WriteLittleEndian(uint64_t value, size_t width);
    uint64_t ReadLittleEndian(size_t width);

    std::unique_ptr<uint8_t[]> data_;
    int32_t _capacity;
    int32_t _size = 0;
    int32_t _curPos = 0;
};

}  // namespace Framework
