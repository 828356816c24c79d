// Script callbacks of HttpRequestManager: script methods of the manager's class table, raised
// through the framework's one script-event path. Scripts that reach the manager through
// App.Instance each time hold no proxy between calls, and still get their callbacks.
#include <variant>

#include "framework/base/script_events.h"
#include "framework/http/http_request_manager.h"

namespace Framework {

void HttpRequestManager::RaiseScriptEvent(const std::string& name, std::vector<ScriptArg> args) {
    velde::lua::State* state = Services::Current().scriptState();
    if (!state) return;
    lua_State* L = state->L();
    const int base = lua_gettop(L);
    state->PushTracebackHandler();
    if (!velde::lua::PushEventFunction(*state, this, name)) {
        lua_settop(L, base);
        return;
    }
    for (const auto& arg : args) std::visit([L](const auto& value) { velde::lua::PushArg(L, value); }, arg);
    // A failing callback is logged: the queue must stay consistent whatever the scripts do.
    velde::lua::FinishEvent(L, base, static_cast<int>(args.size()) + 1, name);
}

}  // namespace Framework
