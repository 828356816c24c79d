#pragma once
// The script bindings of animation.

namespace velde::lua {
class State;
}

namespace Framework {

// Animator, AnimationEvent, AnimationCurveData, AniType, AnimatorManager (reached as
// App.Instance.animatorManager), the players and the event listeners (animation_lua.cpp).
void RegisterAnimationBindings(velde::lua::State& state);

}  // namespace Framework
