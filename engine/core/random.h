#pragma once
// Random numbers for game code (not for secrets).

#include <cstdint>

namespace velde {

class Random {
public:
    static void InitState(uint32_t seed);
    // min inclusive, max exclusive (min when max <= min).
    static int Range(int min, int maxExclusive);
    // Both ends inclusive.
    static float Range(float min, float max);
    static float value();  // 0..1 inclusive
};

}  // namespace velde
