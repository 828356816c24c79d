#pragma once
// AnimationCurve: a float over time, through keys joined by cubic Hermite segments.
//
// Each key has a time, a value and the slopes on its two sides (inTangent on the left,
// outTangent on the right, in value per second). Between keys k0 and k1 the curve is
//   h00(s) v0 + h10(s) dt out0 + h01(s) v1 + h11(s) dt in1,   s = (t - t0) / dt,
// so it passes through every key with the slopes given there. An infinite slope on either
// side makes the segment a step (it holds k0's value until k1). Before the first key and
// after the last the wrap modes apply: clamp (hold the end value), loop (repeat the keyed
// span) or ping-pong (repeat it back and forth). No keys give 0; one key its value.
//
// JSON (clips, data assets):
//   {"keys": [[time, value, inTangent, outTangent], ...], "preWrap": "clamp", "postWrap": "loop"}
// a key may also be {"time": t, "value": v, "inTangent": a, "outTangent": b} (slopes default 0;
// "inf" or "-inf" as a slope makes a step);
// wrap modes "clamp" (the default), "loop", "pingpong".

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velde {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

enum class CurveWrap { Clamp, Loop, PingPong };

class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys in any order; they are sorted by time (a later key of an equal time replaces).
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat at both ends: 3s^2 - 2s^3 from (t0, v0) to (t1, v1).
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    float Evaluate(float time) const;

    // Inserts a key keeping the order; returns its index (a key at the same time is replaced).
    int AddKey(Keyframe key);
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    // The time of the last key minus the first (0 without keys).
    float duration() const;

    CurveWrap preWrapMode = CurveWrap::Clamp;
    CurveWrap postWrapMode = CurveWrap::Clamp;

    // Reads the JSON form; false with the reason in *error (the curve is left unchanged).
    static bool FromJson(const nlohmann::json& j, AnimationCurve& out, std::string* error);
    nlohmann::json ToJson() const;

private:
    float EvaluateInside(float time) const;

    std::vector<Keyframe> keys_;
    // The segment found by the last evaluation: forward playback finds it at once.
    mutable size_t hint_ = 0;
};

}  // namespace velde
