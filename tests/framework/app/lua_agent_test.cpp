// The script bridge with real scripts packed into real bundles: the start order, the
// loader, calls by name in both directions, lifecycle forwarding, teardown and restart.
#include "tests/framework/app/lua_agent_fixture.h"

#include "framework/app/lua_file_proxy.h"
#include "framework/app/main_entry.h"
#include "framework/resource/bundle_wrap.h"
#include "framework/resource/resource_manager.h"

#include "engine/core/behaviour.h"
#include "engine/core/destroy.h"
#include "engine/core/scene.h"
#include "engine/core/task.h"
#include "lua/binding.h"
#include "lua/error.h"
#include "lua/proxy.h"

namespace velde::test {
namespace {

using Framework::LuaAgent;

// Reports to the test from inside a script call.
struct Witness {};

// A behaviour no script class is declared for: Lua sees it as a Behaviour.
class Probe : public Behaviour {};

// Raises a script event from its frame hook, as subsystems do.
class Ticker : public Behaviour {
public:
    // The call is static and looks up the agent itself, so the component needs no reference to it.
    // The 7 arrives as the script function's argument and turns up in its error text.
    void Update() override { LuaAgent::CallObjectFunction(this, "OnTick", 7); }
};

// Put in front of a test's Main.lua so that record() exists before the rest of the script runs.
// Joined() returns the recorded entries with commas between them, which lets one string comparison
// check both content and order. It adds lines to the script, so a test that checks line numbers
// must allow for them.
constexpr const char* kRecorder = R"lua(
calls = {}
function record(s) calls[#calls + 1] = s end
function Joined() return table.concat(calls, ",") end
function Clear() calls = {} end
)lua";

// The expected text is the start order itself. The body of Main.lua runs first, and require() runs
// the helper right there, followed by the name it returned. Main is called only afterwards, when
// App.Instance is already set.
TEST_F(LuaAgentTest, StandardStartRunsMainScriptThenMainWithModulesFromBundles) {
    Script("Main.lua", std::string(kRecorder) + R"lua(
record("main.lua")
-- Module names ignore letter case and use dots or slashes.
local helper = require("game.HELPER")
record(helper.name)
function Main()
    record("Main")
    record(App.Instance ~= nil and "app" or "no app")
end
)lua");
    // The module can use record() because the recorder at the top of Main.lua has already run when
    // require() loads it.
    Script("Game/Helper.lua", R"lua(record("helper") return { name = "helper module" })lua");
    LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"),
              "main.lua,helper,helper module,Main,app");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(LuaAgentTest, FileProxyNamesTheSameAssetWithOrWithoutExtensionAndInAnyCase) {
    Script("Main.lua", "function Main() end");
    Script("Ui/Login.lua", "return 1");
    Boot();
    // The cast checks that starting the App made its own proxy the process-wide file reader, the
    // one require() goes through.
    Framework::LuaFileProxy* proxy = dynamic_cast<Framework::LuaFileProxy*>(lua::LuaFileUtils::Instance());
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->beZip);
    auto main = proxy->ReadFile("Main");
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(*main, "function Main() end");
    EXPECT_EQ(proxy->ReadFile("Main.lua"), main);
    EXPECT_EQ(proxy->ReadFile("MAIN"), main);
    EXPECT_EQ(proxy->ReadFile("ui/login"), std::optional<std::string>("return 1"));
    EXPECT_FALSE(proxy->ReadFile("Missing").has_value());
}

TEST_F(LuaAgentTest, GlobalCallsPassArgumentsAndReadResults) {
    Script("Main.lua", std::string(kRecorder) + R"lua(
function Main() end
function Add(a, b) return a + b end
function Echo(...) local t = {} for i = 1, select("#", ...) do t[i] = tostring((select(i, ...))) end
    record(table.concat(t, " ")) end
function Name(obj) return obj.name end
)lua");
    LuaAgent* agent = Boot();
    // Echo turns each argument into text on the Lua side, so the result shows the type it arrived
    // with: the whole number stays "3", and the vector prints in its script class's format with
    // two decimals.
    agent->CallGlobalFunction("Echo", true, 3, 2.5, "text", std::string("s"), glm::vec3(1, 2, 3));
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"), "true 3 2.5 text s (1.00, 2.00, 3.00)");
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Add", 2, 40), 42);
    EXPECT_DOUBLE_EQ(agent->InvokeGlobalFunction<double>("Add", 0.25, 0.5), 0.75);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Name", app_->sceneObject()), "App");
    // The result is not an R, or the function is missing (logged): the default value.
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Joined"), 0);
    log_.Clear();
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Nope"), 0);
    agent->CallGlobalFunction("Nope", 1);
    // Invoking and calling the unknown name each log one line, hence two. Neither throws, unlike
    // an error raised inside a function that does exist.
    EXPECT_EQ(log_.Count("'Nope'"), 2u);
    EXPECT_FALSE(agent->GetGlobalFunction("Nope"));
    EXPECT_TRUE(agent->GetGlobalFunction("Add"));
}

TEST_F(LuaAgentTest, ScriptErrorsReachTheCallerWithTheirTraceback) {
    Script("Main.lua", R"lua(
function Main() end
local function inner() error("broken on purpose") end
function Fails() inner() end
)lua");
    LuaAgent* agent = Boot();
    try {
        agent->CallGlobalFunction("Fails");
        // Reached only when no exception was thrown; without it the test would pass in silence.
        FAIL() << "the error did not reach the caller";
    } catch (const lua::Error& e) {
        EXPECT_NE(e.message().find("Main.lua:3: broken on purpose"), std::string::npos) << e.message();
        EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
        EXPECT_NE(e.traceback().find("Main.lua:4:"), std::string::npos) << e.traceback();
    }
    // The state is still usable afterwards.
    EXPECT_NO_THROW(agent->CallGlobalFunction("Main"));
}

TEST_F(LuaAgentTest, ObjectFunctionsComeFromTheClassTableOrItsBasesOnceLuaHoldsTheObject) {
    Script("Main.lua", std::string(kRecorder) + R"lua(
function Main() end
function Keep(obj) kept = obj end
function Behaviour:OnPing(a, b) record("base " .. tostring(self == kept) .. " " .. a .. " " .. b) end
function ResourceManager:OnPing(a, b) record("exact " .. tostring(self == kept) .. " " .. a .. " " .. b) end
function ResourceManager:OnBool(flag) record("bool " .. tostring(flag)) end
)lua");
    LuaAgent* agent = Boot();
    SceneObject* go = SceneObject::Create("Probe");
    // Probe has no script class of its own, so its events are looked up on Behaviour, the nearest
    // base that has one.
    Probe* probe = go->AddComponent<Probe>();

    // Never handed to Lua: its proxy is made for the event, so it still receives it.
    LuaAgent::CallObjectFunction(probe, "OnPing", "x", 0);
    EXPECT_TRUE(agent->GetFunctionOfObject(probe, "OnPing"));
    // The "false" is self == kept: nothing has been stored in kept yet, so it is nil. After
    // Keep(probe) the same event records "true", which shows that Lua gets one and the same proxy
    // for the object.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"), "base false x 0");
    agent->CallGlobalFunction("Clear");

    agent->CallGlobalFunction("Keep", probe);
    LuaAgent::CallObjectFunction(probe, "OnPing", "x", 1);
    agent->CallGlobalFunction("Keep", app_->resourceManager());
    // OnPing exists on both Behaviour and ResourceManager. The entry "exact" shows that the
    // function of the object's own class is found before the one of its base.
    LuaAgent::CallObjectFunction(app_->resourceManager(), "OnPing", "y", 2);
    LuaAgent::CallObjectFunction(app_->resourceManager(), "OnBool", false);
    // A name no class defines: nothing happens.
    LuaAgent::CallObjectFunction(app_->resourceManager(), "OnMissing");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"), "base true x 1,exact true y 2,bool false");
    EXPECT_EQ(Errors(), 0u);
}

// The script raises its counter before it fails, so three ticks mean three attempts: an error in
// one frame does not stop the event in the next. The beats run on in the same frames, and each
// failure is logged once with its traceback.
TEST_F(LuaAgentTest, AnErrorInAScriptEventFromAFrameHookIsLoggedAndFramesGoOn) {
    Script("Main.lua", R"lua(
ticks, beats = 0, 0
function Main() UpdateBeat:Add(function() beats = beats + 1 end) end
function Keep(obj) kept = obj end
function Behaviour:OnTick(n) ticks = ticks + 1 error("tick failed " .. n) end
function Beats() return beats end
function Ticks() return ticks end
)lua");
    LuaAgent* agent = Boot();
    Ticker* ticker = SceneObject::Create("Ticker")->AddComponent<Ticker>();
    agent->CallGlobalFunction("Keep", ticker);
    Frames(3);
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Ticks"), 3);
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Beats"), 3);
    EXPECT_EQ(log_.Count("tick failed 7"), 3u);
    EXPECT_EQ(log_.Count("stack traceback:"), 3u);
}

// Each of the four frames gives one update and one late update, hence "4/4". How often the fixed
// beat runs depends on the fixed step and not on the frame count, so the script reports only
// whether it ran at all.
TEST_F(LuaAgentTest, LooperDrivesTheBeatsUntilPausedWhileDirectCallsStillWork) {
    Script("Main.lua", R"lua(
counts = { update = 0, late = 0, fixed = 0 }
lastDelta = 0
function Main()
    UpdateBeat:Add(function(dt, unscaled) counts.update = counts.update + 1 lastDelta = unscaled end)
    LateUpdateBeat:Add(function() counts.late = counts.late + 1 end)
    FixedUpdateBeat:Add(function(step) counts.fixed = counts.fixed + 1 fixedStep = step end)
end
function Counts() return counts.update .. "/" .. counts.late .. "/" .. (counts.fixed > 0 and "fixed" or "none") end
)lua");
    LuaAgent* agent = Boot();
    Frames(4);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Counts"), "4/4/fixed");
    agent->Pause();
    Frames(3);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Counts"), "4/4/fixed");
    agent->Resume();
    // The count goes from 4 to 5, not to 8: the three paused frames are not made up for. The calls
    // to Counts in between do not depend on the beats and work while paused.
    Frames(1);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Counts"), "5/5/fixed");
}

TEST_F(LuaAgentTest, FocusAndPauseReachTheScriptsAndAreSkippedWhenUndefined) {
    Script("Main.lua", std::string(kRecorder) + R"lua(
function Main() end
function OnApplicationPause(paused) record("pause " .. tostring(paused)) end
)lua");
    LuaAgent* agent = Boot();
    engine_.SendApplicationPause(true);
    engine_.SendApplicationPause(false);
    engine_.SendApplicationFocus(false);  // "OnApplicationFocus" is not defined
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"), "pause true,pause false");
    EXPECT_EQ(Errors(), 0u);
    lua_State* L = agent->luaState()->L();
    // Defined only after the start, yet the next focus event finds it, so this handler is looked
    // up when the event arrives and not kept from the start.
    agent->luaState()->DoString("function OnApplicationFocus(f) record('focus ' .. tostring(f)) end", "focus.lua");
    engine_.SendApplicationFocus(true);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"), "pause true,pause false,focus true");
    // An empty stack shows that the events, including the one without a handler, left nothing
    // behind on it. Leftovers would pile up with every event.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaAgentTest, SceneLoadsReachOnLevelWasLoadedWithTheSceneIndex) {
    // The function is taken after "Main.lua" has run and before "Main" is called.
    Script("Main.lua", std::string(kRecorder) + R"lua(
function Main() OnLevelWasLoaded = function() record("replaced in Main") end end
function OnLevelWasLoaded(index) record("level " .. index) end
)lua");
    LuaAgent* agent = Boot();
    int index = SceneManager::RegisterScene("Level", {});
    ASSERT_TRUE(SceneManager::LoadScene(index));
    Frames(1);
    // "replaced in Main" would appear here if the function were looked up at each scene load.
    // Scripts that assign a new OnLevelWasLoaded inside Main therefore do not change what is
    // called.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Joined"), "level " + std::to_string(index));
}

TEST_F(LuaAgentTest, GarbageCollectionFreesProxiesScriptsDropped) {
    Script("Main.lua", R"lua(
function Main() end
function Hold(obj) held = obj end
function Drop() held = nil end
)lua");
    LuaAgent* agent = Boot();
    Probe* probe = SceneObject::Create("Probe")->AddComponent<Probe>();
    agent->CallGlobalFunction("Hold", probe);
    // Collected once while the script still holds the object and once after it let go. Only the
    // second may remove the proxy, since a global variable keeps it reachable until then.
    agent->GCCollect();
    EXPECT_TRUE(lua::HasProxy(*agent->luaState(), *probe));
    agent->CallGlobalFunction("Drop");
    agent->GCCollect();
    EXPECT_FALSE(lua::HasProxy(*agent->luaState(), *probe));
    EXPECT_FALSE(agent->GetFunctionOfObject(probe, "OnPing"));
}

// The script's proxy outlives the engine object it stands for. Object.IsValid can still be asked
// about it and says false, while reading a field raises a script error that reaches C++ as
// lua::Error.
TEST_F(LuaAgentTest, DestroyedObjectsRaiseAClearErrorInsteadOfCrashing) {
    Script("Main.lua", R"lua(
function Main() end
function Hold(obj) held = obj end
function Valid() return Object.IsValid(held) end
function NameOf() return held.name end
)lua");
    LuaAgent* agent = Boot();
    SceneObject* go = SceneObject::Create("Doomed");
    agent->CallGlobalFunction("Hold", go);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("NameOf"), "Doomed");
    DestroyImmediate(go);
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("Valid"));
    try {
        agent->InvokeGlobalFunction<std::string>("NameOf");
        FAIL();
    } catch (const lua::Error& e) {
        EXPECT_NE(e.message().find("attempt to use a destroyed SceneObject"), std::string::npos) << e.message();
    }
}

TEST_F(LuaAgentTest, TeardownClosesTheStateAndReferencesOutliveItSafely) {
    Script("Main.lua", "function Main() end function F() return 1 end");
    LuaAgent* agent = Boot();
    lua::FunctionRef kept = agent->GetGlobalFunction("F");
    // The copy refers to the same Lua function. Both must notice the state closing, since either
    // one may be used or released long afterwards.
    lua::FunctionRef copy = kept;
    ASSERT_TRUE(kept.valid());
    // With preloaded bundles to give back while the managers beside the bridge go too.
    agent->StartTask(agent->LoadLuaFilesAsync());
    Frames(5);
    // Makes sure the preload got far enough for the teardown to have bundles to give back;
    // otherwise that part would go untested.
    ASSERT_FALSE(agent->allLuaBundles().empty());
    DestroyImmediate(app_->sceneObject());
    EXPECT_FALSE(kept.valid());
    EXPECT_EQ(kept.state(), nullptr);
    EXPECT_FALSE(copy.Push());
    EXPECT_FALSE(kept.Release());
    // Without an App, object events find no agent.
    Probe* probe = SceneObject::Create("Probe")->AddComponent<Probe>();
    EXPECT_NO_THROW(LuaAgent::CallObjectFunction(probe, "OnPing"));
}

TEST_F(LuaAgentTest, AScriptDestroyingTheBridgeFinishesItsCallAndTheStateClosesAfterwards) {
    Script("Main.lua", R"lua(
function Main()
    UpdateBeat:Add(function()
        Object.DestroyImmediate(App.Instance.luaAgent)
        Witness.Check()  -- still running on the state the bridge owned
    end)
end
)lua");
    LuaAgent* agent = Boot();
    // Serves as a probe for the state: valid() is true as long as the state is open, so it can be
    // asked from inside the script call and again after the frame.
    lua::FunctionRef main = agent->GetGlobalFunction("Main");
    bool openDuringCall = false;
    // Registered after Main has run, which is early enough: the beat function looks up Witness
    // only when it is called in the first frame.
    lua::Class<Witness>(*agent->luaState(), "Witness").Static("Check", [&openDuringCall, main] {
        openDuringCall = main.valid();
    });
    Frames(1);
    EXPECT_TRUE(openDuringCall);
    EXPECT_EQ(app_->luaAgent(), nullptr);
    EXPECT_FALSE(main.valid());  // closed once the engine freed the bridge
    // The App lives on without its bridge. Two more frames and an object event show that nothing
    // still tries to reach the closed state.
    Frames(2);
    EXPECT_NO_THROW(LuaAgent::CallObjectFunction(app_, "OnPing"));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(LuaAgentTest, BundlePreloadHoldsEveryScriptBundleUntilTeardown) {
    // The counter stands in the script's body, outside Main, so it counts how often the file was
    // run and not how often Main was called.
    Script("Main.lua", "starts = (starts or 0) + 1 function Main() end function Starts() return starts end");
    Script("Game/A.lua", "return 1");
    Script("Ui/B.lua", "return 2");
    LuaAgent* agent = Boot();
    const auto* list = app_->resourceManager()->GetBundlesInMainBundleDir(Framework::LuaFileProxy::kLuaBundleDir);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);  // lua_ab, lua_game_ab, lua_ui_ab
    agent->StartTask(agent->LoadLuaFilesAsync());
    Frames(10);
    ASSERT_EQ(agent->allLuaBundles().size(), 3u);
    // The load step ran again after the preload: the main script ran a second time.
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Starts"), 2);
    // Copying the shared pointers keeps the bundle objects alive after the agent is gone, so their
    // counts can still be read.
    std::vector<std::shared_ptr<Framework::Resource::BundleWrap>> bundles = agent->allLuaBundles();
    std::vector<int32_t> before;
    for (auto& b : bundles) before.push_back(b->GetRetainCount());
    DestroyImmediate(agent);
    EXPECT_EQ(app_->luaAgent(), nullptr);
    // The agent must give back exactly the one hold it took on each bundle. The counts are
    // compared with those from before the teardown because others may hold the same bundles.
    for (size_t i = 0; i < bundles.size(); ++i) EXPECT_EQ(bundles[i]->GetRetainCount(), before[i] - 1) << i;
}

// The old state is marked with a global, and the restart then comes from the script's own update
// beat. The variable asked keeps later frames from requesting it again. "nil 1" at the end means
// the mark is gone and Main ran once in the new state.
TEST_F(LuaAgentTest, ReInitialisationFromTheScriptsStartsAFreshState) {
    Script("Main.lua", R"lua(
function Main()
    starts = (starts or 0) + 1
    -- Only the first App asks for a restart: the rebuilt one has the flag cleared.
    if Util.GetNeedCheckPreHotUpdate() then
        UpdateBeat:Add(function() if not asked then asked = true Util.AppReInitGame(false) end end)
    end
end
function Marker() return tostring(leftover) .. " " .. starts end
)lua");
    Pack();
    SceneObject* boot = SceneObject::Create("MainEntry");
    auto* entry = boot->AddComponent<MainEntry>();
    // Called directly, without the permission callback, so the App exists as soon as the call
    // returns and no frames are needed first.
    entry->InitGame();
    Framework::App* first = Framework::App::Instance();
    ASSERT_NE(first, nullptr);
    // The id is compared later instead of the pointer, because the new App could be placed at the
    // address the old one had.
    const int firstId = first->GetInstanceID();
    lua::State* firstState = first->luaAgent()->luaState();
    ASSERT_NE(firstState, nullptr);
    firstState->DoString("leftover = 'from the old state'", "leftover.lua");
    EXPECT_EQ(first->luaAgent()->InvokeGlobalFunction<std::string>("Marker"), "from the old state 1");
    Frames(30);
    Framework::App* second = Framework::App::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetInstanceID(), firstId);
    ASSERT_NE(second->luaAgent(), nullptr);
    EXPECT_FALSE(second->GetNeedCheckPreHotUpdate());
    // The new state ran Main.lua and Main from scratch, and asked again for a restart.
    EXPECT_EQ(second->luaAgent()->InvokeGlobalFunction<std::string>("Marker"), "nil 1");
    // A single creation message shows that the same boot object carried the restart; only the App
    // was replaced.
    EXPECT_EQ(log_.Count("MainEntry cs awake!"), 1u);
}

}  // namespace
}  // namespace velde::test
