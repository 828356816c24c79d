#pragma once
// AnimatorController: the state machines an Animator runs, with their parameters.
//
// Asset type "Velde.AnimatorController", packed from ".controller" files (JSON, see
// docs/animation.md). A controller has parameters (float, int, bool, trigger) and layers;
// a layer has states and a default state; a state plays one clip (or none) at its speed,
// optionally multiplied by a float parameter, carries state behaviours, and has transitions
// to other states of its layer. A layer's "anyState" transitions are tried before those of
// the playing state. A transition's duration is normalised to the length of the state it
// leaves (seconds when "fixedDuration" is set); it fires when all its conditions hold and,
// with "hasExitTime", when the playing state's normalised time passes "exitTime" (each loop
// when exitTime is at most 1).
//
// Clips are {"$asset": path} references, resolved when the controller is decoded from
// bundles already loaded (the content tool makes them bundle dependencies).

#include "engine/animation/animation_clip.h"
#include "engine/content/asset.h"
#include "engine/core/object.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class FieldContext;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = -1;  // index into the controller's parameters
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int destination = -1;  // state index in the layer
    float duration = 0.25f;
    bool fixedDuration = false;
    float offset = 0;  // normalised start time in the destination
    bool hasExitTime = false;
    float exitTime = 1;
    std::vector<AnimatorCondition> conditions;
};

struct StateBehaviourEntry {
    std::string type;
    nlohmann::json fields;
};

struct AnimatorState {
    std::string name;
    Ref<AnimationClip> clip;
    float speed = 1;
    int speedParameter = -1;  // a float parameter multiplying the speed, or -1
    std::vector<AnimatorTransition> transitions;
    std::vector<StateBehaviourEntry> behaviours;
};

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 1;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;

    int FindState(std::string_view stateName) const;
};

class AnimatorController : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.AnimatorController";

    explicit AnimatorController(std::string name, std::string assetPath = {}, std::string data = {});

    // Decodes the JSON form; clips resolve through ctx. Null with the reason in *error.
    static std::unique_ptr<AnimatorController> FromJson(std::string name, std::string assetPath, std::string text,
                                                        FieldContext& ctx, std::string* error);

    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    int FindParameter(std::string_view name) const;
};

}  // namespace velde
