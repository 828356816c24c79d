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

}  // namespace

FunctionRef FindScriptFunction(State& state, const ClassInfo& cls, std::string_view name) {
    lua_State* L = state.L();
    StackGuard guard(L);
    lua_pushcfunction(L, GetField);
    PushClassTable(L, cls);
    lua_pushlstring(L, name.data(), name.size());
    try {
        Call(L, 2, 1);
    } catch (const Error& e) {
        Log::Warning(e.message());
        return {};
    }
    FunctionRef function = FunctionRef::FromStack(L, -1);
    lua_pop(L, 1);
    return function;
}

FunctionRef FindScriptFunction(State& state, velde::Object* object, std::string_view name) {
    if (!object) return {};
    const ClassInfo* cls = DynamicClass(state, object);
    return cls ? FindScriptFunction(state, *cls, name) : FunctionRef();
}

}  // namespace velde::lua
