#pragma once
// The Lua code every state runs first: the value types (Vector2, Vector3, Vector4,
// Quaternion, Color, Rect), the event type and the beat events the looper fires.

#include <lua.hpp>

#include <string_view>

namespace velde::lua {

extern const std::string_view kPrelude;

// Pushes the native helpers the prelude chunk receives as its argument.
void PushPreludeNatives(lua_State* L);

// Registry fields the prelude fills: the value type tables, looked up by conversions.
constexpr const char* kValueTypesKey = "velde.valuetypes";

}  // namespace velde::lua
