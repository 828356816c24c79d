/*
 * Turns the fraction of a tween's duration into an eased position. Evaluate clamps the fraction,
 * then one switch computes the plain curves in place and hands the bounce, elastic and flash eases
 * to the helpers above it. Overshoot and period mean something different to each family, so the
 * switch decides how they are passed on. The helpers keep no state between calls. Results are not
 * clamped: Back and elastic curves leave 0..1 along the way.
 */
#include "engine/tween/ease.h"

#include <algorithm>
#include <cmath>

namespace velde::tween {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;
constexpr float kTwoPi = kPi * 2;

// Four parabolas of equal steepness, each around its own low point. As 7.5625 is 2.75 squared, the
// first reaches 1 at t = 1/2.75, and the added 0.75, 0.9375 and 0.984375 make the later ones meet
// at 1 too. Changing one constant alone opens a jump at a boundary.
float OutBounce(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// The out bounce mirrored in time and value: InBounce(0) is 1 - OutBounce(1) = 0.
float InBounce(float t) { return 1 - OutBounce(1 - t); }

// Amplitude a (at least 1) and period p of the elastic eases, and the phase shift s.
struct Elastic {
    float a, p, s;
};

// Picks s so that a * sin(s * 2 pi / p) is 1, which makes the curves meet their end values.
// Amplitude 1.70158 with period 0.3 gives s of about 0.03. Below 1 the amplitude is raised to 1,
// since asin(1 / a) would have no result, and s becomes a quarter period.
Elastic ElasticOf(float amplitude, float period, float standardPeriod) {
    float p = period > 0 ? period : standardPeriod;
    float a = amplitude;
    float s;
    if (a < 1) {
        a = 1;
        s = p / 4;
    } else {
        s = p / kTwoPi * std::asin(1 / a);
    }
    return {a, p, s};
}

float InElastic(float t, const Elastic& e) {
    // The formula still leaves a small remainder at t = 0, so the ends are returned exactly.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    t -= 1;
    return -(e.a * std::pow(2.0f, 10 * t) * std::sin((t - e.s) * kTwoPi / e.p));
}

float OutElastic(float t, const Elastic& e) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return e.a * std::pow(2.0f, -10 * t) * std::sin((t - e.s) * kTwoPi / e.p) + 1;
}

float InOutElastic(float t, const Elastic& e) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // Now -1..1: the growing wave fills the first half, the dying one the second, and both give
    // 0.5 at the middle.
    t = t * 2 - 1;
    if (t < 0) return -0.5f * (e.a * std::pow(2.0f, 10 * t) * std::sin((t - e.s) * kTwoPi / e.p));
    return e.a * std::pow(2.0f, -10 * t) * std::sin((t - e.s) * kTwoPi / e.p) * 0.5f + 1;
}

// Flashes: the duration is cut into n equal steps (n = the overshoot rounded, at least 1);
// odd steps go from 0 to 1, even ones back to 0, so an odd count ends at the end value and
// an even one at the start. Within a step the shape is linear, or eased in / out / in-out.
// The power (period, -1..1) weights the steps: above 0 the early flashes are weaker and the
// later ones full, below 0 the early ones full and the later ones weaker.
enum class FlashShape { Linear, In, Out, InOut };

float FlashStep(float u, FlashShape shape) {
    switch (shape) {
        case FlashShape::Linear: return u;
        case FlashShape::In: return u * u;
        case FlashShape::Out: return 1 - (1 - u) * (1 - u);
        case FlashShape::InOut: return u < 0.5f ? 2 * u * u : 1 - 2 * (1 - u) * (1 - u);
    }
    return u;
}

float Flash(float t, float flashes, float power, FlashShape shape) {
    // The default overshoot of 1.70158 rounds to 2: one flash up and one back.
    const int n = std::max(1, static_cast<int>(std::lround(flashes)));
    if (t <= 0) return 0;
    if (t >= 1) return n % 2 == 1 ? 1.0f : 0.0f;
    const float scaled = t * static_cast<float>(n);
    // Rounding up gives a boundary to the step that ends there. With n = 3, t = 0.5 scales to 1.5:
    // step 2, u = 0.5.
    const int step = std::min(n, static_cast<int>(std::ceil(scaled)));  // 1..n
    const float u = scaled - static_cast<float>(step - 1);              // 0..1 within it
    float value = FlashStep(u, shape);
    if (step % 2 == 0) value = 1 - value;
    // With 4 steps, power 1 gives strengths 0.25, 0.5, 0.75, 1; power -1 gives 1, 0.75, 0.5 and
    // then 1, as the last step is exempt.
    const float k = static_cast<float>(step) / static_cast<float>(n);
    const float weight = std::clamp(power, -1.0f, 1.0f);
    float strength = 1;
    if (weight > 0) strength = 1 - weight * (1 - k);
    if (weight < 0) strength = 1 + weight * (k - 1.0f / static_cast<float>(n));
    // The last step always lands where the ease ends.
    if (step == n) strength = 1;
    return value * strength;
}

}  // namespace

// Uses the default overshoot and period 0, so elastic eases take their standard period.
float Evaluate(Ease ease, float t) {
    EaseSettings settings;
    settings.ease = ease;
    return Evaluate(settings, t);
}

float Evaluate(const EaseSettings& settings, float t) {
    // Beyond 1 the circular eases would take the root of a negative number. A custom curve gets
    // the clamped value too.
    t = std::clamp(t, 0.0f, 1.0f);
    const float s = settings.overshoot;
    switch (settings.ease) {
        // Goes round once more with the default ease, which therefore must not be Unset itself.
        case Ease::Unset: return Evaluate(kDefaultEase, t);
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kHalfPi);
        case Ease::OutSine: return std::sin(t * kHalfPi);
        case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1);
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return -t * (t - 2);
        // The in-out powers scale each half to meet at 0.5: here 2 * 0.25, for the cubic 4 *
        // 0.125.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            const float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - 4 * (1 - t) * (1 - t) * (1 - t);
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: {
            const float u = t - 1;
            return 1 - u * u * u * u;
        }
        case Ease::InOutQuart: {
            const float u = 1 - t;
            return t < 0.5f ? 8 * t * t * t * t : 1 - 8 * u * u * u * u;
        }
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: {
            const float u = t - 1;
            return u * u * u * u * u + 1;
        }
        case Ease::InOutQuint: {
            const float u = 1 - t;
            return t < 0.5f ? 16 * t * t * t * t * t : 1 - 16 * u * u * u * u * u;
        }
        // 2^-10 is about 0.001, not 0, so the exponential eases return their far ends explicitly.
        case Ease::InExpo: return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
        case Ease::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return t < 0.5f ? 0.5f * std::pow(2.0f, 20 * t - 10) : 0.5f * (2 - std::pow(2.0f, -20 * t + 10));
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? 0.5f * (1 - std::sqrt(1 - 4 * t * t))
                            : 0.5f * (std::sqrt(1 - (2 * t - 2) * (2 * t - 2)) + 1);
        // Here s is the amplitude, not an overshoot.
        case Ease::InElastic: return InElastic(t, ElasticOf(s, settings.period, 0.3f));
        case Ease::OutElastic: return OutElastic(t, ElasticOf(s, settings.period, 0.3f));
        case Ease::InOutElastic: return InOutElastic(t, ElasticOf(s, settings.period, 0.45f));
        // Negative until t = s / (s + 1), about 0.63 by default, dipping to about -0.1.
        case Ease::InBack: return t * t * ((s + 1) * t - s);
        case Ease::OutBack: {
            const float u = t - 1;
            return u * u * ((s + 1) * u + s) + 1;
        }
        case Ease::InOutBack: {
            // Each half is drawn at half height; the larger factor keeps the dip at about 0.1, as
            // in InBack.
            const float k = s * 1.525f;
            const float u = t * 2;
            if (u < 1) return 0.5f * (u * u * ((k + 1) * u - k));
            const float v = u - 2;
            return 0.5f * (v * v * ((k + 1) * v + k) + 2);
        }
        case Ease::InBounce: return InBounce(t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return t < 0.5f ? 0.5f * InBounce(t * 2) : 0.5f * OutBounce(t * 2 - 1) + 0.5f;
        case Ease::Flash: return Flash(t, s, settings.period, FlashShape::Linear);
        case Ease::InFlash: return Flash(t, s, settings.period, FlashShape::In);
        case Ease::OutFlash: return Flash(t, s, settings.period, FlashShape::Out);
        case Ease::InOutFlash: return Flash(t, s, settings.period, FlashShape::InOut);
        case Ease::InternalZero: return 1;
        // Calling an empty std::function would throw, so a missing curve is linear.
        case Ease::InternalCustom: return settings.curve ? settings.curve(t) : t;
    }
    return t;
}

}  // namespace velde::tween
