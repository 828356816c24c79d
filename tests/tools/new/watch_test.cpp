// `velde run --project --watch`: a changed script is packed and running within a few frames,
// in the same process, and a script that does not compile is reported while the game goes on.

#include "tests/support/background_process.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace velde::test {
namespace {

using ::testing::HasSubstr;

int FrameAfter(const std::string& output, const std::string& pattern, size_t from) {
    std::smatch m;
    const std::string tail = output.substr(from);
    if (!std::regex_search(tail, m, std::regex(pattern))) return -1;
    return std::stoi(m[1]);
}

TEST(VeldeWatch, AChangedScriptRunsWithinFramesAndABrokenOneLeavesTheGameRunning) {
    TempDir dir;
    const std::string project = dir.str() + "/watched";
    ASSERT_EQ(RunCommand(VELDE_EXECUTABLE, "new '" + project + "'").code, 0);
    const std::string greeting = "Assets/Lua/Game/Greeting.lua";
    auto version = [](const std::string& word) {
        return "local G = {}\nfunction G.Text() return '[Test] " + word +
               " at frame ' .. Time.frameCount end\nfunction G.Start() end\nreturn G\n";
    };
    dir.Write("watched/" + greeting, version("first"));
    BackgroundProcess game(VELDE_EXECUTABLE, {"run", "--project", project, "--watch", "--fps", "60", "--frames", "6000"});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.WaitFor("[Game] scene loaded")) << game.output();

    // The new script runs a few frames after the watch re-initialised the game.
    size_t mark = game.output().size();
    dir.Write("watched/" + greeting, version("second"));
    ASSERT_TRUE(game.WaitFor("[Test] second at frame", mark)) << game.output().substr(mark);
    const int reinit = FrameAfter(game.output(), R"(Changed lua_game_ab at frame (\d+);)", mark);
    const int running = FrameAfter(game.output(), R"(\[Test\] second at frame (\d+))", mark);
    ASSERT_GT(reinit, 0) << game.output().substr(mark);
    EXPECT_GT(running, reinit);
    EXPECT_LE(running - reinit, 20) << "two waits of 0.066 s at 60 frames a second, and the start";
    EXPECT_THAT(game.output().substr(mark), HasSubstr("1 built again"));

    // A script that does not compile is named with its line; nothing restarts.
    mark = game.output().size();
    dir.Write("watched/" + greeting, "local G = {}\nfunction G.Text( return 'x' end\nreturn G\n");
    ASSERT_TRUE(game.WaitFor("the game goes on with what it had", mark)) << game.output().substr(mark);
    EXPECT_THAT(game.output().substr(mark),
                HasSubstr("Lua source does not compile: Assets/Lua/Game/Greeting.lua:2:"));
    EXPECT_THAT(game.output().substr(mark), ::testing::Not(HasSubstr("re-initialising")));

    // A script that raises in Main is reported with its source line, and the watch waits for the fix.
    mark = game.output().size();
    dir.Write("watched/" + greeting, version("fixed"));
    dir.Write("watched/Assets/Lua/Main.lua", "function Main()\n  error('broken on purpose')\nend\n");
    ASSERT_TRUE(game.WaitFor("the watch starts it again", mark)) << game.output().substr(mark);
    EXPECT_THAT(game.output().substr(mark), HasSubstr("Assets/Lua/Main.lua:2: broken on purpose"));

    mark = game.output().size();
    dir.Write("watched/Assets/Lua/Main.lua",
              "local G = require('Game.Greeting')\nfunction Main() print(G.Text()) end\n");
    ASSERT_TRUE(game.WaitFor("[Test] fixed at frame", mark)) << game.output().substr(mark);
    EXPECT_EQ(game.Stop(), 0) << game.output();
}

}  // namespace
}  // namespace velde::test
