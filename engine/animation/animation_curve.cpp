/*
 * Keeps a curve's keys in time order, evaluates the curve, and converts it from and to JSON. Keys
 * enter through AddKey, whether from the constructor, the factory functions or FromJson, so
 * sorting and the replacement of equal times happen in one place. Evaluate settles empty and
 * one-key curves and folds a time outside the keys back into their span; EvaluateInside then finds
 * the segment and blends its two keys. The segment found is remembered in hint_, which these const
 * methods write.
 */
#include "engine/animation/animation_curve.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace velde {

namespace {

// A missing key leaves out as it was, which for FromJson is the clamp default. A value that is no
// string becomes empty text and so ends in the same error as an unknown mode.
bool ReadWrap(const nlohmann::json& j, const char* key, CurveWrap& out, std::string* error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    const std::string text = it->is_string() ? it->get<std::string>() : std::string();
    if (text == "clamp") out = CurveWrap::Clamp;
    else if (text == "loop") out = CurveWrap::Loop;
    else if (text == "pingpong") out = CurveWrap::PingPong;
    else {
        if (error) *error = fmt::format("{0} must be \"clamp\", \"loop\" or \"pingpong\"", key);
        return false;
    }
    return true;
}

const char* WrapName(CurveWrap w) {
    switch (w) {
        case CurveWrap::Loop: return "loop";
        case CurveWrap::PingPong: return "pingpong";
        default: return "clamp";
    }
}

// Slopes left out keep the Keyframe's defaults: [1, 2] gives time 1, value 2 and two slopes of 0.
// On failure key may be partly filled, so the caller must drop it.
bool ReadKey(const nlohmann::json& k, Keyframe& key, std::string* error) {
    auto number = [](const nlohmann::json& v, float& out) {
        // A step is an infinite slope, which JSON spells as text.
        if (v.is_string() && (v == "inf" || v == "-inf")) {
            out = v == "inf" ? INFINITY : -INFINITY;
            return true;
        }
        if (!v.is_number()) return false;
        out = v.get<float>();
        // Stops NaN but lets infinity through, since number does not know which field it fills;
        // the check at the end of ReadKey settles that.
        return std::isfinite(out) || std::isinf(out);
    };
    if (k.is_array()) {
        if (k.size() < 2 || k.size() > 4) {
            if (error) *error = "a key is [time, value, inTangent, outTangent] (the slopes may be left out)";
            return false;
        }
        float* fields[] = {&key.time, &key.value, &key.inTangent, &key.outTangent};
        for (size_t i = 0; i < k.size(); ++i)
            if (!number(k[i], *fields[i])) {
                if (error) *error = "key values must be numbers";
                return false;
            }
    } else if (k.is_object()) {
        const char* names[] = {"time", "value", "inTangent", "outTangent"};
        float* fields[] = {&key.time, &key.value, &key.inTangent, &key.outTangent};
        for (int i = 0; i < 4; ++i) {
            auto it = k.find(names[i]);
            if (it == k.end()) {
                // The first two names, time and value, are required; the slopes are optional.
                if (i < 2) {
                    if (error) *error = fmt::format("a key needs \"{0}\"", names[i]);
                    return false;
                }
                continue;
            }
            if (!number(*it, *fields[i])) {
                if (error) *error = fmt::format("key field \"{0}\" must be a number", names[i]);
                return false;
            }
        }
    } else {
        if (error) *error = "a key is an array or an object";
        return false;
    }
    // An infinite slope is a step, but an infinite time would leave Evaluate without a finite span
    // to wrap or divide by.
    if (!std::isfinite(key.time) || !std::isfinite(key.value)) {
        if (error) *error = "key times and values must be finite";
        return false;
    }
    return true;
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    for (auto& k : keys) AddKey(k);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // The slopes facing the segment equal the slope of the line, which makes the cubic straight.
    // With t0 == t1 the second key replaces the first, leaving the constant v1.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

// With keys at 0 and 2, a key at 1 goes in before the 2 and returns index 1; another key at 2
// overwrites the old one in place.
int AnimationCurve::AddKey(Keyframe key) {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && it->time == key.time) {
        *it = key;
    } else {
        it = keys_.insert(it, key);
    }
    // An insertion shifts the segments, so the remembered index starts over.
    hint_ = 0;
    return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::duration() const { return keys_.empty() ? 0.0f : keys_.back().time - keys_.front().time; }

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    if (keys_.size() == 1) return keys_[0].value;
    const float first = keys_.front().time;
    const float last = keys_.back().time;
    const float span = last - first;
    if (time < first || time > last) {
        const CurveWrap mode = time < first ? preWrapMode : postWrapMode;
        if (mode == CurveWrap::Clamp || span <= 0) return time < first ? keys_.front().value : keys_.back().value;
        // With keys from 0 to 2, time 5 becomes 1. fmod keeps the sign of its input, so -0.5 stays
        // -0.5 and needs the span added to become 1.5.
        float local = std::fmod(time - first, span);
        if (local < 0) local += span;
        if (mode == CurveWrap::PingPong) {
            // Odd repeats run backwards. With keys from 0 to 2, time 2.5 is in repeat 1 and maps
            // to 1.5; time -0.5 is in repeat -1 and maps to 0.5. The remainder of -1 is -1, hence
            // the test against 0 and not 1.
            float cycle = std::floor((time - first) / span);
            if (static_cast<int64_t>(cycle) % 2 != 0) local = span - local;
        }
        time = first + local;
    }
    return EvaluateInside(time);
}

// Needs at least two keys, which Evaluate ensures; size() - 1 and keys_[i + 1] depend on it.
float AnimationCurve::EvaluateInside(float time) const {
    // Find i with keys_[i].time <= time <= keys_[i + 1].time, starting from the last segment.
    size_t i = hint_ < keys_.size() - 1 ? hint_ : 0;
    if (!(keys_[i].time <= time && time <= keys_[i + 1].time)) {
        // Playback that just crossed a key is found one segment on, without the binary search.
        if (i + 2 < keys_.size() && keys_[i + 1].time <= time && time <= keys_[i + 2].time) {
            ++i;
        } else {
            auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                                       [](float t, const Keyframe& k) { return t < k.time; });
            // upper_bound gives the first key after time, so the segment starts one before it. At
            // the last key's time it gives the end, and the index is pulled back to the last
            // segment.
            i = it == keys_.begin() ? 0 : static_cast<size_t>(it - keys_.begin()) - 1;
            if (i >= keys_.size() - 1) i = keys_.size() - 2;
        }
        hint_ = i;
    }
    const Keyframe& k0 = keys_[i];
    const Keyframe& k1 = keys_[i + 1];
    const float dt = k1.time - k0.time;
    if (dt <= 0) return k1.value;
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return time < k1.time ? k0.value : k1.value;
    const float s = (time - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

bool AnimationCurve::FromJson(const nlohmann::json& j, AnimationCurve& out, std::string* error) {
    if (!j.is_object()) {
        if (error) *error = "a curve is an object with \"keys\"";
        return false;
    }
    auto keys = j.find("keys");
    if (keys == j.end() || !keys->is_array()) {
        if (error) *error = "a curve needs a \"keys\" array";
        return false;
    }
    // Filled apart from out, so a bad key or wrap mode further on leaves the caller's curve
    // untouched.
    AnimationCurve curve;
    for (const auto& k : *keys) {
        Keyframe key;
        if (!ReadKey(k, key, error)) return false;
        curve.AddKey(key);
    }
    if (!ReadWrap(j, "preWrap", curve.preWrapMode, error) || !ReadWrap(j, "postWrap", curve.postWrapMode, error))
        return false;
    out = std::move(curve);
    return true;
}

nlohmann::json AnimationCurve::ToJson() const {
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& k : keys_) keys.push_back({k.time, k.value, k.inTangent, k.outTangent});
    nlohmann::json j = {{"keys", std::move(keys)}};
    // Clamp is left out because ReadWrap takes a missing mode as clamp.
    if (preWrapMode != CurveWrap::Clamp) j["preWrap"] = WrapName(preWrapMode);
    if (postWrapMode != CurveWrap::Clamp) j["postWrap"] = WrapName(postWrapMode);
    return j;
}

}  // namespace velde
