#include "engine/core/random.h"

#include <cmath>
#include <random>

namespace velde {

namespace {
std::mt19937& generator() {
    static std::mt19937 g{std::random_device{}()};
    return g;
}
}  // namespace

void Random::InitState(uint32_t seed) { generator().seed(seed); }

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(generator());
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    // Closed interval: draw over [min, max] by nudging the open end.
    return std::uniform_real_distribution<float>(min, std::nextafter(max, max + 1.0f))(generator());
}

float Random::value() { return Range(0.0f, 1.0f); }

}  // namespace velde
