#pragma once
// Pushing call arguments and reading results from code that calls into Lua (the
// script bridge), without the binding templates: scalars, strings, vectors, engine
// objects and references. Other types take part through an ADL overload
// `void PushLuaValue(lua_State*, const T&)` declared beside the type.

#include "engine/core/object.h"
#include "lua/refs.h"

#include <glm/vec3.hpp>
#include <lua.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace velde::lua {

void PushNumber(lua_State* L, double value);
void PushString(lua_State* L, std::string_view value);
void PushVector3(lua_State* L, const glm::vec3& value);
// An engine object as its most-derived declared class; nil for null.
void PushObject(lua_State* L, velde::Object* object);

template <class T>
void PushArg(lua_State* L, const T& value) {
    // Null pointers (nullptr itself, or a null C string) push nil: both convert to
    // std::string_view, which would read through the null pointer.
    if constexpr (std::is_same_v<T, std::nullptr_t>)
        lua_pushnil(L);
    else if constexpr (std::is_same_v<T, bool>)
        lua_pushboolean(L, value);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        PushNumber(L, static_cast<double>(value));
    else if constexpr (std::is_pointer_v<T> && std::is_convertible_v<const T&, std::string_view>) {
        if (value)
            PushString(L, std::string_view(value));
        else
            lua_pushnil(L);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        PushString(L, std::string_view(value));
    else if constexpr (std::is_same_v<T, glm::vec3>)
        PushVector3(L, value);
    else if constexpr (std::is_base_of_v<Reference, T>) {
        if (!value.Push(L)) lua_pushnil(L);
    } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<velde::Object, std::remove_cv_t<std::remove_pointer_t<T>>>)
        PushObject(L, const_cast<velde::Object*>(static_cast<const velde::Object*>(value)));
    else
        PushLuaValue(L, value);
}

// Reads the value at idx as R: bool, a number, std::string or void; nullopt when the
// value has another type (a nil result reads as nullopt too).
template <class R>
std::optional<R> ReadResult(lua_State* L, int idx) {
    if constexpr (std::is_same_v<R, bool>) {
        if (!lua_isboolean(L, idx)) return std::nullopt;
        return lua_toboolean(L, idx) != 0;
    } else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R>) {
        if (lua_type(L, idx) != LUA_TNUMBER) return std::nullopt;
        if constexpr (std::is_floating_point_v<R>)
            return static_cast<R>(lua_tonumber(L, idx));
        else
            return static_cast<R>(static_cast<long long>(lua_tonumber(L, idx)));
    } else if constexpr (std::is_same_v<R, std::string>) {
        if (lua_type(L, idx) != LUA_TSTRING && lua_type(L, idx) != LUA_TNUMBER) return std::nullopt;
        size_t length = 0;
        const char* text = lua_tolstring(L, idx, &length);
        return std::string(text, length);
    } else {
        static_assert(std::is_same_v<R, bool>, "unsupported result type");
    }
}

}  // namespace velde::lua
