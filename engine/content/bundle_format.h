#pragma once
// The bundle file layout, shared by the reader and the writer. All integers little-endian.
//
//   header  (32 bytes)
//     magic "VBDL" | u16 version | u16 flags (0) | u32 entry count | u32 table size
//     | u64 data size | u32 table CRC-32 | u32 header CRC-32 (of the 28 bytes before it)
//   table   entry count entries, sorted by path:
//     u16 path length, path (lower-cased, UTF-8) | u16 length, asset path as packed
//     | u16 length, type name | u64 offset (from the start of the data) | u64 size
//     | u32 CRC-32 of the data | u32 entry flags (0: stored as is)
//   data    the entries' bytes, in table order
//
// Offsets are relative to the start of the bundle, not of the file, so a bundle stays valid
// behind a prefix of any length (the offset form). Type names are text, so new asset types
// need no new version; the flags leave room for stored forms such as compression. A reader
// refuses header or entry flags it does not know rather than misread the bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde::bundle_format {

inline constexpr char kMagic[4] = {'V', 'B', 'D', 'L'};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 32;
// Generous limits that keep a damaged header from asking for absurd allocations.
inline constexpr uint32_t kMaxTableSize = 256u << 20;
inline constexpr size_t kMinEntrySize = 2 + 2 + 2 + 8 + 8 + 4 + 4;

struct Header {
    uint16_t version = kVersion;
    uint16_t flags = 0;
    uint32_t entryCount = 0;
    uint32_t tableSize = 0;
    uint64_t dataSize = 0;
    uint32_t tableCrc = 0;
};

struct Entry {
    std::string path;       // lower-cased key
    std::string assetPath;  // as packed
    std::string typeName;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t flags = 0;
};

std::string EncodeHeader(const Header& header);
// Fails with a reason for a wrong magic, a damaged header or an unknown version.
std::optional<Header> DecodeHeader(std::string_view bytes, std::string* error);

std::string EncodeTable(const std::vector<Entry>& entries);
// Checks every field against the table and data sizes; fails with a reason.
std::optional<std::vector<Entry>> DecodeTable(std::string_view bytes, const Header& header, std::string* error);

}  // namespace velde::bundle_format
