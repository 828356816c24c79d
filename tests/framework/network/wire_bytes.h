#pragma once
// Bytes as the game-server protocol puts them on the wire, for building and checking packets.

#include <openssl/rand.h>

#include <cstdint>
#include <string>

namespace velde::test {

// An int32 in little-endian order.
inline std::string Int32Bytes(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

// A text value: its byte count as int32, then the bytes.
inline std::string Text(const std::string& s) { return Int32Bytes(static_cast<int32_t>(s.size())) + s; }

inline std::string RandomBytes(size_t n) {
    std::string s(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n));
    return s;
}

}  // namespace velde::test
