#pragma once
// Animator: runs an AnimatorController on a scene object and its children.
//
// Every enabled animator of the running engine advances once per frame, after Update and the
// frame tasks and before LateUpdate, by the frame's game time times its speed (Advance steps
// one by hand). In each layer it plays a state, cross-fades into the next one, samples the
// clips of both weighted by the fade, writes the animated transform values and material
// properties, and then sends the clip events whose time the playing states passed, each once
// per crossing (every loop of a looping clip), as messages (engine/core/message.h) to the
// behaviours of its own object with the event as the record.
//
// Layers blend over the ones below them by their weight (layer 0 always counts fully); a
// value no playing clip drives returns to the value it had when the animator first bound it.

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator_controller.h"
#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class StateMachineBehaviour;
class AnimatedPropertySink;

struct AnimatorStateInfo {
    const AnimatorState* state = nullptr;  // null when nothing plays
    float normalizedTime = 0;              // integer part: loops done
    float length = 0;                      // of the clip, seconds (1 for a state without one)
    float speed = 0;                       // the state's speed with its parameter
    bool loop = false;

    bool IsName(std::string_view name) const { return state && state->name == name; }
    std::string_view name() const { return state ? std::string_view(state->name) : std::string_view(); }
};

struct AnimatorClipInfo {
    AnimationClip* clip = nullptr;
    float weight = 0;
};

struct AnimatorTransitionInfo {
    float normalizedTime = 0;  // progress of the cross-fade, 0 to 1
    float duration = 0;        // as given: normalised, or seconds when fixed
    bool fixedDuration = false;
};

class Animator : public Behaviour {
public:
    Animator();
    Animator(const Animator& other);
    ~Animator() override;

    void OnEnable() override;
    void OnDisable() override;

    AnimatorController* controller() const { return controller_.get(); }
    // Binding a controller (or null) starts over: parameters at their defaults, each layer in
    // its default state on the next update.
    void SetController(AnimatorController* controller);

    float speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }

    // Parameters by name. An unknown name, or one of another type, logs a warning and changes
    // nothing (the getters give 0 / false).
    bool HasParameter(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int32_t value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int32_t GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;

    int layerCount() const;
    std::string GetLayerName(int layer) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    // The layer with that state, first first; -1 when none has it.
    int FindLayerWithState(std::string_view stateName) const;
    bool HasState(int layer, std::string_view stateName) const;

    // Cross-fades to the state on the next update: over normalizedTransitionDuration times
    // the length of the state being left, the new state starting at normalizedTimeOffset.
    // layer -1 takes the first layer that has the state. A state no layer has is reported
    // (warning) and changes nothing. A fade under way is completed first.
    void CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer = -1,
                   float normalizedTimeOffset = 0);
    // The same over seconds.
    void CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1, float normalizedTimeOffset = 0);
    // Switches at the next update, without a fade.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
    bool IsInTransition(int layer) const;
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const;
    // The clips the layer's current (next) state plays with their weights in the layer; empty
    // when it plays none.
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
    std::vector<AnimatorClipInfo> GetNextAnimatorClipInfo(int layer) const;

    // One step by deltaTime seconds (scaled by speed), as the frame does.
    void Advance(float deltaTime);

    // Forgets the bound objects and their rest values; the next update binds again.
    void Rebind();

    // The animators the frame advances (enabled ones of the running engine).
    static int enabledCount();

private:
    struct Runtime;
    friend struct AnimatorSystem;

    Runtime& EnsureRuntime() const;
    Runtime& EnsureRuntime(AnimatorController* controller) const;
    void RetireRuntime() const;
    const AnimatorParameter* Param(std::string_view name, AnimatorParameterType type, const char* op) const;
    bool ResolveLayerForRequest(std::string_view stateName, int& layer, int& state, const char* op) const;
    int BindTarget(Runtime& rt, const std::string& path);
    int BindClip(Runtime& rt, const AnimationClip& clip);  // index of its binding
    void EnsureBound(Runtime& rt, const AnimatorController& c);
    static const AnimationClip* PlayedClip(const Runtime& rt, size_t layer, int state);
    void WritePose(Runtime& rt, const AnimatorController& c);

    Ref<AnimatorController> controller_;
    float speed_ = 1;
    mutable std::unique_ptr<Runtime> runtime_;
    // While Advance runs: a runtime replaced by a callback waits here until it returns.
    mutable std::unique_ptr<Runtime> retired_;
    mutable bool advancing_ = false;
    bool rebindRequested_ = false;
    int32_t systemIndex_ = -1;
};

// Makes the animation types known: the asset types (clips and controllers, with their
// extensions and references for the content tool) and the Animator component. Safe to call
// more than once.
void RegisterAnimationTypes();

}  // namespace velde
