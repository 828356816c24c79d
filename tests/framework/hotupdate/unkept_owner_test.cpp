// Script events reach the scripts although they keep no reference to the object that raises
// them: the runner a script started and dropped, the scene manager it asked for a change. Every
// frame and every callback runs a full garbage collection, so a proxy the scripts do not hold
// is gone whenever an event is raised.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "framework/app/app.h"
#include "framework/app/framework_boot.h"
#include "framework/app/lua_agent.h"
#include "tests/framework/app/lua_agent_fixture.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

// The runner is started and dropped at once.
constexpr const char* kMain = R"lua(
Starts, Progress, Completions, LastProgress = 0, 0, "", 0
function HotUpdateRunner:OnHotUpdateStart()
    Starts = Starts + 1
    collectgarbage("collect")
end
function HotUpdateRunner:OnHotUpdateProgress(progress)
    Progress = Progress + 1
    LastProgress = progress
    collectgarbage("collect")
end
function HotUpdateRunner:OnHotUpdateCompleted(succ, status)
    Completions = Completions .. tostring(succ) .. ":" .. tostring(status) .. ";"
    collectgarbage("collect")
end
function Main()
    HotUpdateRunner.Run()
    collectgarbage("collect")
    UpdateBeat:Add(function() collectgarbage("collect") end)
end
function Report() return Starts .. "|" .. Progress .. "|" .. LastProgress .. "|" .. Completions end
)lua";

TEST(UnkeptOwnerTest, ADroppedRunnerDeliversEveryEventAtAnyFrameRate) {
    UpdateServer server;
    ASSERT_TRUE(PackScriptedPair(server, kMain, [&](const std::string& project, bool isNew) {
        server.WriteProjectFile(project, "Assets/Data/extra.txt", isNew ? std::string(300'000, 'n') : "old");
    }));
    ASSERT_TRUE(server.Publish("2"));

    // Game time standing still between frames (frames back to back), and 1 ms frames.
    for (double step : {0.0, 0.001}) {
        SCOPED_TRACE(step);
        ClientEnvironment client;
        client.UsePackagedTree(server.packed("old"));
        client.WriteConfig(server.ConfigJson());
        velde::LogCapture log;
        ASSERT_NE(BootFramework(), nullptr);
        bool done = false;
        for (int frame = 0; frame < 20000 && !done; ++frame) {
            client.clock().Advance(step);
            client.engine().RunFrame();
            done = ScriptReport().find(';') != std::string::npos;
        }
        // One start, progress up to the whole run, one completion that succeeded (0: SUCCEED).
        ASSERT_TRUE(done) << ScriptReport();
        for (int i = 0; i < 5; ++i) client.engine().RunFrame();
        const std::string report = ScriptReport();
        EXPECT_EQ(report.substr(0, 2), "1|") << report;
        EXPECT_TRUE(report.ends_with("|1|true:0;")) << report;
        EXPECT_EQ(log.Count("[HotUpdate] a script handler failed"), 0u);
        client.engine().Shutdown();
    }
}

class UnkeptSceneManagerTest : public velde::test::LuaAgentTest {};

TEST_F(UnkeptSceneManagerTest, SceneManagerEventsReachScriptsThatDroppedIt) {
    Script("Main.lua", R"lua(
Progress = {}
function SceneLoadManager:OnProgress(p)
    Progress[#Progress + 1] = string.format("%.2f", p)
    collectgarbage("collect")
end
function Main()
    UpdateBeat:Add(function() collectgarbage("collect") end)
end
function Change()
    -- The manager is fetched for the call only.
    App.Instance.sceneLoadManager:LoadSceneAsync("Assets/GameResources/Scenes/Nowhere.velde", "p")
    collectgarbage("collect")
end
function Last() return Progress[#Progress] or "none" end
)lua");
    LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    Frames(1);
    agent->CallGlobalFunction("Change");
    // A target nobody knows still reports its progress up to 0.98.
    for (int i = 0; i < 200 && agent->InvokeGlobalFunction<std::string>("Last") != "0.98"; ++i) Frames(1);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Last"), "0.98");
}

}  // namespace
}  // namespace Framework::HotUpdate::test
