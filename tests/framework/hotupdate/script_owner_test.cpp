// The game's own scripts own a run: the packaged Main.lua starts an update through the runner,
// re-initialises the game when it succeeds, and the next start runs the downloaded scripts.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "framework/app/app.h"
#include "framework/app/framework_boot.h"
#include "framework/app/lua_agent.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

// Main.lua of both versions: the label comes from a module, so a changed module must be loaded
// from the new bundles, not only a changed entry script.
constexpr const char* kMain = R"lua(
ContentLabel = require("Game.Label")
Completions = Completions or ""
function HotUpdateRunner:OnHotUpdateCompleted(succ, status)
    Completions = Completions .. tostring(status) .. ";"
    if status == HotUpdateRunner.Status.SUCCEED then Util.AppReInitGame(false) end
end
function Main()
    Starts = (Starts or 0) + 1
    Runner = HotUpdateRunner.Run()
end
function Report() return ContentLabel .. "|" .. Completions end
)lua";

TEST(ScriptOwnerTest, ScriptsStartAnUpdateReInitialiseAndRunTheNewScripts) {
    UpdateServer server;
    ASSERT_TRUE(PackScriptedPair(server, kMain, [&](const std::string& project, bool isNew) {
        server.WriteProjectFile(project, "Assets/Lua/Game/Label.lua", isNew ? "return 'v2'" : "return 'v1'");
    }));
    ASSERT_TRUE(server.Publish("2"));

    ClientEnvironment client;
    client.UsePackagedTree(server.packed("old"));
    client.WriteConfig(server.ConfigJson());
    velde::LogCapture log;
    ASSERT_NE(BootFramework(), nullptr);
    ASSERT_TRUE(client.RunUntil([] { return ScriptReport().starts_with("v1|"); }, 10)) << ScriptReport();
    // The new App's scripts are the downloaded ones; their own run finds the same version.
    ASSERT_TRUE(client.RunUntil([] { return ScriptReport() == "v2|5;"; }, 30)) << ScriptReport() << "\n" << [&] {
        std::string lines;
        for (const auto& entry : log.entries()) lines += entry.message + "\n";
        return lines;
    }();
    EXPECT_EQ(log.Count("[HotUpdate] StartUpdate"), 2u);
    EXPECT_EQ(log.Count("[HotUpdate] OnUpdateComplete code = SUCCESS"), 1u);
    EXPECT_EQ(log.Count("[HotUpdate] a script handler failed"), 0u);
}

}  // namespace
}  // namespace Framework::HotUpdate::test
