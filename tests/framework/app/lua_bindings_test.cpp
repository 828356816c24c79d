// The core's classes as the scripts see them, broken scripts at start and during frames,
// and the annotation stubs of every class the scripts can reach.
#include "tests/framework/app/lua_agent_fixture.h"

#include "framework/app/bindings.h"

#include "engine/content/asset.h"
#include "engine/core/destroy.h"
#include "lua/state.h"
#include "lua/stubs.h"

namespace velde::test {
namespace {

using Framework::LuaAgent;

// Check gathers its findings into one string joined with bars, so a single comparison covers
// static helpers, constants, object fields and asset loading, and a mismatch shows by its position
// which one differs. The two rawequal asserts come first because they test identity, which no
// printed value could show.
TEST_F(LuaAgentTest, ScriptsReachTheAppItsRecordUtilAndContent) {
    // Stored as Hello.txt but loaded by the script as HELLO.txt, so getting the text back also
    // shows that the lookup ignores letter case.
    project_.Write("Assets/GameResources/Texts/Hello.txt", "hello from a bundle");
    Script("Main.lua", R"lua(
-- The bridge is known to the App while the scripts start, so events raised here arrive.
function Main() agentDuringMain = tostring(App.Instance.luaAgent ~= nil) end
function Check()
    local app = App.Instance
    assert(rawequal(app, App.Instance), "one proxy per object")
    assert(rawequal(app.appInfo, App.Instance.appInfo), "one proxy per shared object")
    local out = {
        app.appInfo.app_version, app.appInfo.channel_name,
        tostring(app:GetNeedCheckPreHotUpdate()),
        Util.CombinePath("a/", "/b", "c\\d"),
        Util.GetMd5(""),
        Util.GetLuaBundleDir(),
        Const.kAssetBasePath, PlatformHelper.PlatformName,
        tostring(FrameworkConfig.LandScapeResolution.x),
        agentDuringMain,
    }
    local wrap = app.resourceManager:LoadAssetByPath("Assets/GameResources/Texts/HELLO.txt", TextAsset.kTypeName)
    out[#out + 1] = wrap and wrap:ToText() or "no asset"
    out[#out + 1] = tostring(wrap:GetRetainCount())
    Util.PrefsSetString("k", "v")
    out[#out + 1] = Util.PrefsGetString("k") .. Util.PrefsGetString("missing", "-")
    out[#out + 1] = Time.frameCount >= 0 and "time" or "no time"
    return table.concat(out, "|")
end
)lua");
    // Main runs inside Boot and leaves its result in the global agentDuringMain. Check reads it
    // later as the tenth value, so both scripts and content must be written before this call.
    LuaAgent* agent = Boot();
    // CombinePath turns "a/", "/b" and "c\d" into a/b/c/d: doubled slashes collapse and the
    // backslash becomes a forward one. Near the end, 1 is the retain count after a single load,
    // and "v-" is the stored "v" followed by the fallback "-" for a key that was never set.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Check"),
              "1.0.0|test|true|a/b/c/d|d41d8cd98f00b204e9800998ecf8427e|assets/luabundle|assets/|Android|1280|true|"
              "hello from a bundle|1|v-|time");
}

// Each case boots its own app on a freshly written Main.lua, runs two frames, then checks the log
// and a healthy beat that shares the script with the broken code.
TEST_F(LuaAgentTest, BrokenScriptsAreLoggedWithTracebacksAndTheFramesGoOn) {
    struct Case {
        const char* name;
        std::string main;
        const char* logged;            // a fragment of the error line
        // Null means that the traceback header alone is enough.
        const char* frame = nullptr;   // a frame the traceback must show
        // Set where the chunk fails to compile or raises an error while loading: the shared tail
        // never runs, Beats is never defined and the test must not call it.
        bool losesLaterLines = false;  // the main chunk stops before its last lines
        // A syntax error in a required module still has a stack, since the running Main that
        // called require is on it.
        bool hasStack = true;          // a chunk that does not compile has no Lua frames to trace
    };
    checkLuaSources_ = false;  // bundles the content tool would refuse, as other tools could make
    const Case cases[] = {
        // Errors name the project's source file, in its own letter case, whatever spelling
        // required it.
        {"syntax error in Main", "function Main( end", "Assets/Lua/Main.lua:1:", nullptr, true, false},
        {"syntax error in a required module", "function Main() require('game.broken') end",
         "Assets/Lua/Game/Broken.lua:1:"},
        {"error while loading Main", "local t = nil; t.x = 1", "Assets/Lua/Main.lua:1: attempt to index local 't'",
         nullptr, true},
        {"missing module", "function Main() require('Game.Missing') end", "module 'Game.Missing' not found"},
        {"error in Main", "function Main() local t = nil; return t.x end", "attempt to index local 't'",
         "stack traceback:\n\tAssets/Lua/Main.lua:1: in function"},
        {"error in a beat", "function Main() UpdateBeat:Add(function() local t; return t.x end) end",
         "UpdateBeat: Assets/Lua/Main.lua:1: attempt to index local 't'",
         "stack traceback:\n\tAssets/Lua/Main.lua:1: in function"},
        {"wrong argument in a beat",
         "function Main() UpdateBeat:Add(function() Util.GetMd5({}) end) end",
         "bad argument #1 to 'GetMd5' (string expected, got table)"},
        {"destroyed object in a beat",
         "function Main() local go = SceneObject.Create('Gone', nil) Object.DestroyImmediate(go) "
         "UpdateBeat:Add(function() local _ = go.name end) end",
         "Main.lua:1: attempt to use a destroyed SceneObject"},
    };
    // Written once, as only one case requires it. That case asks for game.broken in lower case,
    // while the expected error spells the path as it is here.
    Script("Game/Broken.lua", "local x = = 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script("Main.lua", c.main + "\nbeats = 0 UpdateBeat:Add(function() beats = beats + 1 end)\n"
                                    "function Beats() return beats end");
        // Several cases look for the same words, such as "attempt to index local 't'", so an entry
        // left from an earlier pass could satisfy a later one.
        log_.Clear();
        LuaAgent* agent = Boot();
        ASSERT_NE(agent, nullptr);
        Frames(2);
        // A lower bound, because a beat that fails may log again in the second frame.
        EXPECT_GE(log_.Count(c.logged), 1u);
        // One matching error entry is enough, but the fragment, the traceback header and the
        // wanted frame must all stand in that same entry.
        bool traced = false;
        for (const auto& e : log_.entries())
            if (e.level == LogLevel::Error && e.message.find(c.logged) != std::string::npos)
                traced = traced || (e.message.find("stack traceback:") != std::string::npos &&
                                    (!c.frame || e.message.find(c.frame) != std::string::npos));
        // Compared both ways: where hasStack is false, a traceback in the matching entry fails the
        // case too.
        EXPECT_EQ(traced, c.hasStack);
        // A count of 2 after two frames means the failing beat stopped neither the healthy one nor
        // the next frame.
        if (!c.losesLaterLines) {
            EXPECT_EQ(agent->InvokeGlobalFunction<int>("Beats"), 2);
        }
        // The app goes at once, before the next pass boots another, and agent must not be used
        // after this.
        DestroyImmediate(app_->sceneObject());
    }
}

// Needs no running app: the bindings are registered on a bare Lua state and the stubs are written
// from that, one file per class. Failed searches print the whole stub, so the actual signature can
// be read from the test output.
TEST(LuaBindingStubs, EveryReachableClassGetsAnnotatedSignatures) {
    lua::State state;
    Framework::RegisterAllBindings(state);
    TempDir dir;
    ASSERT_TRUE(lua::WriteStubs(state, dir.path()));
    const std::string app = ReadFile(dir / "App.lua");
    EXPECT_NE(app.find("---@class App : Behaviour"), std::string::npos) << app;
    EXPECT_NE(app.find("---@field Instance App|nil (static, read-only)"), std::string::npos) << app;
    EXPECT_NE(app.find("---@field appInfo AppInfo|nil\n"), std::string::npos) << app;
    // Instance methods are written with a colon, as here, and static ones with a dot, as
    // Util.MD5SumFile below.
    EXPECT_NE(app.find("---@param needCheckPreHotUpdate boolean\nfunction App:ReInitGame(needCheckPreHotUpdate) end"),
              std::string::npos)
        << app;
    const std::string util = ReadFile(dir / "Util.lua");
    EXPECT_NE(util.find("---@param filePath string\n---@return string\nfunction Util.MD5SumFile(filePath) end"),
              std::string::npos)
        << util;
    const std::string resources = ReadFile(dir / "ResourceManager.lua");
    EXPECT_NE(resources.find("---@return AssetWrapCreateRequest|nil\nfunction ResourceManager:LoadAssetByPathAsync("
                             "path, type) end"),
              std::string::npos)
        << resources;
    for (const char* name : {"AssetWrap", "BundleWrap", "ResCounter", "FrameworkConfig", "AppInfo", "SceneObject",
                             "Transform", "Time", "LuaAgent", "Core", "Prelude", "ObjectManager",
                             "TemplatePoolManager", "SceneLoadManager", "NetworkManager", "NetworkSocket",
                             "HttpRequestManager", "HttpRequest", "HotUpdateRunner"})
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string(name) + ".lua"))) << name;

    // Script events the native side raises, for script authors to implement.
    const std::pair<const char*, const char*> events[] = {
        {"NetworkSocket", "---@field OnConnected fun(self: NetworkSocket, code: integer, msg: string) "},
        {"NetworkSocket", "---@field OnReady fun(self: NetworkSocket) "},
        {"NetworkSocket", "---@field OnEOF fun(self: NetworkSocket, code: integer, msg: string) "},
        {"SceneLoadManager", "---@field OnProgress fun(self: SceneLoadManager, progress: number) "},
        {"SceneLoadManager", "---@field OnSceneLoaded fun(self: SceneLoadManager, param: string?) "},
        {"HotUpdateRunner", "---@field OnHotUpdateCompleted fun(self: HotUpdateRunner, succ: boolean, "
                            "status: HotUpdateRunner.Status) "},
        {"Prelude", "---@type fun(buildIndex: integer)|nil\nOnLevelWasLoaded = nil\n"},
        {"Prelude", "---@type fun(name: string, ...: any)|nil\nOnProtocolCall = nil\n"},
        {"AssetType", "---@field SceneObject string (constant)\n"},
    };
    // Each pair is a stub's file name and text it must contain. The class event patterns stop at
    // the space after the type, so whatever follows on that line may change freely.
    for (auto& [file, line] : events)
        EXPECT_NE(ReadFile(dir / (std::string(file) + ".lua")).find(line), std::string::npos) << file << ": " << line;

    // The type names scripts hand to the asset loaders.
    lua_State* L = state.L();
    // Concatenating a nil raises an error in Lua, so a missing constant cannot slip through.
    // AssetType.SceneObject is expected to hold the type name of ObjectTemplateAsset, not one of
    // SceneObject.
    state.DoString("names = AssetType.SceneObject .. '|' .. AssetType.TextAsset .. '|' .. Asset.kTypeName", "t.lua");
    lua_getglobal(L, "names");
    EXPECT_EQ(std::string(lua_tostring(L, -1)), std::string(velde::ObjectTemplateAsset::kTypeName) + "|" +
                                                    std::string(velde::TextAsset::kTypeName) + "|" +
                                                    std::string(velde::Asset::kTypeName));
    // Popped only after the text was copied into a std::string, as the pointer from lua_tostring
    // is good only while its value is on the stack.
    lua_pop(L, 1);
}

}  // namespace
}  // namespace velde::test
