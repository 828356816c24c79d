// Script callbacks of HttpRequestManager: script methods of the manager's class table, called
// through the script agent of the application root.
#include <variant>

#include "framework/core/app.h"
#include "framework/core/lua_agent.h"
#include "framework/http/http_request_manager.h"
#include "lua/call.h"
#include "lua/push.h"
#include "lua/script_functions.h"
#include "lua/stack_guard.h"

namespace Framework {

void HttpRequestManager::RaiseScriptEvent(const std::string& name, std::vector<ScriptArg> args) {
    App* app = App::Instance();
    LuaAgent* agent = app ? app->luaAgent() : nullptr;
    velde::lua::State* state = agent ? agent->luaState() : nullptr;
    if (!state) return;
    // Looked up by class, not through a live proxy: scripts that reach the manager through
    // App.Instance each time hold no proxy between calls, and must still get their callbacks.
    velde::lua::FunctionRef function = velde::lua::FindScriptFunction(*state, this, name);
    if (!function) return;
    lua_State* L = state->L();
    velde::lua::StackRestore restore(L);
    function.Push(L);
    // The bound raiser of the same name is native: calling it would only come back here.
    if (lua_iscfunction(L, -1) || !lua_isfunction(L, -1)) {
        function.Release();
        return;
    }
    velde::lua::PushObject(L, this);
    for (const auto& arg : args) std::visit([L](const auto& value) { velde::lua::PushArg(L, value); }, arg);
    // A failing callback is logged: the queue must stay consistent whatever the scripts do.
    velde::lua::CallAndLog(L, static_cast<int>(args.size()) + 1, 0, "HttpRequestManager." + name);
    function.Release();
}

}  // namespace Framework
