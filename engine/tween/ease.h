#pragma once
// Easing functions: the numbers content and scripts use for them, and their evaluation.
// Every formula is written out in docs/tweens.md.

#include "engine/core/enum_description.h"

#include <cstdint>
#include <functional>

namespace velde::tween {

enum class Ease : int32_t {
    Unset = 0,  // the default ease (OutQuad)
    Linear = 1,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
    Flash = 32, InFlash, OutFlash, InOutFlash,
    InternalZero = 36,    // always at the end value
    InternalCustom = 37,  // a curve given by the caller
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;
// Overshoot of the Back eases; also the amplitude of the elastic ones when given.
inline constexpr float kDefaultOvershoot = 1.70158f;

// An ease with its two parameters: overshoot (Back), amplitude (Elastic) or the number of
// flashes (Flash); period (Elastic; 0 takes the standard one) or the flashes' power (Flash,
// -1..1). A custom curve maps 0..1 to the eased position.
struct EaseSettings {
    Ease ease = Ease::Unset;
    float overshoot = kDefaultOvershoot;
    float period = 0.0f;
    std::function<float(float)> curve{};
};

// The eased position for the fraction t of the duration (t clamped to 0..1). Ease values
// outside the enumeration are linear.
float Evaluate(const EaseSettings& settings, float t);
float Evaluate(Ease ease, float t);

}  // namespace velde::tween

template <>
struct velde::EnumDescription<velde::tween::Ease> {
    using E = velde::tween::Ease;
    static constexpr EnumEntry<E> entries[] = {
        {E::Unset, "Unset"},         {E::Linear, "Linear"},         {E::InSine, "InSine"},
        {E::OutSine, "OutSine"},     {E::InOutSine, "InOutSine"},   {E::InQuad, "InQuad"},
        {E::OutQuad, "OutQuad"},     {E::InOutQuad, "InOutQuad"},   {E::InCubic, "InCubic"},
        {E::OutCubic, "OutCubic"},   {E::InOutCubic, "InOutCubic"}, {E::InQuart, "InQuart"},
        {E::OutQuart, "OutQuart"},   {E::InOutQuart, "InOutQuart"}, {E::InQuint, "InQuint"},
        {E::OutQuint, "OutQuint"},   {E::InOutQuint, "InOutQuint"}, {E::InExpo, "InExpo"},
        {E::OutExpo, "OutExpo"},     {E::InOutExpo, "InOutExpo"},   {E::InCirc, "InCirc"},
        {E::OutCirc, "OutCirc"},     {E::InOutCirc, "InOutCirc"},   {E::InElastic, "InElastic"},
        {E::OutElastic, "OutElastic"}, {E::InOutElastic, "InOutElastic"}, {E::InBack, "InBack"},
        {E::OutBack, "OutBack"},     {E::InOutBack, "InOutBack"},   {E::InBounce, "InBounce"},
        {E::OutBounce, "OutBounce"}, {E::InOutBounce, "InOutBounce"}, {E::Flash, "Flash"},
        {E::InFlash, "InFlash"},     {E::OutFlash, "OutFlash"},     {E::InOutFlash, "InOutFlash"},
        {E::InternalZero, "InternalZero"}, {E::InternalCustom, "InternalCustom"}};
};
