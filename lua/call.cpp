/*
 * Runs Lua functions under lua_pcall and turns a failure into an Error with message and traceback
 * apart. The handler joins the two into one string while the failing stack still exists; Call pops
 * that string and SplitError cuts it again at the traceback mark.
 */
#include "lua/call.h"

#include "engine/core/log.h"
#include "lua/error.h"

#include <string>

namespace velde::lua {

namespace {

constexpr std::string_view kTracebackMark = "\nstack traceback:";

Error SplitError(std::string_view full) {
    // Cuts at the first mark; the + 1 drops its leading newline.
    size_t at = full.find(kTracebackMark);
    if (at == std::string_view::npos) return Error(std::string(full), {});
    return Error(std::string(full.substr(0, at)), std::string(full.substr(at + 1)));
}

// Only the address matters: it is a registry key no string can equal.
char kHandlerKey;

// The handler, made once per state and kept in the registry: pushing a C function
// allocates a new closure each time, and Call runs for every script event.
void PushHandler(lua_State* L) {
    lua_pushlightuserdata(L, &kHandlerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_iscfunction(L, -1)) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, TracebackHandler);
    lua_pushlightuserdata(L, &kHandlerKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

int TracebackHandler(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    if (!message) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))
            message = lua_tostring(L, -1);
        else
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

void Call(lua_State* L, int nargs, int nresults) {
    int function = lua_gettop(L) - nargs;
    PushHandler(L);
    // With two arguments and a top of 5, the function sits at 3; the handler takes 3 and moves it
    // to 4.
    lua_insert(L, function);
    int status = lua_pcall(L, nargs, nresults, function);
    if (status == 0) {
        lua_remove(L, function);
        return;
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // The text is copied before the pop, after which Lua may free it.
    std::string full = text ? std::string(text, length) : std::string("(error object is not a string)");
    lua_pop(L, 2);  // the error and the handler
    throw SplitError(full);
}

bool CallAndLog(lua_State* L, int nargs, int nresults, std::string_view context) {
    try {
        Call(L, nargs, nresults);
        return true;
    } catch (const Error& e) {
        Log::Error("{0}: {1}", context, e.what());
        return false;
    }
}

}  // namespace velde::lua
