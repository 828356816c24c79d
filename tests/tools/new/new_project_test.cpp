// `velde new` makes a project that `velde run --project` runs at once, and refuses what it
// cannot use without writing anything.

#include "engine/render/image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/velde_project.h"
#include "tools/new/new_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace velde::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The velde command is run as a user would run it and judged by its exit code, its output and the
// files it leaves; only the template test calls CreateProject directly. In the first test each
// step builds on the one before: the new project is run, its screenshot is read back, and a second
// run relies on the cache the first one filled. The refusal test checks the opposite, that a
// failed command leaves the folder as it was.
TEST(VeldeNew, ANewProjectRunsAtOnceAndShowsItsScene) {
    TempDir dir;
    const std::string project = dir.str() + "/space_game";
    const CommandOutcome made = Velde("new '" + project + "' --name 'Space Game'");
    ASSERT_EQ(made.code, 0) << made.output;
    for (const char* file : {"app_info.json", "version.json", "HotUpdateConfig.json", "settings.json",
                             "velde_pack.json", "Assets/Lua/Main.lua", "Assets/GameResources/Scenes/Main/Main.velde",
                             ".luarc.json", ".gitignore", "README.md", ".stubs/App.lua", ".stubs/Json.lua"})
        EXPECT_TRUE(fs::is_regular_file(fs::path(project) / file)) << file;
    EXPECT_THAT(ReadFile(fs::path(project) / "README.md"), HasSubstr("velde run --project . --watch"));

    const std::string shot = dir.str() + "/shot.png";
    // The shot is taken at frame 90 of 90, which at 60 frames a second is 1.5 seconds in, so the
    // scene has had time to load.
    const CommandOutcome run = Velde("run --project '" + project + "' --fps 60 --frames 90 --screen 320x180 "
                                     "--screenshot 90:'" + shot + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("[Game] Hello from Space Game 1.0.0"));
    EXPECT_THAT(run.output, HasSubstr("[Game] scene loaded: main"));
    // An exit code of 0 does not rule out logged problems, so the output is searched for them as
    // well.
    EXPECT_THAT(run.output, Not(HasSubstr("[Warning]")));
    EXPECT_THAT(run.output, Not(HasSubstr("[Error]")));
    // Packed into the cache beside the project, with the app's data there too.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "space_game.velde-cache/packaged/assets/cfg_bundle_ab.cfg"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "space_game.velde-cache/persistent/resources"));
    // The scene is on screen: the orange cube in the middle, the title bar at the top.
    Image image;
    std::string error;
    ASSERT_TRUE(ReadImageFile(shot, image, &error)) << error;
    // Pixel (160, 90) is the centre of the 320x180 picture. The loose limits leave room for
    // shading, while a white or grey pixel bright enough for the red limit fails the blue one.
    const Color32 cube = image.at(160, 90);
    EXPECT_GT(cube.r, 120) << int(cube.r) << "," << int(cube.g) << "," << int(cube.b);
    EXPECT_LT(cube.b, 90);
    int white = 0;
    // Row 0 is the bottom of the picture, so rows 160 to 179 are its top 20. With columns 100 to
    // 219 that makes 2400 pixels, of which more than 20 must be bright in both red and blue.
    for (int y = 160; y < 180; ++y)
        for (int x = 100; x < 220; ++x) white += image.at(x, y).r > 200 && image.at(x, y).b > 200;
    EXPECT_GT(white, 20) << "the title";

    // A second run finds nothing changed and builds nothing.
    const CommandOutcome again = Velde("run --project '" + project + "' --fps 0 --frames 2");
    ASSERT_EQ(again.code, 0) << again.output;
    EXPECT_THAT(again.output, HasSubstr("0 built again"));
}

TEST(VeldeNew, WhatCannotHoldAProjectIsRefusedAndNothingIsWritten) {
    TempDir dir;
    dir.Write("taken/keep.txt", "mine");
    struct Case {
        std::string args;
        const char* message;
    };
    // The first two targets already exist, one as a folder with content and one as a plain file,
    // and get the same message. The other two paths are free and fail on a name: the one given
    // with --name, then that of the folder itself.
    const Case cases[] = {
        {"new '" + dir.str() + "/taken'", "exists and is not an empty folder"},
        {"new '" + dir.str() + "/taken/keep.txt'", "exists and is not an empty folder"},
        {"new '" + dir.str() + "/fresh' --name 'Bad \"Name\"'", "cannot name the game"},
        {"new '" + dir.str() + "/bad name!'", "its name cannot be used"},
    };
    for (const Case& c : cases) {
        const CommandOutcome o = Velde(c.args);
        EXPECT_EQ(o.code, 1) << c.args;
        EXPECT_THAT(o.output, HasSubstr(c.message)) << c.args;
    }
    EXPECT_EQ(ReadFile(dir.path() / "taken/keep.txt"), "mine");
    // Only the folder "taken" may remain; a leftover "fresh" or "bad name!" would raise the count
    // of direct children to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(VeldeNew, TheTemplateNamesTheGameEverywhereItIsShown) {
    TempDir dir;
    ASSERT_TRUE(newproject::CreateProject(dir.path() / "g", "My Game"));
    // Walking the template's own list means a file added to it is checked here too; "{{" left in
    // the text is a placeholder that was not filled in.
    for (const auto& file : newproject::TemplateFiles()) {
        const std::string text = ReadFile(dir.path() / "g" / file.path);
        EXPECT_THAT(text, Not(HasSubstr("{{"))) << file.path;
    }
    // The name takes two forms: "My Game" becomes my_game inside a path, and stays as typed where
    // the player reads it.
    EXPECT_THAT(ReadFile(dir.path() / "g/version.json"), HasSubstr("/my_game/"));
    EXPECT_THAT(ReadFile(dir.path() / "g/Assets/GameResources/Scenes/Main/Main.velde"), HasSubstr("\"My Game\""));
}

}  // namespace
}  // namespace velde::test
