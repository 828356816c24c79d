#include "framework/network/network_pack.h"

#include <fmt/format.h>

#include <cstring>

namespace Framework {

NetworkPack::NetworkPack(int32_t capacity) : _capacity(capacity) {
    if (capacity < 0) throw NetworkPackError(fmt::format("Invalid NetworkPack capacity {0}", capacity));
    data_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(capacity));
}

void NetworkPack::SetSize(int32_t size) {
    if (size < 0 || size > _capacity)
        throw NetworkPackError(fmt::format("NetworkPack size {0} outside capacity {1}", size, _capacity));
    _size = size;
}

void NetworkPack::SetPos(int32_t pos) {
    if (pos < 0 || pos > _capacity)
        throw NetworkPackError(fmt::format("NetworkPack position {0} outside capacity {1}", pos, _capacity));
    _curPos = pos;
}

uint8_t* NetworkPack::WriteSpan(size_t width) {
    if (width > static_cast<size_t>(_capacity - _curPos))
        throw NetworkPackError(fmt::format("NetworkPack overflow: writing {0} bytes at {1}, capacity {2}", width,
                                           _curPos, _capacity));
    uint8_t* at = data_.get() + _curPos;
    _curPos += static_cast<int32_t>(width);
    return at;
}

const uint8_t* NetworkPack::ReadSpan(size_t width) {
    if (_curPos > _size || width > static_cast<size_t>(_size - _curPos))
        throw NetworkPackError(fmt::format("NetworkPack underflow: reading {0} bytes at {1}, size {2}", width,
                                           _curPos, _size));
    const uint8_t* at = data_.get() + _curPos;
    _curPos += static_cast<int32_t>(width);
    return at;
}

void NetworkPack::WriteLittleEndian(uint64_t value, size_t width) {
    uint8_t* at = WriteSpan(width);
    for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t NetworkPack::ReadLittleEndian(size_t width) {
    const uint8_t* at = ReadSpan(width);
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

void NetworkPack::WriteInt8(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 1); }
void NetworkPack::WriteInt16(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 2); }
void NetworkPack::WriteInt32(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 4); }
void NetworkPack::WriteInt64(int64_t data) { WriteLittleEndian(static_cast<uint64_t>(data), 8); }

void NetworkPack::WriteString(std::string_view data) {
    if (data.size() > static_cast<size_t>(INT32_MAX))
        throw NetworkPackError(fmt::format("NetworkPack text of {0} bytes is too long", data.size()));
    // Check the whole run first so a text that does not fit leaves no count behind.
    if (4 + data.size() > static_cast<size_t>(_capacity - _curPos))
        throw NetworkPackError(fmt::format("NetworkPack overflow: writing text of {0} bytes at {1}, capacity {2}",
                                           data.size(), _curPos, _capacity));
    WriteInt32(static_cast<int64_t>(data.size()));
    if (!data.empty()) std::memcpy(WriteSpan(data.size()), data.data(), data.size());
}

void NetworkPack::WriteBytes(const void* bytes, size_t count) {
    if (count == 0) return;
    std::memcpy(WriteSpan(count), bytes, count);
}

int8_t NetworkPack::ReadInt8() { return static_cast<int8_t>(ReadLittleEndian(1)); }
int16_t NetworkPack::ReadInt16() { return static_cast<int16_t>(ReadLittleEndian(2)); }
int32_t NetworkPack::ReadInt32() { return static_cast<int32_t>(ReadLittleEndian(4)); }
int64_t NetworkPack::ReadInt64() { return static_cast<int64_t>(ReadLittleEndian(8)); }

int32_t NetworkPack::PeekInt32(int32_t pos) const {
    int32_t at = pos < 0 ? _curPos : pos;
    if (at > _size || _size - at < 4)
        throw NetworkPackError(fmt::format("NetworkPack underflow: peeking 4 bytes at {0}, size {1}", at, _size));
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data_[at + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

std::string NetworkPack::ReadString() {
    int32_t count = ReadInt32();
    if (count <= 0) return {};
    const uint8_t* at = ReadSpan(static_cast<size_t>(count));
    return std::string(reinterpret_cast<const char*>(at), static_cast<size_t>(count));
}

std::optional<std::vector<uint8_t>> NetworkPack::ReadBytes(int32_t size) {
    if (size < 0) size = _size;
    if (_curPos > _size || size > _size - _curPos) return std::nullopt;
    std::vector<uint8_t> out(data_.get() + _curPos, data_.get() + _curPos + size);
    _curPos += size;
    return out;
}

}  // namespace Framework
