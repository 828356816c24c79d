// `velde run --input`: a packed game whose scene data holds a camera, a piece on the ground
// and the picker; a touch timeline from a file; the scripts print the picker's events.
#include "engine/render/image.h"
#include "tests/support/velde_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <string>

namespace velde::test {
namespace {

using Outcome = CommandOutcome;

// The screen is 200 x 100; the camera looks straight down and sees 20 x 10 m, so the screen
// point (sx, sy) lies over ((sx - 100) / 10, 0, (sy - 50) / 10).
constexpr const char* kBoard = R"({
    "name": "Board",
    "children": [
        {"name": "Camera", "tag": "MainCamera", "position": [0, 20, 0], "rotation": [90, 0, 0],
         "components": [{"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 5}}]},
        {"name": "Ground", "layer": 9, "position": [0, 0, 10],
         "components": [{"type": "BoxCollider", "fields": {"size": [40, 1, 40]}}]},
        {"name": "Piece", "position": [2, 0.5, 3],
         "children": [{"name": "Body", "layer": 8, "position": [0, 0.5, 0],
                       "components": [{"type": "BoxCollider"}]}]},
        {"name": "Picker", "components": [{"type": "TouchPhysicsController"}]}
    ]})";

constexpr const char* kMain = R"lua(
local function n(x) local s = string.format("%.3f", x) return s == "-0.000" and "0.000" or s end
local function v(p) return "(" .. n(p.x) .. "," .. n(p.y) .. "," .. n(p.z) .. ")" end
local function say(text) print("[Touch] " .. Time.frameCount .. " " .. text) end
function Main()
    App.Instance.objectManager:CreateObjectByPath("Assets/GameResources/Prefabs/Board.prefab", false)
    for _, name in ipairs({"OnTouchClick", "OnHitSelect", "OnHitTouch", "OnHitExcute", "OnHitOther"}) do
        TouchPhysicsController[name] = function(self, p) say(name .. v(p)) end
    end
    function TouchPhysicsController:OnHitUI() say("OnHitUI") end
    function TouchPhysicsController:OnReleaseClick() say("OnReleaseClick") end
end
)lua";

constexpr const char* kSettings =
    R"({"screen": {"width": 200, "height": 100}, "layers": {"8": "SceneObject", "9": "Ground"}})";

void WriteBoard(const VeldeProject& project) {
    project.Write("Assets/GameResources/Prefabs/Board.prefab", kBoard);
    project.Write("Assets/Lua/Main.lua", kMain);
}

TEST(VeldeRunTouch, ATimelineGivesTheEventLogWithItsPositions) {
    const VeldeProject project(kSettings);
    WriteBoard(project);
    // Frames from 100, well after the boot built the board; at --fps 50 every frame is one
    // physics step.
    project.dir().Write("input.json", R"([{"frame": 100, "touches": [[120, 80]]},
                                          {"frame": 102, "touches": [[140, 60]]},
                                          {"frame": 104, "touches": []}])");
    const Outcome pack = project.Pack();
    ASSERT_EQ(pack.code, 0) << pack.output;
    const Outcome run = project.Run("--fps 50 --frames 110 --input '" + project.Path("input.json") + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(TaggedLines(run.output, "[Touch] "),
                ::testing::ElementsAre("100 OnTouchClick(2.000,0.500,3.000)", "100 OnHitSelect(2.000,0.500,3.000)",
                                       "100 OnHitTouch(2.000,1.000,3.000)", "101 OnHitTouch(2.000,1.000,3.000)",
                                       "102 OnHitTouch(4.000,0.000,1.000)", "103 OnHitTouch(4.000,0.000,1.000)",
                                       "104 OnHitExcute(4.000,0.000,1.000)", "104 OnReleaseClick"))
        << run.output;
    EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("[Error]")));
}

// --debug-draw physics outlines the colliders over the screenshot; without it nothing of the
// sort is drawn (the boxes have no renderers, so the picture is otherwise empty).
TEST(VeldeRunTouch, DebugDrawOutlinesTheColliders) {
    const VeldeProject project(kSettings);
    WriteBoard(project);
    const Outcome pack = project.Pack();
    ASSERT_EQ(pack.code, 0) << pack.output;
    auto outlined = [&](const std::string& extra, const std::string& shot) {
        const Outcome run =
            project.Run("--fps 50 --frames 30 --screenshot 30:'" + project.Path(shot) + "' " + extra);
        EXPECT_EQ(run.code, 0) << run.output;
        Image image;
        std::string error;
        EXPECT_TRUE(ReadImageFile(project.Path(shot), image, &error)) << error;
        int green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const Color32 c = image.at(x, y);
                green += c.g == 255 && c.r == 64 && c.b == 96;
            }
        return std::pair{green, image};
    };
    // Plain variables, not structured bindings: lambdas below capture them.
    const int plain = outlined("", "plain.png").first;
    const auto drawnRun = outlined("--debug-draw physics", "drawn.png");
    const int drawn = drawnRun.first;
    const Image& drawnImage = drawnRun.second;
    EXPECT_EQ(plain, 0);
    EXPECT_GE(drawn, 36);  // the piece's square; the ground's edges lie off the screen
    // The piece's top face, 1 x 1 m around (2, 1.5, 3), is 10 pixels wide around screen (120, 80).
    auto outline = [&](int x, int y) { return drawnImage.at(x, y) == Color32{64, 255, 96, 255}; };
    EXPECT_TRUE(outline(115, 80) || outline(114, 80) || outline(116, 80));
    EXPECT_TRUE(outline(125, 80) || outline(124, 80) || outline(126, 80));
    EXPECT_FALSE(outline(120, 80));
    const Outcome bad = Velde("run --packaged '" + project.Path("packaged") + "' --persistent '" +
                              project.Path("persistent") + "' --frames 1 --debug-draw sound");
    EXPECT_NE(bad.code, 0);
}

}  // namespace
}  // namespace velde::test
