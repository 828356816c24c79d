#pragma once
// The script bridge: the Lua client of the application root, attached by
// App::startScript(). It reads scripts from the script bundles (LuaFileProxy), forwards
// focus and pause changes to the scripts, and is how the framework calls Lua functions
// by name.
//
// An error raised inside a called script function reaches the caller as lua::Error (with
// the Lua traceback); a behaviour hook that lets it through is logged by the engine and
// the frame goes on.

#include "framework/app/lua_client.h"
#include "framework/app/lua_file_proxy.h"
#include "framework/base/script_events.h"

#include "engine/core/task.h"
#include "lua/call.h"
#include "lua/push.h"
#include "lua/refs.h"
#include "lua/stack_guard.h"

#include <memory>
#include <string>
#include <vector>

namespace Framework {

class App;
namespace Resource {
class BundleWrap;
}

class LuaAgent : public LuaClient {
public:
    LuaAgent() = default;
    LuaAgent(const LuaAgent&) = delete;
    ~LuaAgent() override;

    // Calls a global function with the arguments; nothing when there is none (the miss is
    // logged). Results are ignored.
    template <typename... Args>
    void CallGlobalFunction(const std::string& name, const Args&... args) {
        velde::lua::FunctionRef function = GetGlobalFunction(name);
        if (!function) return;
        CallRef(function, 0, args...);
        function.Release();
    }

    // Calls a global function and reads its first result as R: R{} when the function is
    // missing or the result is not an R.
    template <typename R, typename... Args>
    R InvokeGlobalFunction(const std::string& name, const Args&... args) {
        velde::lua::FunctionRef function = GetGlobalFunction(name);
        if (!function) return R{};
        lua_State* L = function.state();
        CallRef(function, 1, args...);
        function.Release();
        std::optional<R> result = velde::lua::ReadResult<R>(L, -1);
        lua_pop(L, 1);
        return result ? *result : R{};
    }

    // Calls a script-defined method of a native object (target first, then the arguments):
    // the framework's one script-event path (framework/base/script_events.h). Nothing when the
    // scripts are not running or define no such method; a failure is logged.
    template <typename... Args>
    static void CallObjectFunction(velde::Object* target, std::string_view name, const Args&... args) {
        RaiseScriptEvent(target, name, args...);
    }

    // A global function by name (dotted paths allowed); empty, with a warning, when missing.
    velde::lua::FunctionRef GetGlobalFunction(const std::string& name);
    // The script-defined function of that name on the class table of luaObject's class
    // (or a base); empty when Lua never held the object or there is no such function.
    velde::lua::FunctionRef GetFunctionOfObject(velde::Object* luaObject, const std::string& functionName);

    void Awake() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;

    // A full garbage collection of the Lua state.
    void GCCollect();
    // Detaches the state from the looper (no beats) / attaches it again.
    void Pause();
    void Resume();

    // Preloads every bundle of the script directory, one after another, then continues
    // with the load step. The standard start does not run it.
    velde::Task LoadLuaFilesAsync();

    const std::vector<std::shared_ptr<Resource::BundleWrap>>& allLuaBundles() const { return _allLuaBundles; }

protected:
    velde::lua::LuaFileUtils* InitLoader() override;
    void LoadLuaFiles() override;
    void Destroy() override;

private:
    template <typename... Args>
    void CallRef(const velde::lua::FunctionRef& function, int nresults, const Args&... args) {
        lua_State* L = function.state();
        velde::lua::StackGuard guard(L, nresults);
        function.Push(L);
        (velde::lua::PushArg(L, args), ...);
        velde::lua::Call(L, static_cast<int>(sizeof...(Args)), nresults);
    }

    void ReleaseBundles();

    std::vector<std::shared_ptr<Resource::BundleWrap>> _allLuaBundles;
    std::unique_ptr<LuaFileProxy> _fileloader;
};

}  // namespace Framework
