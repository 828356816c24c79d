#include "framework/network/rc4.h"

#include <bit>
#include <cstring>
#include <utility>

namespace Framework {

void RC4::CreateContext() {
    const auto key = static_cast<uint32_t>(rc4_key);
    const uint8_t bytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                              static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
    CreateContext(bytes, 4);
}

void RC4::CreateContext(const uint8_t* key, size_t length) {
    ci = cj = 0;
    for (int i = 0; i < 256; ++i) sBox[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + sBox[i] + key[i % length]);
        std::swap(sBox[i], sBox[j]);
    }
}

uint8_t RC4::GetNextSeed() {
    ci = static_cast<uint8_t>(ci + 1);
    cj = static_cast<uint8_t>(cj + sBox[ci]);
    std::swap(sBox[ci], sBox[cj]);
    return sBox[static_cast<uint8_t>(sBox[ci] + sBox[cj])];
}

void RC4::RC4_Transform(const uint8_t* in, uint8_t* out, size_t count) {
    // The keystream is gathered 8 bytes at a time in a register and applied with one 64-bit
    // XOR: a byte store to `out` could alias the state, so storing each byte as it is made
    // forces the compiler to reload the state after every byte.
    uint8_t* const s = sBox;
    uint32_t i = ci, j = cj;
    size_t n = 0;
    for (; n + 8 <= count; n += 8) {
        uint64_t stream = 0;
        for (unsigned b = 0; b < 8; ++b) {
            i = (i + 1) & 0xFF;
            const uint32_t si = s[i];
            j = (j + si) & 0xFF;
            const uint32_t sj = s[j];
            s[i] = static_cast<uint8_t>(sj);
            s[j] = static_cast<uint8_t>(si);
            const uint64_t k = s[(si + sj) & 0xFF];
            if constexpr (std::endian::native == std::endian::little)
                stream |= k << (8 * b);
            else
                stream |= k << (56 - 8 * b);
        }
        uint64_t block;
        std::memcpy(&block, in + n, 8);
        block ^= stream;
        std::memcpy(out + n, &block, 8);
    }
    for (; n < count; ++n) {
        i = (i + 1) & 0xFF;
        const uint32_t si = s[i];
        j = (j + si) & 0xFF;
        const uint32_t sj = s[j];
        s[i] = static_cast<uint8_t>(sj);
        s[j] = static_cast<uint8_t>(si);
        out[n] = static_cast<uint8_t>(in[n] ^ s[(si + sj) & 0xFF]);
    }
    ci = static_cast<uint8_t>(i);
    cj = static_cast<uint8_t>(j);
}

}  // namespace Framework
