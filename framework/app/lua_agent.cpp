/*
 * Ties the Lua client to the App and to the script bundles it holds. Awake makes the agent known
 * to the App before the base class builds the state and runs the scripts; Destroy clears that
 * link, releases the bundles and then runs the base teardown. Lookups by name return an empty
 * FunctionRef when there is no state or no such function.
 */
#include "framework/app/lua_agent.h"

#include "framework/app/app.h"
#include "framework/resource/bundle_wrap.h"
#include "framework/resource/resource_manager.h"

#include "engine/core/log.h"
#include "lua/error.h"
#include "lua/script_events.h"
#include "lua/stack_guard.h"

namespace Framework {

// The state goes before the file loader it reads through (finalizers may still require).
LuaAgent::~LuaAgent() {
    // Virtual calls from the base destructor no longer reach this class, so its own teardown runs
    // here. A repeat is harmless: the bundle list is empty and the base returns early.
    LuaAgent::Destroy();
    // Destroy leaves the state open while a script is running on it; this closes it in that case.
    CloseState();
}

void LuaAgent::Awake() {
    // Known to the App before the scripts start, so "Main" finds App.Instance.luaAgent.
    App* app = App::Instance();
    // An agent on another scene object than the App's does not register itself.
    if (app && app->sceneObject() == sceneObject()) app->SetLuaAgent(this);
    LuaClient::Awake();
}

velde::lua::LuaFileUtils* LuaAgent::InitLoader() {
    if (!_fileloader) _fileloader = std::make_unique<LuaFileProxy>();
    return _fileloader.get();
}

void LuaAgent::LoadLuaFiles() { LuaClient::LoadLuaFiles(); }

void LuaAgent::Destroy() {
    // The App outlives its bridge when only the bridge is destroyed: script events must not
    // reach it afterwards.
    if (App* app = App::Instance(); app && app->luaAgent() == this) app->SetLuaAgent(nullptr);
    ReleaseBundles();
    LuaClient::Destroy();
}

void LuaAgent::ReleaseBundles() {
    // The list is emptied before any Release, so a call that comes back here finds nothing to
    // release twice.
    auto bundles = std::move(_allLuaBundles);
    _allLuaBundles.clear();
    for (auto& bundle : bundles)
        if (bundle) bundle->Release();
}

velde::lua::FunctionRef LuaAgent::GetGlobalFunction(const std::string& name) {
    velde::lua::State* state = luaState();
    if (!state) return {};
    velde::lua::FunctionRef function = velde::lua::FunctionRef::Global(*state, name);
    if (!function) velde::Log::Warning("Lua function '{0}' does not exist", name);
    return function;
}

velde::lua::FunctionRef LuaAgent::GetFunctionOfObject(velde::Object* luaObject, const std::string& functionName) {
    velde::lua::State* state = luaState();
    if (!state || !luaObject) return {};
    velde::lua::StackGuard guard(state->L());
    if (!velde::lua::PushEventFunction(*state, luaObject, functionName)) return {};
    // PushEventFunction leaves two values with the function below the top, hence -2. The reference
    // is taken before both are popped.
    velde::lua::FunctionRef function = velde::lua::FunctionRef::FromStack(state->L(), -2);
    lua_pop(state->L(), 2);
    return function;
}

void LuaAgent::OnApplicationFocus(bool focused) { CallGlobalFunction("OnApplicationFocus", focused); }

void LuaAgent::OnApplicationPause(bool paused) { CallGlobalFunction("OnApplicationPause", paused); }

void LuaAgent::GCCollect() {
    if (velde::lua::State* state = luaState()) state->CollectGarbage();
}

void LuaAgent::Pause() {
    if (velde::lua::Looper* l = looper()) l->Detach();
}

void LuaAgent::Resume() {
    if (velde::lua::Looper* l = looper()) l->Attach();
}

velde::Task LuaAgent::LoadLuaFilesAsync() {
    // Tells after each wait whether the agent still exists; members must not be touched once it is
    // empty.
    velde::Ref<LuaAgent> self(this);
    const std::vector<std::string>* list = nullptr;
    while (true) {
        ResourceManager* resources = Services::Current().resourceManager.get();
        list = resources ? resources->GetBundlesInMainBundleDir(LuaFileProxy::kLuaBundleDir) : nullptr;
        if (list) break;
        co_await velde::NextFrame();
        if (!self) co_return;
    }
    // A copy, because the list belongs to the resource manager and the loop suspends while walking
    // it.
    std::vector<std::string> bundles = *list;
    for (const std::string& path : bundles) {
        ResourceManager* resources = Services::Current().resourceManager.get();
        if (!resources) co_return;
        auto request = resources->LoadAssetBundleAsync(path);
        if (!request) continue;
        co_await request;
        if (!self) co_return;
        if (const auto& bundle = request->bundleWrap()) {
            // Paired with the Release in ReleaseBundles.
            bundle->Retain();
            _allLuaBundles.push_back(bundle);
        }
    }
    LuaClient::LoadLuaFiles();
}

}  // namespace Framework
