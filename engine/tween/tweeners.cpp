/*
 * Implements the rotation, shake and text tweens, and the functions that create them and register
 * them with TweenManager. Each one reads its starting value through the getter in Startup, writes
 * in-between values through the setter in Apply, and writes the captured start back in Rewind.
 * Apply and Rewind therefore rely on Startup having run first. An empty getter leaves the member's
 * default as the start, and an empty setter drops the writes.
 */
#include "engine/tween/tweeners.h"

#include "engine/core/random.h"
#include "engine/core/transform.h"

#include <algorithm>

namespace velde::tween {

RotationTweener::RotationTweener(std::function<glm::quat()> getter, std::function<void(const glm::quat&)> setter,
                                 glm::vec3 endEuler, float duration, RotateMode mode)
    : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(endEuler), mode_(mode) {}

// The Euler form is kept beside the quaternion because FastBeyond360 interpolates angles; the
// other modes work from the quaternion.
void RotationTweener::Startup() {
    if (getter_) startRotation_ = getter_();
    startEuler_ = ToEulerDegrees(startRotation_);
}

void RotationTweener::Apply(float eased, int run) {
    // Whole increments carry k past 1: with Increments(run) at 2 and eased at 0.5, k is 2.5, so a
    // 90 degree axis add has turned 225 degrees. Fast uses eased alone.
    const float k = eased + static_cast<float>(Increments(run));
    glm::quat q;
    switch (mode_) {
        case RotateMode::Fast: q = glm::slerp(startRotation_, FromEulerDegrees(end_), eased); break;
        case RotateMode::FastBeyond360: q = FromEulerDegrees(startEuler_ + (end_ - startEuler_) * k); break;
        // The side of the multiplication picks the axes: an added turn on the left goes about the
        // fixed axes, on the right about the object's own.
        case RotateMode::WorldAxisAdd: q = FromEulerDegrees(end_ * k) * startRotation_; break;
        case RotateMode::LocalAxisAdd: q = startRotation_ * FromEulerDegrees(end_ * k); break;
    }
    if (setter_) setter_(glm::normalize(q));
}

void RotationTweener::Rewind() {
    if (setter_) setter_(startRotation_);
}

ShakeTweener::ShakeTweener(std::function<glm::vec3()> getter, std::function<void(const glm::vec3&)> setter,
                           float duration, glm::vec3 strength, int vibrato, float randomness, bool snapping,
                           bool fadeOut)
    : Tween(duration),
      getter_(std::move(getter)),
      setter_(std::move(setter)),
      strength_(strength),
      vibrato_(std::max(1, vibrato)),
      randomness_(std::clamp(randomness, 0.0f, 180.0f)),
      snapping_(snapping),
      fadeOut_(fadeOut) {
    // The points already carry the fade, so a linear ease walks them at an even pace.
    SetEase(Ease::Linear);
}

void ShakeTweener::Startup() {
    if (getter_) base_ = getter_();
    // Vibrato 10 over 0.5 seconds gives 5 shakes. With the zero offsets at both ends that makes 7
    // points and 6 segments.
    const int shakes = std::max(2, static_cast<int>(std::lround(static_cast<float>(vibrato_) * duration_)));
    points_.assign(1, glm::vec3(0));
    // A direction turned by a random angle about a random axis from the opposite of the last.
    glm::vec3 direction = glm::normalize(glm::vec3(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f),
                                                   Random::Range(-1.0f, 1.0f)) +
                                         glm::vec3(1e-3f, 0, 0));
    for (int i = 0; i < shakes; ++i) {
        const float angle = glm::radians(Random::Range(-randomness_, randomness_));
        glm::vec3 axis(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f));
        // A vector this close to zero has no usable direction to normalize, so the z axis stands
        // in.
        if (glm::length(axis) < 1e-4f) axis = glm::vec3(0, 0, 1);
        // Negating the last direction sends each shake to the other side; with randomness 0 the
        // motion is a plain back and forth along one line.
        direction = glm::normalize(glm::angleAxis(angle, glm::normalize(axis)) * -direction);
        // With 5 shakes the factors run 1, 0.8, 0.6, 0.4, 0.2.
        const float fade = fadeOut_ ? static_cast<float>(shakes - i) / static_cast<float>(shakes) : 1.0f;
        points_.push_back(direction * strength_ * fade);
    }
    points_.push_back(glm::vec3(0));
}

void ShakeTweener::Apply(float eased, int /*run*/) {
    // Without points, size() - 2 below would wrap around to a huge index.
    if (points_.size() < 2) return;
    // The end writes the exact base, unrounded even with snapping, so a finished shake leaves no
    // offset behind.
    if (eased >= 1) {
        if (setter_) setter_(base_);
        return;
    }
    const float segments = static_cast<float>(points_.size() - 1);
    const float at = std::clamp(eased, 0.0f, 1.0f) * segments;
    // With 7 points, eased 0.25 gives at = 1.5: segment 1, halfway to point 2. The min keeps
    // points_[i + 1] in range should the product round up to the last point.
    const size_t i = std::min(static_cast<size_t>(at), points_.size() - 2);
    const float f = at - static_cast<float>(i);
    glm::vec3 value = base_ + points_[i] + (points_[i + 1] - points_[i]) * f;
    if (snapping_) value = glm::round(value);
    if (setter_) setter_(value);
}

void ShakeTweener::Rewind() {
    if (setter_) setter_(base_);
}

namespace {

// Byte offsets of the characters of s (UTF-8), with rich-text tags as one unit of width 0.
struct Unit {
    // Half-open range: end is the first byte after the unit.
    size_t begin, end;
    bool visible;
};

// The units cover the string in order without gaps. A '<' with no '>' after it counts as an
// ordinary visible character.
std::vector<Unit> Units(const std::string& s, bool richText) {
    std::vector<Unit> units;
    size_t i = 0;
    while (i < s.size()) {
        if (richText && s[i] == '<') {
            size_t close = s.find('>', i);
            if (close != std::string::npos) {
                units.push_back({i, close + 1, false});
                i = close + 1;
                continue;
            }
        }
        size_t n = 1;
        // The lead byte gives the length of the sequence, so 0xE2 takes three bytes. A stray
        // continuation byte counts as one character.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        // A sequence cut off by the end of the string takes just the bytes that are left.
        n = std::min(n, s.size() - i);
        units.push_back({i, i + n, true});
        i += n;
    }
    return units;
}

}  // namespace

TextTweener::TextTweener(std::function<std::string()> getter, std::function<void(const std::string&)> setter,
                         std::string endValue, float duration, bool richText)
    : Tween(duration),
      getter_(std::move(getter)),
      setter_(std::move(setter)),
      end_(std::move(endValue)),
      richText_(richText) {
    SetEase(Ease::Linear);
}

void TextTweener::Startup() {
    if (getter_) start_ = getter_();
}

void TextTweener::Apply(float eased, int /*run*/) {
    const std::vector<Unit> endUnits = Units(end_, richText_);
    size_t visible = 0;
    for (const Unit& u : endUnits) visible += u.visible ? 1 : 0;
    // Rounds to the nearest count: 5 visible characters at eased 0.5 give 2.5, so 3 are shown. The
    // clamp absorbs eases that overshoot.
    const size_t shown = std::min(visible, static_cast<size_t>(std::lround(std::clamp(eased, 0.0f, 1.0f) * visible)));
    // Writing the whole end text also brings in closing tags, which the cut below leaves off, and
    // covers an end text with no visible characters.
    if (shown == visible) {
        if (setter_) setter_(end_);
        return;
    }
    // The end text up to its last character shown (tags before it come along), then the
    // rest of the start text from the same character on.
    size_t cut = 0, count = 0;
    // For "<b>hi</b>" with one character shown, cut is 4 and the text begins "<b>h"; a start text
    // "123" then adds "23".
    for (const Unit& u : endUnits) {
        if (!u.visible) continue;
        if (count == shown) break;
        ++count;
        cut = u.end;
    }
    std::string text = end_.substr(0, cut);
    const std::vector<Unit> startUnits = Units(start_, false);
    if (shown < startUnits.size()) text.append(start_, startUnits[shown].begin, std::string::npos);
    if (setter_) setter_(text);
}

void TextTweener::Rewind() {
    if (setter_) setter_(start_);
}

std::shared_ptr<RotationTweener> ToRotation(std::function<glm::quat()> getter,
                                            std::function<void(const glm::quat&)> setter, glm::vec3 endEuler,
                                            float duration, RotateMode mode) {
    auto tween = std::make_shared<RotationTweener>(std::move(getter), std::move(setter), endEuler, duration, mode);
    TweenManager::Instance().Add(tween);
    return tween;
}

std::shared_ptr<ShakeTweener> Shake(std::function<glm::vec3()> getter, std::function<void(const glm::vec3&)> setter,
                                    float duration, glm::vec3 strength, int vibrato, float randomness, bool snapping,
                                    bool fadeOut) {
    auto tween = std::make_shared<ShakeTweener>(std::move(getter), std::move(setter), duration, strength, vibrato,
                                                randomness, snapping, fadeOut);
    TweenManager::Instance().Add(tween);
    return tween;
}

std::shared_ptr<TextTweener> ToText(std::function<std::string()> getter,
                                    std::function<void(const std::string&)> setter, std::string endValue,
                                    float duration, bool richText) {
    auto tween =
        std::make_shared<TextTweener>(std::move(getter), std::move(setter), std::move(endValue), duration, richText);
    TweenManager::Instance().Add(tween);
    return tween;
}

}  // namespace velde::tween
