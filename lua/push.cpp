/*
 * Places C++ values on the Lua stack, one per call, as the non-template backend of PushArg.
 */
#include "lua/push.h"

#include "lua/prelude.h"
#include "lua/proxy.h"
#include "lua/state.h"

namespace velde::lua {

void PushNumber(lua_State* L, double value) { lua_pushnumber(L, value); }

// The explicit length keeps embedded zero bytes and needs no terminator.
void PushString(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }

void PushVector3(lua_State* L, const glm::vec3& value) {
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, value.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, value.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, value.z);
    lua_setfield(L, -2, "z");
    int meta = State::From(L).valueTypeRef("Vector3");
    // Without a registered Vector3 type the result is still a table with x, y and z, just without
    // a metatable.
    if (meta != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, meta);
        lua_setmetatable(L, -2);
    }
}

void PushObject(lua_State* L, velde::Object* object) { PushEngineObject(L, object, nullptr); }

}  // namespace velde::lua
