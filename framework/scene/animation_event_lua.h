#pragma once
// How an animation event reaches the scripts: as a copy, an "AnimationEvent" object with its
// handler name, parameters and time (declared by RegisterAnimationBindings).

#include "engine/animation/animation_clip.h"

#include <lua.hpp>

namespace velde {
void PushLuaValue(lua_State* L, const AnimationEvent& e);
}
