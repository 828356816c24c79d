// A script event raised with LuaAgent::CallObjectFunction (two arguments) against a bare
// lua_pcall of the same script function with the same arguments.

#include "bench/lua/bench_content.h"
#include "framework/app/app.h"
#include "framework/app/lua_agent.h"
#include "framework/base/path_helper.h"
#include "framework/resource/resource_manager.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "lua/script_functions.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velde;

// Main keeps the resource manager in the global held, which BM_BarePcall later uses as self. With
// the arguments 3 and "name", OnTwo adds 3 + 4 = 7 to count.
constexpr const char* kMain = R"lua(
count = 0
function ResourceManager:OnTwo(a, b) count = count + a + #b end
function Main() held = App.Instance.resourceManager end
)lua";

// Runs body(agent, target) with a booted App whose scripts hold the target.
template <class Body>
void WithAgent(benchmark::State& bench, Body body) {
    bench::PackedScripts content(bench::Scripts{{"Main.lua", kMain}});
    Application::SetStreamingAssetsPath(content.packaged().string());
    Application::SetPersistentDataPath(content.persistent().string());
    Framework::PathHelper::Reset();
    // Captures the log from before the engine starts until after it shuts down, since script
    // errors are looked for there and not in a return value.
    LogCapture quiet;
    {
        Engine engine(std::make_unique<ManualClock>());
        SceneObject* go = SceneObject::Create("App");
        auto* app = go->AddComponent<Framework::App>();
        app->startScript();
        // The timing loop runs inside body, so booting and shutdown stay outside the measurement.
        body(*app->luaAgent(), app->resourceManager());
        engine.Shutdown();
    }
    if (quiet.Count("failed") || quiet.Count("error")) bench.SkipWithError("the bench scripts failed");
}

void BM_CallObjectFunction(benchmark::State& bench) {
    WithAgent(bench, [&](Framework::LuaAgent&, Framework::ResourceManager* target) {
        for (auto _ : bench) Framework::LuaAgent::CallObjectFunction(target, "OnTwo", 3, "name");
    });
}

void BM_BarePcall(benchmark::State& bench) {
    WithAgent(bench, [&](Framework::LuaAgent& agent, Framework::ResourceManager* target) {
        lua::State& state = *agent.luaState();
        lua_State* L = state.L();
        // Looked up once before the loop, so the baseline pays for the call alone and not for
        // finding the function.
        lua::FunctionRef function = lua::FindScriptFunction(state, target, "OnTwo");
        lua_getglobal(L, "held");
        // luaL_ref pops the object and stores it in the registry, letting each iteration push self
        // by integer index instead of by global name.
        int self = luaL_ref(L, LUA_REGISTRYINDEX);
        for (auto _ : bench) {
            function.Push(L);
            lua_rawgeti(L, LUA_REGISTRYINDEX, self);
            lua_pushinteger(L, 3);
            lua_pushliteral(L, "name");
            // Self counts as an argument, hence 3. A failed call leaves its error message on the
            // stack, which is popped so the stack doesn't grow; a successful one leaves nothing.
            if (lua_pcall(L, 3, 0, 0) != 0) lua_pop(L, 1);
        }
        // Released while the Lua state is still alive, as WithAgent shuts the engine down only
        // after body returns.
        luaL_unref(L, LUA_REGISTRYINDEX, self);
    });
}

BENCHMARK(BM_CallObjectFunction);
BENCHMARK(BM_BarePcall);

}  // namespace
