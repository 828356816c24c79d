/*
 * Implements the cursor-based reading and writing of one packet body. Writes go through WriteSpan,
 * which checks the room, grows an owned block if allowed and advances the cursor; reads are
 * checked against the packet size instead of the capacity. A writer therefore has to set the size
 * when it is done, or the bytes cannot be read back.
 */
#include "framework/network/network_pack.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace Framework {

NetworkPack::NetworkPack(int32_t capacity) : _capacity(capacity) {
    // Tested before the cast, which would turn -1 into an enormous size.
    if (capacity < 0) throw NetworkPackError(fmt::format("Invalid NetworkPack capacity {0}", capacity));
    owned_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
    data_ = owned_.get();
}

// Leaving owned_ empty is what marks a view: WriteSpan and ShrinkTo both test it before replacing
// the block.
NetworkPack NetworkPack::View(uint8_t* data, int32_t size) {
    NetworkPack view;
    view.data_ = data;
    view._capacity = size;
    view._size = size;
    return view;
}

void NetworkPack::ShrinkTo(int32_t capacity) {
    if (!owned_ || capacity < 0 || capacity >= _capacity) return;
    owned_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
    data_ = owned_.get();
    _capacity = capacity;
    _size = _curPos = 0;
}

// Only the bytes before the cursor are carried over. With capacity 1024, cursor 1000 and a write
// of 100, needed is 1100 and doubling gives 2048; a limit of 1500 cuts that to 1500.
void NetworkPack::Grow(size_t needed) {
    // Doubling keeps a call of many small values from copying the block once per value.
    size_t capacity = std::max(needed, static_cast<size_t>(_capacity) * 2);
    capacity = std::min(capacity, static_cast<size_t>(_growthLimit));
    auto block = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    std::memcpy(block.get(), data_, static_cast<size_t>(_curPos));
    owned_ = std::move(block);
    data_ = owned_.get();
    _capacity = static_cast<int32_t>(capacity);
}

void NetworkPack::SetSize(int32_t size) {
    if (size < 0 || size > _capacity)
        throw NetworkPackError(fmt::format("NetworkPack size {0} outside capacity {1}", size, _capacity));
    _size = size;
}

void NetworkPack::SetPos(int32_t pos) {
    // The bound is the capacity, since a writer moves beyond the old size; the position just past
    // the last byte is allowed.
    if (pos < 0 || pos > _capacity)
        throw NetworkPackError(fmt::format("NetworkPack position {0} outside capacity {1}", pos, _capacity));
    _curPos = pos;
}

uint8_t* NetworkPack::WriteSpan(size_t width) {
    // Comparing with the room left, instead of adding width to the cursor, cannot overflow,
    // because the cursor never exceeds the capacity.
    if (width > static_cast<size_t>(_capacity - _curPos) && owned_ && _growthLimit > _capacity &&
        width <= static_cast<size_t>(_growthLimit - _curPos))
        Grow(static_cast<size_t>(_curPos) + width);
    if (width > static_cast<size_t>(_capacity - _curPos))
        throw NetworkPackError(fmt::format("NetworkPack overflow: writing {0} bytes at {1}, capacity {2}", width,
                                           _curPos, _capacity));
    // The pointer holds until a later write grows the block.
    uint8_t* at = data_ + _curPos;
    _curPos += static_cast<int32_t>(width);
    return at;
}

void NetworkPack::ThrowUnderflow(size_t width) const {
    throw NetworkPackError(
        fmt::format("NetworkPack underflow: reading {0} bytes at {1}, size {2}", width, _curPos, _size));
}

void NetworkPack::WriteLittleEndian(uint64_t value, size_t width) {
    uint8_t* at = WriteSpan(width);
    // The lowest byte goes first and higher bits are dropped: -2 in two bytes is FE FF, and 300 in
    // one byte is stored as 44.
    for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void NetworkPack::WriteInt8(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 1); }
void NetworkPack::WriteInt16(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 2); }
void NetworkPack::WriteInt32(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 4); }
void NetworkPack::WriteInt64(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 8); }

void NetworkPack::WriteString(std::string_view data) {
    if (data.size() > static_cast<size_t>(INT32_MAX))
        throw NetworkPackError(fmt::format("NetworkPack text of {0} bytes is too long", data.size()));
    // One run for the count and the bytes, so a text that does not fit leaves no count behind.
    uint8_t* at = WriteSpan(4 + data.size());
    const auto n = static_cast<uint32_t>(data.size());
    at[0] = static_cast<uint8_t>(n);
    at[1] = static_cast<uint8_t>(n >> 8);
    at[2] = static_cast<uint8_t>(n >> 16);
    at[3] = static_cast<uint8_t>(n >> 24);
    // An empty view may have a null pointer, which memcpy must not be given.
    if (!data.empty()) std::memcpy(at + 4, data.data(), data.size());
}

void NetworkPack::WriteBytes(const void* bytes, size_t count) {
    if (count == 0) return;
    std::memcpy(WriteSpan(count), bytes, count);
}

int32_t NetworkPack::PeekInt32(int32_t pos) const {
    int32_t at = pos < 0 ? _curPos : pos;
    if (at > _size || _size - at < 4)
        throw NetworkPackError(fmt::format("NetworkPack underflow: peeking 4 bytes at {0}, size {1}", at, _size));
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data_[at + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

std::string NetworkPack::ReadString() { return std::string(ReadStringView()); }

std::string_view NetworkPack::ReadStringView() {
    int32_t count = ReadInt32();
    if (count <= 0) return {};
    // If the text is cut short this throws with the count already consumed.
    const uint8_t* at = ReadSpan(static_cast<size_t>(count));
    return {reinterpret_cast<const char*>(at), static_cast<size_t>(count)};
}

std::optional<std::vector<uint8_t>> NetworkPack::ReadBytes(int32_t size) {
    // The whole size fits only from position 0: with size 10 and cursor 4, 10 exceeds the 6 left
    // and the result is empty.
    if (size < 0) size = _size;
    if (_curPos > _size || size > _size - _curPos) return std::nullopt;
    std::vector<uint8_t> out(data_ + _curPos, data_ + _curPos + size);
    _curPos += size;
    return out;
}

}  // namespace Framework
