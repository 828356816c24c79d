#pragma once
// Behaviours that drive one animator through its integer parameter "AniType" and
// cross-fades: AnimatorPlayer for scene characters, UIAnimatorPlayer for UI elements (whose
// clips end with an event that calls OnUIAnimationEnd).

#include "engine/animation/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <cstdint>
#include <string>

class AnimatorPlayer : public velde::Behaviour {
public:
    velde::Ref<velde::Animator> _animator;
    std::string _aniParamName = "AniType";

    void OnDestroy() override { _animator = {}; }

    // "AniType" := aniType, then a cross-fade (in the first layer that has the state) to the
    // state named after the AniType member (for a value without one, its digits) over the
    // normalised transitionDuration.
    void SetIntegerAniType(int32_t aniType, float transitionDuration);
    void SetInteger(int32_t aniIdx, float transitionDuration) { SetIntegerAniType(aniIdx, transitionDuration); }
    void SetIntegerAniTypeNoCross(int32_t aniType) { SetIntegerAniType(aniType, 0); }
    // Only the parameter.
    void SetIntegerAniTypeCross(int32_t aniType);
    void SetIntegerAniTypeCross(const std::string& name, int32_t value);
    int32_t GetInteger() const;
    void SetSpeed(float speed);
    // Layer 0 plays at least one clip, the first is named name and weighs more than 0.
    bool IsPlaying(const std::string& name) const;
};

class UIAnimatorPlayer : public velde::Behaviour {
public:
    velde::Ref<velde::Animator> _animator;
    std::string _aniParamName = "AniType";
    std::string _onUIAnimationEndFunc = "OnUIAnimationEnd";

    void OnDestroy() override { _animator = {}; }

    // "AniType" := aniIdx, then a cross-fade to stateName.
    void SetInteger(int32_t aniIdx, const std::string& stateName, float transitionDuration);
    void SetSpeed(float speed);
    // Raises the script event "OnUIAnimationEnd"(player, endAniIdx); clip events call it.
    void OnUIAnimationEnd(int32_t endAniIdx);

    const velde::MessageHandlers* messageHandlers() const override;
};
