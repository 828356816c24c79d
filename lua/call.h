#pragma once
// The one way C++ calls into Lua: push a traceback handler under the function, run it
// protected, and turn a failure into lua::Error (message plus traceback).

#include <lua.hpp>

#include <string_view>

namespace velde::lua {

// Calls the function that sits below its nargs arguments on the stack. On success the
// function and arguments are replaced by nresults results (LUA_MULTRET allowed). On
// failure they are popped and lua::Error is thrown.
void Call(lua_State* L, int nargs, int nresults);

// Same, but a failure is logged as "<context>: <message>" with the traceback and
// reported as false, for callers that must go on (frame callbacks, script events).
bool CallAndLog(lua_State* L, int nargs, int nresults, std::string_view context);

// The message handler Call installs: the error message with "stack traceback:" appended.
int TracebackHandler(lua_State* L);

}  // namespace velde::lua
