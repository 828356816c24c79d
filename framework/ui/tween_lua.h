#pragma once
// The tween helpers for scene data and the scripts (tween_lua.cpp): CSTweenUtils, the tween
// handles it returns, and the tween behaviours.

namespace velde::lua {
class State;
}

namespace Framework {

// The tween behaviours as components of stored objects. Safe to call more than once.
void RegisterTweenComponents();
// Their script classes, CSTweenUtils and the handles Tween and Sequence; calls
// RegisterTweenComponents first. Transform, Behaviour and Text must be declared already.
void RegisterTweenBindings(velde::lua::State& state);

}  // namespace Framework
