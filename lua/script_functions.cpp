#include "lua/script_functions.h"

#include "engine/core/log.h"
#include "lua/call.h"
#include "lua/error.h"
#include "lua/proxy.h"
#include "lua/stack_guard.h"

namespace velde::lua {

namespace {

int GetField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// Whether the class table's metatable is still the binding layer's (a C __index).
bool OwnMetatable(lua_State* L, int table) {
    if (!lua_getmetatable(L, table)) return false;
    lua_getfield(L, -1, "__index");
    bool own = lua_iscfunction(L, -1);
    lua_pop(L, 2);
    return own;
}

}  // namespace

bool PushScriptFunction(State& state, const ClassInfo& cls, std::string_view name, bool* cacheable) {
    lua_State* L = state.L();
    lua_pushlstring(L, name.data(), name.size());
    int key = lua_gettop(L);
    bool ownTables = true;
    for (const ClassInfo* c = &cls; c; c = c->base) {
        // What scripts stored through the class table, then (for a class table whose
        // metatable a script replaced) a Lua function written into the table itself: the
        // table's own native members are never script events.
        PushScriptFields(L, *c);
        lua_pushvalue(L, key);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 1);
            PushClassTable(L, *c);
            lua_pushvalue(L, key);
            lua_rawget(L, -2);
            lua_remove(L, -2);
            if (lua_iscfunction(L, -1)) {
                lua_pop(L, 1);
                lua_pushnil(L);
            }
        }
        if (lua_isfunction(L, -1)) {
            lua_replace(L, key);
            if (cacheable) *cacheable = ownTables;
            return true;
        }
        lua_pop(L, 1);
        PushClassTable(L, *c);
        ownTables = ownTables && OwnMetatable(L, lua_gettop(L));
        lua_pop(L, 1);
    }
    if (cacheable) *cacheable = ownTables;
    if (ownTables) {
        lua_pop(L, 1);
        return false;
    }
    // A script's own __index may compute the method, or fail.
    lua_pushcfunction(L, GetField);
    PushClassTable(L, cls);
    lua_pushvalue(L, key);
    lua_remove(L, key);
    try {
        Call(L, 2, 1);
    } catch (const Error& e) {
        Log::Warning(e.message());
        return false;
    }
    if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

FunctionRef FindScriptFunction(State& state, const ClassInfo& cls, std::string_view name) {
    StackGuard guard(state.L());
    if (!PushScriptFunction(state, cls, name)) return {};
    FunctionRef function = FunctionRef::FromStack(state.L(), -1);
    lua_pop(state.L(), 1);
    return function;
}

FunctionRef FindScriptFunction(State& state, velde::Object* object, std::string_view name) {
    if (!object) return {};
    const ClassInfo* cls = DynamicClass(state, object);
    return cls ? FindScriptFunction(state, *cls, name) : FunctionRef();
}

}  // namespace velde::lua
