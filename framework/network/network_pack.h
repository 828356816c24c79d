#pragma once
// The body of one packet (without its length prefix) in a fixed block of memory, with a
// cursor for sequential writes and reads. Every base value of the game-server protocol is
// encoded here: little-endian two's complement integers of 8, 16, 32 and 64 bits, text as
// an int32 byte count followed by UTF-8 bytes, and raw byte runs.
//
// Writes stay inside the block and reads inside the packet (the first GetSize() bytes); a
// violation throws NetworkPackError, which the packer and unpacker report as a failed pack
// or unpack. ReadBytes alone reports a short packet by an empty result, as callers expect.
//
// A buffer either owns its block or views bytes it does not own (a received body cut in place
// from the socket's input, valid while its handler runs). An owning buffer may be allowed to
// grow up to a limit (the socket's sending buffer, for calls larger than its usual capacity).

#include <bit>
#include <cstdint>
#include <cstring>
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
    // A buffer over `size` bytes it does not own; its size and capacity are `size`.
    static NetworkPack View(uint8_t* data, int32_t size);
    NetworkPack(const NetworkPack&) = delete;
    NetworkPack& operator=(const NetworkPack&) = delete;
    NetworkPack(NetworkPack&&) = default;
    NetworkPack& operator=(NetworkPack&&) = default;

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    int32_t capacity() const { return _capacity; }

    // Lets writes past the capacity grow the block (keeping its bytes) up to `limit` bytes;
    // a limit at or below the capacity turns growth off. Views never grow.
    void SetGrowthLimit(int32_t limit) { _growthLimit = limit; }
    // Replaces a grown block by one of `capacity` bytes (the contents are dropped).
    void ShrinkTo(int32_t capacity);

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

    int8_t ReadInt8() { return static_cast<int8_t>(*ReadSpan(1)); }
    int16_t ReadInt16() { return static_cast<int16_t>(Load<uint16_t>(ReadSpan(2))); }
    int32_t ReadInt32() { return static_cast<int32_t>(Load<uint32_t>(ReadSpan(4))); }
    int64_t ReadInt64() { return static_cast<int64_t>(Load<uint64_t>(ReadSpan(8))); }
    // The int32 at `pos`, or at the cursor when `pos` is negative; the cursor stays.
    int32_t PeekInt32(int32_t pos = -1) const;
    // A count of zero or less reads as the empty text and consumes the count only.
    std::string ReadString();
    // The same text as a view into the block (valid while the block is).
    std::string_view ReadStringView();
    // `size` < 0 stands for the packet size. Empty (cursor unchanged) past the packet's end.
    std::optional<std::vector<uint8_t>> ReadBytes(int32_t size);

private:
    NetworkPack() : _capacity(0) {}
    uint8_t* WriteSpan(size_t width);
    void Grow(size_t needed);
    const uint8_t* ReadSpan(size_t width) {
        if (_curPos > _size || width > static_cast<size_t>(_size - _curPos)) ThrowUnderflow(width);
        const uint8_t* at = data_ + _curPos;
        _curPos += static_cast<int32_t>(width);
        return at;
    }
    [[noreturn]] void ThrowUnderflow(size_t width) const;
    // A little-endian unsigned value from unaligned bytes.
    template <typename U>
    static U Load(const uint8_t* at) {
        U value;
        std::memcpy(&value, at, sizeof value);
        if constexpr (std::endian::native == std::endian::big) {
            U swapped = 0;
            for (size_t i = 0; i < sizeof value; ++i) swapped |= static_cast<U>((value >> (8 * i)) & 0xFF) << (8 * (sizeof value - 1 - i));
            value = swapped;
        }
        return value;
    }
    void WriteLittleEndian(uint64_t value, size_t width);

    std::unique_ptr<uint8_t[]> owned_;
    uint8_t* data_ = nullptr;
    int32_t _capacity;
    int32_t _growthLimit = 0;
    int32_t _size = 0;
    int32_t _curPos = 0;
};

}  // namespace Framework
