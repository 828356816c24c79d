#pragma once
// Tweens of one value read and written through a getter and a setter: numbers, vectors,
// colours (vec4), integers (rounded), rotations in the four rotate modes, position shakes and
// typed-out text. Make them with the functions at the bottom: they register the tween with
// the manager, which starts updating it on the next update of its phase.

#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velde::tween {

namespace detail {

template <class T>
T Lerp(const T& a, const T& b, float t) {
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(std::lround(static_cast<double>(a) + (static_cast<double>(b) - a) * t));
    else
        return a + (b - a) * t;
}

template <class T>
T Snap(const T& v) {
    if constexpr (std::is_floating_point_v<T>)
        return std::round(v);
    else if constexpr (std::is_integral_v<T>)
        return v;
    else
        return glm::round(v);
}

}  // namespace detail

template <class T>
class ValueTweener : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    ValueTweener(Getter getter, Setter setter, T endValue, float duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(endValue) {}

    // Values rounded to whole numbers.
    ValueTweener& SetSnapping(bool snapping) {
        snapping_ = snapping;
        return *this;
    }
    // Starts from this value instead of the getter's when the tween first moves.
    ValueTweener& From(T startValue) {
        start_ = startValue;
        hasFrom_ = true;
        return *this;
    }
    const T& startValue() const { return start_; }
    const T& endValue() const { return end_; }

protected:
    void Startup() override {
        if (!hasFrom_ && getter_) start_ = getter_();
    }
    void Apply(float eased, int run) override {
        T value = detail::Lerp(start_, end_, eased + static_cast<float>(Increments(run)));
        if (snapping_) value = detail::Snap(value);
        if (setter_) setter_(value);
    }
    void Rewind() override {
        if (setter_) setter_(start_);
    }

private:
    Getter getter_;
    Setter setter_;
    T start_{};
    T end_;
    bool snapping_ = false;
    bool hasFrom_ = false;
};

enum class RotateMode : int32_t { Fast = 0, FastBeyond360 = 1, WorldAxisAdd = 2, LocalAxisAdd = 3 };

// A rotation to Euler angles (degrees): Fast takes the shortest way, FastBeyond360 turns the
// Euler angles themselves (a full 360 spins), the axis-add modes add the angles to the start
// rotation about the world or the local axes.
class RotationTweener : public Tween {
public:
    RotationTweener(std::function<glm::quat()> getter, std::function<void(const glm::quat&)> setter,
                    glm::vec3 endEuler, float duration, RotateMode mode);

protected:
    void Startup() override;
    void Apply(float eased, int run) override;
    void Rewind() override;

private:
    std::function<glm::quat()> getter_;
    std::function<void(const glm::quat&)> setter_;
    glm::vec3 end_;
    RotateMode mode_;
    glm::quat startRotation_{1, 0, 0, 0};
    glm::vec3 startEuler_{0};
};

// Shakes a position around where it was when the shake started: vibrato shakes a second,
// each at most strength away, turning by up to randomness degrees from the opposite of the
// last; fading out lets them shrink to nothing; it ends where it started.
class ShakeTweener : public Tween {
public:
    ShakeTweener(std::function<glm::vec3()> getter, std::function<void(const glm::vec3&)> setter, float duration,
                 glm::vec3 strength, int vibrato, float randomness, bool snapping, bool fadeOut);

protected:
    void Startup() override;
    void Apply(float eased, int run) override;
    void Rewind() override;

private:
    std::function<glm::vec3()> getter_;
    std::function<void(const glm::vec3&)> setter_;
    glm::vec3 strength_;
    int vibrato_;
    float randomness_;
    bool snapping_;
    bool fadeOut_;
    glm::vec3 base_{0};
    std::vector<glm::vec3> points_;  // offsets; the first and last are zero
};

// Types a text out: the first characters of the end text replace those of the start text,
// as many as the eased position says (counted in characters, not bytes). With rich text,
// tags such as "<color=#f00>" count as no characters and come whole.
class TextTweener : public Tween {
public:
    TextTweener(std::function<std::string()> getter, std::function<void(const std::string&)> setter,
                std::string endValue, float duration, bool richText);

protected:
    void Startup() override;
    void Apply(float eased, int run) override;
    void Rewind() override;

private:
    std::function<std::string()> getter_;
    std::function<void(const std::string&)> setter_;
    std::string end_;
    bool richText_;
    std::string start_;
};

// Makers: the tween is registered with the manager and returned.
template <class T>
std::shared_ptr<ValueTweener<T>> To(std::function<T()> getter, std::function<void(const T&)> setter, T endValue,
                                    float duration) {
    auto tween = std::make_shared<ValueTweener<T>>(std::move(getter), std::move(setter), endValue, duration);
    TweenManager::Instance().Add(tween);
    return tween;
}

std::shared_ptr<RotationTweener> ToRotation(std::function<glm::quat()> getter,
                                            std::function<void(const glm::quat&)> setter, glm::vec3 endEuler,
                                            float duration, RotateMode mode = RotateMode::Fast);
std::shared_ptr<ShakeTweener> Shake(std::function<glm::vec3()> getter, std::function<void(const glm::vec3&)> setter,
                                    float duration, glm::vec3 strength, int vibrato = 10, float randomness = 90,
                                    bool snapping = false, bool fadeOut = true);
std::shared_ptr<TextTweener> ToText(std::function<std::string()> getter,
                                    std::function<void(const std::string&)> setter, std::string endValue,
                                    float duration, bool richText = true);

}  // namespace velde::tween
