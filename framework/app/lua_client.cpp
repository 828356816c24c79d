#include "framework/app/lua_client.h"

#include "framework/base/services.h"

#include "framework/app/bindings.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "lua/call.h"
#include "lua/error.h"
#include "lua/stack_guard.h"

namespace Framework {

LuaClient::~LuaClient() {
    Destroy();
    CloseState();
}

namespace {

// Whether a Lua function is running on the state's main thread now: every call into the
// scripts starts there, so this is true exactly while a script (or a coroutine it resumed)
// is on the stack.
bool ScriptRunning(const velde::lua::State& state) {
    lua_Debug ar;
    return lua_getstack(state.L(), 0, &ar) != 0;
}

}  // namespace

void LuaClient::Awake() { Init(); }

void LuaClient::Init() {
    velde::lua::LuaFileUtils* loader = InitLoader();
    _luaState = std::make_unique<velde::lua::State>(
        [loader](const std::string& name) -> std::optional<std::string> {
            return loader ? loader->ReadFile(name) : std::nullopt;
        });
    _luaState->SetSourceNamer([loader](const std::string& name) { return loader ? loader->SourceName(name) : ""; });
    // Script events raised while the main script runs (a socket created there) reach it.
    Services::Current().SetScriptState(_luaState.get());
    OpenLibs();
    Bind();
    LoadLuaFiles();
}

velde::lua::LuaFileUtils* LuaClient::InitLoader() { return velde::lua::LuaFileUtils::Instance(); }

void LuaClient::OpenLibs() {}  // the state opens the standard libraries and the prelude itself

void LuaClient::Bind() { RegisterAllBindings(*_luaState); }

void LuaClient::LoadLuaFiles() { OnLoadFinished(); }

void LuaClient::OnLoadFinished() {
    _looper = std::make_unique<velde::lua::Looper>(*_luaState);
    StartMain();
    _levelLoaded = velde::lua::FunctionRef::Global(*_luaState, "OnLevelWasLoaded");
    if (!_sceneListener)
        _sceneListener = velde::SceneManager::AddSceneLoadedListener(
            [this](velde::Scene& scene, velde::LoadSceneMode) { OnSceneLoaded(scene.buildIndex()); });
    lua_State* L = _luaState->L();
    velde::lua::FunctionRef main = velde::lua::FunctionRef::Global(*_luaState, kMainFunction);
    if (!main) {
        velde::Log::Warning("Lua function '{0}' does not exist", kMainFunction);
        velde::Application::ReportStartFailure(fmt::format("the scripts define no {0} function", kMainFunction));
        return;
    }
    main.Push(L);
    if (!velde::lua::CallAndLog(L, 0, 0, kMainFunction))
        velde::Application::ReportStartFailure(fmt::format("the scripts' {0} function raised an error", kMainFunction));
}

void LuaClient::StartMain() {
    try {
        _luaState->DoModule(kMainScript);
    } catch (const velde::lua::Error& e) {
        velde::Log::Error("{0}: {1}", kMainScript, e.what());
        velde::Application::ReportStartFailure(fmt::format("{0} could not be run", kMainScript));
    }
}

void LuaClient::OnSceneLoaded(int buildIndex) {
    if (!_luaState || !_levelLoaded) return;
    lua_State* L = _luaState->L();
    _levelLoaded.Push(L);
    lua_pushinteger(L, buildIndex);
    velde::lua::CallAndLog(L, 1, 0, "OnLevelWasLoaded");
}

void LuaClient::Update() {
    if (_looper)
        _looper->Update(static_cast<float>(velde::Time::deltaTime()),
                        static_cast<float>(velde::Time::unscaledDeltaTime()));
}

void LuaClient::LateUpdate() {
    if (_looper) _looper->LateUpdate();
}

void LuaClient::FixedUpdate() {
    if (_looper) _looper->FixedUpdate(static_cast<float>(velde::Time::fixedDeltaTime()));
}

void LuaClient::OnDestroy() { Destroy(); }

void LuaClient::Destroy() {
    if (_destroyed) return;
    _destroyed = true;
    if (_sceneListener) {
        velde::SceneManager::RemoveSceneLoadedListener(_sceneListener);
        _sceneListener = 0;
    }
    _levelLoaded.Release();
    if (_looper) _looper->Detach();
    // No script event reaches a bridge that is going away.
    if (_luaState && Services::Current().scriptState() == _luaState.get()) Services::Current().SetScriptState(nullptr);
    // A script that destroys this behaviour (Object.DestroyImmediate) is still running on
    // the state: closing it now would pull the stack from under it. The engine frees the
    // behaviour only after its callbacks return, and the destructor closes the state then.
    if (_luaState && ScriptRunning(*_luaState)) return;
    CloseState();
}

void LuaClient::CloseState() {
    _looper.reset();
    _luaState.reset();
}

}  // namespace Framework
