#include "framework/network/rc4.h"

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

void RC4::RC4_Transform(uint8_t* bytes, size_t count) {
    // Local copies of the indices let the compiler keep them in registers.
    uint8_t i = ci, j = cj;
    for (size_t n = 0; n < count; ++n) {
        i = static_cast<uint8_t>(i + 1);
        uint8_t si = sBox[i];
        j = static_cast<uint8_t>(j + si);
        uint8_t sj = sBox[j];
        sBox[i] = sj;
        sBox[j] = si;
        bytes[n] ^= sBox[static_cast<uint8_t>(si + sj)];
    }
    ci = i;
    cj = j;
}

}  // namespace Framework
