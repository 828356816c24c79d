#pragma once
// AnimationClip: curves on the values of an object tree over a length of time, and events at
// points of that time.
//
// Asset type "Velde.AnimationClip", packed from ".anim" files (JSON, see docs/animation.md):
//   {"length": 1.0, "loop": true,
//    "curves": [{"path": "", "property": "position.y", "curve": {"keys": [[0, 0], [1, 2]]}},
//               {"path": "Body", "property": "material._Color.a", "curve": {...}}],
//    "events": [{"time": 0.5, "function": "OnStep", "string": "left"}]}
// A curve's path names the animated object below the animator's ("" is its own, "A/B" a
// grandchild). Properties: position.x|y|z, rotation.x|y|z (local Euler angles, degrees),
// scale.x|y|z (all local), and material.NAME, which goes to the object's
// AnimatedPropertySink (property_sink.h) as NAME. The length defaults to the last key's time.

#include "engine/animation/animation_curve.h"
#include "engine/content/asset.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

// The record an animation event carries to its receivers.
struct AnimationEvent {
    std::string functionName;
    std::string stringParameter;
    int32_t intParameter = 0;
    float floatParameter = 0;
    float time = 0;  // in the clip, seconds
};

enum class AnimatedChannel : uint8_t { Position, Rotation, Scale, Material };

struct ClipCurve {
    std::string path;
    std::string property;  // as written: "position.x", "material._Color.a"
    AnimatedChannel channel = AnimatedChannel::Position;
    uint8_t axis = 0;             // x, y, z for the transform channels
    std::string materialProperty; // the part after "material."
    AnimationCurve curve;
};

class AnimationClip : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.AnimationClip";

    explicit AnimationClip(std::string name, std::string assetPath = {}, std::string data = {});

    // Decodes the JSON form; null with the reason in *error.
    static std::unique_ptr<AnimationClip> FromJson(std::string name, std::string assetPath, std::string text,
                                                   std::string* error);

    float length() const { return length_; }
    void SetLength(float seconds) { length_ = seconds < 0 ? 0 : seconds; }
    bool loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }

    // False (with the reason in *error) for a property name the animator cannot drive.
    bool AddCurve(std::string path, std::string property, AnimationCurve curve, std::string* error = nullptr);
    const std::vector<ClipCurve>& curves() const { return curves_; }

    // Events are kept in time order (events of one time in the order added).
    void AddEvent(AnimationEvent event);
    const std::vector<AnimationEvent>& events() const { return events_; }

    // Parses "position.x" and friends; false for anything else.
    static bool ParseProperty(std::string_view property, ClipCurve& out);

private:
    float length_ = 0;
    bool loop_ = false;
    bool explicitLength_ = false;
    std::vector<ClipCurve> curves_;
    std::vector<AnimationEvent> events_;
};

}  // namespace velde
