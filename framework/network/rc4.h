#pragma once
// The stream cipher of client-to-server traffic: RC4 keyed with 4 bytes (the int32 key in
// little-endian order). Each socket owns one, so sockets in traffic at once keep their own
// keystreams.

#include <cstddef>
#include <cstdint>

namespace Framework {

class RC4 {
public:
    int32_t rc4_key = 0;

    // Keys the cipher from rc4_key and resets the keystream indices.
    void CreateContext();
    // Keys the cipher from an arbitrary key of 1 to 256 bytes (the general RC4 schedule).
    void CreateContext(const uint8_t* key, size_t length);
    // XORs each byte, in order, with the next keystream byte.
    void RC4_Transform(uint8_t* bytes, size_t count) { RC4_Transform(bytes, bytes, count); }
    // The same from `in` into `out` (which may be `in`), so a body can be enciphered on its
    // way into the output buffer without a copy first.
    void RC4_Transform(const uint8_t* in, uint8_t* out, size_t count);
    uint8_t GetNextSeed();

private:
    uint8_t sBox[256] = {};
    uint8_t ci = 0;
    uint8_t cj = 0;
};

}  // namespace Framework
