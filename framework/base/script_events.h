#pragma once
// Raising script events from the framework: the binding layer's one script-event path on
// the script state of the running application. Nothing happens before the scripts start or
// after they end; a failing script function is logged and the caller carries on.

#include "framework/base/services.h"
#include "lua/script_events.h"

#include <string_view>

namespace Framework {

template <typename... Args>
bool RaiseScriptEvent(velde::Object* target, std::string_view name, const Args&... args) {
    velde::lua::State* state = Services::Current().scriptState();
    return state && velde::lua::RaiseEvent(*state, target, name, args...);
}

template <typename... Args>
bool RaiseGlobalScriptEvent(std::string_view name, const Args&... args) {
    velde::lua::State* state = Services::Current().scriptState();
    return state && velde::lua::RaiseGlobalEvent(*state, name, args...);
}

}  // namespace Framework
