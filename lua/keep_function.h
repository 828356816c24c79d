#pragma once
// A Lua function kept for a native callback (one-shot requests and the like): the callback
// calls it with its own arguments; a script error is logged, never raised. An empty
// reference gives an empty callback.

#include "lua/call.h"
#include "lua/push.h"
#include "lua/refs.h"

#include <functional>
#include <memory>

namespace velde::lua {

template <typename... Args>
std::function<void(const Args&...)> KeepFunction(FunctionRef function, const char* what) {
    if (!function) return {};
    auto shared = std::make_shared<FunctionRef>(std::move(function));
    return [shared, what](const Args&... args) {
        lua_State* L = shared->state();
        if (!L || !shared->Push(L)) return;
        (PushArg(L, args), ...);
        CallAndLog(L, static_cast<int>(sizeof...(Args)), 0, what);
    };
}

}  // namespace velde::lua
