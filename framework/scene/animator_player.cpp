/*
 * Drives an animator by writing its integer parameter and cross-fading to a state, once for
 * characters and once for UI elements. The driving calls fetch the animator from its reference
 * first and do nothing when it is gone. In the other direction, the message table leads a clip's
 * event to OnUIAnimationEnd, which raises a script event.
 */
#include "framework/scene/animator_player.h"

#include "engine/core/message.h"
#include "framework/base/script_events.h"
#include "framework/scene/ani_type.h"

void AnimatorPlayer::SetIntegerAniType(int32_t aniType, float transitionDuration) {
    velde::Animator* animator = _animator.get();
    if (!animator) return;
    animator->SetInteger(_aniParamName, aniType);
    // State name and parameter come from the same number, so the two stay in step.
    const std::string state = GameEnum::AniTypeStateName(aniType);
    // The first layer with that state; a state no layer has is reported by the animator.
    animator->CrossFade(state, transitionDuration, animator->FindLayerWithState(state));
}

void AnimatorPlayer::SetIntegerAniTypeCross(int32_t aniType) {
    if (velde::Animator* animator = _animator.get()) animator->SetInteger(_aniParamName, aniType);
}

void AnimatorPlayer::SetIntegerAniTypeCross(const std::string& name, int32_t value) {
    if (velde::Animator* animator = _animator.get()) animator->SetInteger(name, value);
}

int32_t AnimatorPlayer::GetInteger() const {
    velde::Animator* animator = _animator.get();
    // A result of 0 can mean a missing animator as well as a parameter that is 0.
    return animator ? animator->GetInteger(_aniParamName) : 0;
}

void AnimatorPlayer::SetSpeed(float speed) {
    if (velde::Animator* animator = _animator.get()) animator->SetSpeed(speed);
}

bool AnimatorPlayer::IsPlaying(const std::string& name) const {
    velde::Animator* animator = _animator.get();
    if (!animator) return false;
    const auto clips = animator->GetCurrentAnimatorClipInfo(0);
    // The empty test must come first, since clips[0] needs an element. In a blend, a match in the
    // second clip does not count.
    return !clips.empty() && clips[0].clip && clips[0].clip->name() == name && clips[0].weight > 0;
}

void UIAnimatorPlayer::SetInteger(int32_t aniIdx, const std::string& stateName, float transitionDuration) {
    velde::Animator* animator = _animator.get();
    if (!animator) return;
    animator->SetInteger(_aniParamName, aniIdx);
    // No layer is passed here, unlike in AnimatorPlayer, which looks for the layer that has the
    // state.
    animator->CrossFade(stateName, transitionDuration);
}

void UIAnimatorPlayer::SetSpeed(float speed) {
    if (velde::Animator* animator = _animator.get()) animator->SetSpeed(speed);
}

void UIAnimatorPlayer::OnUIAnimationEnd(int32_t endAniIdx) {
    Framework::RaiseScriptEvent(this, _onUIAnimationEndFunc, endAniIdx);
}

const velde::MessageHandlers* UIAnimatorPlayer::messageHandlers() const {
    static const velde::MessageHandlers handlers({{"OnUIAnimationEnd", &UIAnimatorPlayer::OnUIAnimationEnd}});
    return &handlers;
}
