// The velde executable's command line: help, and refusals of a wrong set-up.

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using ::testing::HasSubstr;

using Outcome = velde::test::CommandOutcome;

// Runs velde with the arguments, in the working directory `cwd` when one is given.
Outcome RunVelde(const std::string& args, const std::string& cwd = {}) {
    return velde::test::RunCommand(VELDE_EXECUTABLE, args, 60, cwd);
}

TEST(VeldeCommandTest, RunHelpListsEveryHostOption) {
    Outcome help = RunVelde("run --help");
    EXPECT_EQ(help.code, 0);
    for (const char* option :
         {"--packaged", "--persistent", "--settings", "--frames", "--fps", "--screen", "--device-model"})
        EXPECT_THAT(help.output, HasSubstr(option));
    Outcome top = RunVelde("--help");
    EXPECT_EQ(top.code, 0);
    EXPECT_THAT(top.output, HasSubstr("run"));
    // No subcommand: the usage with the subcommand list, and the usage-error code.
    Outcome none = RunVelde("");
    EXPECT_EQ(none.code, 2);
    EXPECT_THAT(none.output, HasSubstr("Usage:"));
    EXPECT_THAT(none.output, HasSubstr("Subcommands:"));
    for (const char* command : {"run", "pack", "version"}) EXPECT_THAT(none.output, HasSubstr(command));
}

TEST(VeldeCommandTest, AWrongSetUpExitsNonZeroWithAMessage) {
    velde::test::TempDir dir;
    dir.Write("bad.json", "{");
    dir.Write("packaged/.keep", "");
    dir.Write("persistent/.keep", "");
    const std::string d = dir.str();
    const std::string dirs = "--packaged '" + d + "/packaged' --persistent '" + d + "/persistent' ";
    struct Case {
        std::string args;
        std::string message;
    };
    const Case cases[] = {
        // Both directories are required; nothing is created in the working directory.
        {"run --frames 1", "--packaged is required"},
        {"run --packaged '" + d + "/packaged' --frames 1", "--persistent is required"},
        {"run --packaged '' --persistent '" + d + "/persistent' --frames 1",
         "--packaged and --persistent each need a directory"},
        {"run --packaged '" + d + "/missing' --persistent '" + d + "/persistent' --frames 1",
         "The packaged assets directory '" + d + "/missing' does not exist"},
        {"run --packaged '" + d + "/packaged' --persistent '" + d + "/missing' --frames 1",
         "The persistent data directory '" + d + "/missing' does not exist"},
        {"run --packaged '" + d + "/packaged' --persistent '" + d + "/bad.json' --frames 1",
         "The persistent data directory '" + d + "/bad.json' is not a directory"},
        {"run " + dirs + "--settings '" + d + "/bad.json' --frames 1",
         "The settings file '" + d + "/bad.json' cannot be used"},
        {"run " + dirs + "--screen 1080 --frames 1",
         "--screen wants WIDTHxHEIGHT (like 1080x1920), not '1080'"},
        {"run " + dirs + "--frames many", "--frames"},
        {"run " + dirs + "--no-such-option", "--no-such-option"},
    };
    for (const Case& c : cases) {
        Outcome o = RunVelde(c.args, d);
        EXPECT_NE(o.code, 0) << c.args;
        EXPECT_THAT(o.output, HasSubstr(c.message)) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "resources")) << "a refused run writes nothing";
}

TEST(VeldeCommandTest, AnAppRunFromRelativeDirectoriesSeesAbsolutePathsVersionAndDevice) {
    velde::test::TempDir dir;
    dir.Write("project/app_info.json", R"({"app_version": "3.1"})");
    dir.Write("project/Assets/Lua/Main.lua", R"lua(
function Main()
    print("paths " .. Application.streamingAssetsPath .. " " .. Application.persistentDataPath)
    print(string.format("app %s screen %dx%d safe %g model %s touches %d", Application.version, Screen.width,
                        Screen.height, Screen.safeArea.height, SystemInfo.deviceModel, Input.touchCount))
    Util.ApplicationQuit()
end
)lua");
    dir.Write("settings.json", R"({"application": {"version": "3.1.7"}})");
    dir.Write("data/.keep", "");
    const std::string d = dir.str();
    ASSERT_EQ(RunVelde("pack project out/packaged", d).code, 0);
    Outcome run = RunVelde("run --packaged out/packaged/ --persistent ./data --settings settings.json "
                           "--screen 720x1280 --device-model 'CLI Phone' --fps 0 --frames 600",
                           d);
    EXPECT_EQ(run.code, 0) << run.output;
    const std::string here = std::filesystem::canonical(dir.path()).string();
    EXPECT_THAT(run.output, HasSubstr("paths " + here + "/out/packaged " + here + "/data\n"));
    EXPECT_THAT(run.output, HasSubstr("app 3.1.7 screen 720x1280 safe 1280 model CLI Phone touches 0"));
}

// A start that cannot go on ends the run with exit 1 after the framework's own log line: at
// once when the run is open-ended (it used to run on with no script, forever), after the
// frames when a count was given (it used to exit 0). The command is bounded by `timeout`, so
// a hang shows as exit 124 instead of a stuck test.
TEST(VeldeCommandTest, ABrokenStartEndsTheRunWithExitOne) {
    struct Case {
        const char* what;
        const char* mainLua;  // null: no Main.lua in the project
        const char* logLine;  // the framework's line, kept
    };
    const Case cases[] = {
        {"no Main.lua", nullptr, "Main.lua: cannot open script 'Main.lua'"},
        {"no Main function", "local x = 1\n", "Lua function 'Main' does not exist"},
        {"Main raises", "function Main() error('the rules are broken') end\n", "the rules are broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velde::test::TempDir dir;
        dir.Write("project/app_info.json", R"({"app_version": "1.0"})");
        dir.Write("project/Assets/Lua/Other.lua", "return {}\n");
        if (c.mainLua) dir.Write("project/Assets/Lua/Main.lua", c.mainLua);
        dir.Write("data/.keep", "");
        const std::string d = dir.str();
        ASSERT_EQ(RunVelde("pack project out", d).code, 0);
        // The counted run is paced (a second of frames), so the start's file reads finish
        // within it however fast the frames would otherwise go.
        for (const char* frames : {"--fps 0 --frames 0", "--fps 30 --frames 30"}) {
            Outcome run = RunVelde(std::string("run --packaged out --persistent data ") + frames, d);
            // timeout(1) exits 124 when it had to stop the run.
            EXPECT_EQ(run.code, 1) << frames << "\n" << run.output;
            EXPECT_THAT(run.output, HasSubstr(c.logLine)) << frames;
            EXPECT_THAT(run.output, HasSubstr("[Error] The app failed to start: ")) << frames;
        }
    }
}

TEST(VeldeCommandTest, APackagedTreeWithoutAUsableConfigurationBundleIsRefused) {
    velde::test::TempDir dir;
    dir.Write("project/app_info.json", R"({"app_version": "1.0"})");
    dir.Write("project/Assets/Lua/Main.lua", "function Main() Util.ApplicationQuit() end\n");
    dir.Write("data/.keep", "");
    const std::string d = dir.str();
    ASSERT_EQ(RunVelde("pack project out", d).code, 0);
    ASSERT_EQ(RunVelde("run --packaged out --persistent data --fps 0 --frames 0", d).code, 0) << "the good tree runs";

    // Missing: the pre-flight check refuses the tree before anything runs or is written.
    const std::string bundle = (dir / "out/assets/cfg_bundle_ab.cfg").string();
    std::filesystem::rename(bundle, bundle + ".away");
    Outcome missing = RunVelde("run --packaged out --persistent data --fps 0 --frames 0", d);
    EXPECT_EQ(missing.code, 1) << missing.output;
    EXPECT_THAT(missing.output,
                HasSubstr("The packaged assets directory '" + std::filesystem::canonical(dir / "out").string() +
                          "' has no assets/cfg_bundle_ab.cfg"));
    EXPECT_THAT(missing.output, ::testing::Not(HasSubstr("MainEntry cs awake!")));

    // Present but unreadable: the resource manager's line, then a failed start.
    dir.Write("out/assets/cfg_bundle_ab.cfg", "not a bundle");
    Outcome damaged = RunVelde("run --packaged out --persistent data --fps 0 --frames 0", d);
    EXPECT_EQ(damaged.code, 1) << damaged.output;
    EXPECT_THAT(damaged.output, HasSubstr("LoadConfigOfAssetBundles Failed. BundlePath:assets/cfg_bundle_ab.cfg"));
    EXPECT_THAT(damaged.output, HasSubstr("[Error] The app failed to start: the bundle configuration"));
}

}  // namespace
