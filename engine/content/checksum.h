#pragma once
// CRC-32 (IEEE 802.3 polynomial, reflected), the checksum of bundle headers, tables and entries.

#include <cstdint>
#include <string_view>

namespace velde {

// Continues a running checksum: Crc32(b, Crc32(a)) == Crc32(a + b).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace velde
