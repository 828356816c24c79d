#pragma once
// AnimationCurveData: a data asset holding an easing curve, for curve-eased tweens.
//
// Asset type "Velde.AnimationCurveData", decoded from data asset entries (".asset" JSON):
//   {"ease": 37, "curve": {"keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}}
// "ease" is the tweening setting (37, the custom curve, when left out); "curve" the
// AnimationCurve JSON form.

#include "engine/animation/animation_curve.h"
#include "engine/content/asset.h"

#include <memory>
#include <string>

class AnimationCurveData : public velde::Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.AnimationCurveData";
    static constexpr int32_t kCustomCurveEase = 37;

    explicit AnimationCurveData(std::string name, std::string assetPath = {}, std::string data = {});

    // Null with the reason in *error.
    static std::unique_ptr<AnimationCurveData> FromJson(std::string name, std::string assetPath, std::string text,
                                                        std::string* error);

    int32_t ease = kCustomCurveEase;
    velde::AnimationCurve curve;

    float Evaluate(float t) const { return curve.Evaluate(t); }
};
