#pragma once
// The behaviour that owns a Lua state for the application: it creates the state with a
// script loader, opens the libraries, registers the bindings, runs the main script and
// calls "Main", drives the beat events from the frame loop, and closes it all on
// destruction. LuaAgent specialises it for the framework.
//
// The start runs inside Awake, so attaching the behaviour starts the scripts at once. A main
// script that cannot be run, a missing "Main" or a "Main" that raises is logged and also
// reported to the engine as a failed start (Application::ReportStartFailure).

#include "engine/core/behaviour.h"
#include "lua/file_utils.h"
#include "lua/looper.h"
#include "lua/refs.h"
#include "lua/state.h"

#include <memory>

namespace Framework {

class LuaClient : public velde::Behaviour {
public:
    LuaClient() = default;
    LuaClient(const LuaClient&) = delete;
    ~LuaClient() override;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // Null before Awake and after teardown.
    velde::lua::State* luaState() const { return _luaState.get(); }
    velde::lua::Looper* looper() const { return _looper.get(); }

protected:
    // Overridable steps, in the order the start runs them.
    virtual velde::lua::LuaFileUtils* InitLoader();
    virtual void OpenLibs();
    virtual void Bind();
    virtual void LoadLuaFiles();
    // Starts the looper, runs the main script, keeps "OnLevelWasLoaded", calls "Main".
    virtual void OnLoadFinished();
    virtual void StartMain();
    // Stops listening for scene loads, destroys the looper and closes the state (later,
    // from the destructor, when a running script destroyed this behaviour).
    virtual void Destroy();
    // Destroys the looper and closes the state; idempotent.
    void CloseState();

    // The script file run once at start and the global function called after it.
    static constexpr const char* kMainScript = "Main.lua";
    static constexpr const char* kMainFunction = "Main";

private:
    void Init();
    void OnSceneLoaded(int buildIndex);

    std::unique_ptr<velde::lua::State> _luaState;
    std::unique_ptr<velde::lua::Looper> _looper;
    velde::lua::FunctionRef _levelLoaded;
    int _sceneListener = 0;
    bool _destroyed = false;
};

}  // namespace Framework
