// Golden images: the picture scene packed by `velde pack` and drawn by `velde run --screenshot`,
// compared per channel with the committed PNG. On a mismatch the picture and a difference
// image (the per-channel differences, magnified) are kept in the build tree for a person to
// look at. To accept a new picture on purpose: VELDE_UPDATE_GOLDEN=1 writes it over the
// committed one.

#include "engine/content/bundle.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/register.h"
#include "engine/render/texture.h"
#include "tests/engine/render/golden_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/velde_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velde::test {
namespace {

using ::testing::HasSubstr;

// Runs `velde` commands against a packed copy of the picture project and checks their exit codes,
// output text and the files they leave. The fixture packs the project into a temporary directory
// before each test; tests then play the packed app through Run, or open the packed bundles
// directly. Screenshots land in that same directory, where they are read back for the comparisons.
// Path builds the file names, so the options passed to a run and the later checks name the same
// files.
const std::string kProject = std::string(VELDE_SOURCE_DIR) + "/tests/engine/render/golden/project";
const std::string kGolden = std::string(VELDE_SOURCE_DIR) + "/tests/engine/render/golden/scene.png";
const std::string kKept = std::string(VELDE_BINARY_DIR) + "/golden";
// Per channel, out of 255.
constexpr int kTolerance = 2;

using Outcome = CommandOutcome;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, not an error, so callers must check for that.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture for each test, so each one packs again into its own directory
// and sees no files from another.
class GoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Outcome pack = Velde("pack '" + kProject + "' '" + dir_.str() + "/packaged'");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // failed pack.
        ASSERT_EQ(pack.code, 0) << pack.output;
        dir_.Write("persistent/.keep", "");
    }
    // Runs the app, with the given extra options, until frame `frames`.
    Outcome Run(const std::string& options, int frames = 90) {
        // The screen size fixes the size of the screenshots, which the first test asserts. At 60
        // frames per second the default 90 frames span 1.5 seconds.
        return Velde("run --packaged '" + dir_.str() + "/packaged' --persistent '" + dir_.str() +
                     "/persistent' --screen 360x640 --fps 60 --frames " + std::to_string(frames) + " " + options);
    }
    std::string Path(const std::string& name) const { return dir_.str() + "/" + name; }

    TempDir dir_;
};

TEST_F(GoldenTest, TheSceneLooksAsCommittedAndTheSameRunGivesTheSameBytes) {
    // One run takes both pictures: frame 90, the last one, and frame 45, halfway through.
    const Outcome first = Run("--screenshot 90:'" + Path("a.png") + "' --screenshot 45:'" + Path("early.png") + "'");
    ASSERT_EQ(first.code, 0) << first.output;
    EXPECT_THAT(first.output, HasSubstr("Screenshot of frame 90 written to " + Path("a.png")));
    EXPECT_THAT(first.output, Not(HasSubstr("[Warning]")));
    const Outcome second = Run("--screenshot 90:'" + Path("b.png") + "'");
    ASSERT_EQ(second.code, 0) << second.output;
    const std::string a = ReadBytes(Path("a.png")), b = ReadBytes(Path("b.png"));
    // Two unreadable files would both be empty and compare equal, so emptiness is ruled out first.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << "two runs of the same scene gave different pictures";

    Image shot;
    std::string error;
    ASSERT_TRUE(DecodeImage(a, shot, &error)) << error;
    // In update mode CompareWithGolden writes the picture without comparing it, so these fatal
    // size checks keep a picture of the wrong size from becoming the golden one.
    ASSERT_EQ(shot.width(), 360);
    ASSERT_EQ(shot.height(), 640);
    // True comes back only in update mode, and the skip then leaves the test at once. A mismatch
    // records a failure but returns false, so the check below still runs.
    if (CompareWithGolden(shot, kGolden, kKept, "scene", kTolerance, true)) GTEST_SKIP() << "wrote " << kGolden;
    // The earlier picture is another moment of the same scene: the particles moved.
    Image early;
    ASSERT_TRUE(ReadImageFile(Path("early.png"), early, &error)) << error;
    EXPECT_FALSE(early == shot);
}

TEST_F(GoldenTest, PicturesMaterialsAndMeshesPackAsTheirTypesAndLoadBack) {
    RegisterRenderTypes();
    const Outcome inspect = Velde("inspect '" + Path("packaged/assets/gamesource/gameresources_meshes_golden_ab") + "'");
    EXPECT_THAT(inspect.output, HasSubstr("Velde.Mesh"));
    // The bundle's file name follows the asset directory in lower case:
    // Assets/GameResources/Meshes/Golden is in gameresources_meshes_golden_ab.
    auto bundle = [&](const std::string& name) {
        return Bundle::LoadFromFile(Path("packaged/assets/gamesource/gameresources_" + name + "_golden_ab"));
    };
    auto meshes = bundle("meshes"), materials = bundle("materials"), textures = bundle("textures");
    ASSERT_TRUE(meshes && materials && textures);
    Mesh* wedge = meshes->LoadAsset<Mesh>("Assets/GameResources/Meshes/Golden/Wedge.obj");
    ASSERT_NE(wedge, nullptr);
    // The list holds three indices per triangle: (2 + 3 * 2) * 3 = 24.
    EXPECT_EQ(wedge->triangles().size(), 24u);  // 2 triangles and 3 quads
    Texture2D* checker = textures->LoadAsset<Texture2D>("Assets/GameResources/Textures/Golden/Checker.png");
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->width(), 8);
    // The same path also loads as a sprite; the type argument picks which object is returned.
    EXPECT_NE(textures->LoadAsset<Sprite>("Assets/GameResources/Textures/Golden/Checker.png"), nullptr);
    Material* mat = materials->LoadAsset<Material>("Assets/GameResources/Materials/Golden/Checker.mat");
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->shader()->name(), "Unlit/Texture");
    EXPECT_EQ(mat->textureReferences(), std::vector<std::string>{"Assets/GameResources/Textures/Golden/Checker.png"});
}

TEST_F(GoldenTest, ScreenshotsThatCannotBeTakenFailTheRun) {
    struct Case {
        std::string options;
        int frames;
        std::string message;
        int code;
    };
    // The first two options are well formed but cannot be met: a frame past the end and a
    // directory that does not exist. The last two fail as options: a word is no frame number, and
    // neither is 0.
    const Case cases[] = {
        {"--screenshot 9:'" + Path("late.png") + "'", 5, "frame 9 is after the last frame (5)", 1},
        {"--screenshot 2:'" + Path("missing/x.png") + "'", 5, "the directory '" + Path("missing") + "' does not exist", 1},
        {"--screenshot two:'" + Path("x.png") + "'", 5, "--screenshot wants FRAME:FILE", 1},
        {"--screenshot 0:'" + Path("x.png") + "'", 5, "--screenshot wants FRAME:FILE", 1},
    };
    for (const Case& c : cases) {
        const Outcome out = Run(c.options, c.frames);
        EXPECT_EQ(out.code, c.code) << c.options << "\n" << out.output;
        EXPECT_THAT(out.output, HasSubstr(c.message)) << c.options;
        // The cases share one directory, and x.png directly in it is the target of the last two.
        EXPECT_FALSE(std::filesystem::exists(Path("x.png")));
    }
}

TEST_F(GoldenTest, AWindowRunsHeadlessAndShowsTheFrames) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL's dummy video driver needs no display. The variable is set only around this run and is
    // removed before the checks.
    const Outcome out = Run("--window --screenshot 3:'" + Path("w.png") + "'", 5);
    ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(out.code, 0) << out.output;
    EXPECT_THAT(out.output, HasSubstr("Window of 360x640 showing a 360x640 screen"));
    EXPECT_TRUE(std::filesystem::exists(Path("w.png")));
}

}  // namespace
}  // namespace velde::test
