// `velde run` on a packed game whose scene data holds a ground, a wall, a builder and a walker:
// the scripts build the mesh, send the walker round the wall and print the events; with
// --debug-draw navmesh the screenshot shows the mesh.
#include "engine/render/image.h"
#include "tests/support/velde_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace velde::test {
namespace {

using Outcome = CommandOutcome;

// The screen is 200 x 100; the camera looks straight down and sees 24 x 12 m.
constexpr const char* kYard = R"({
    "name": "Yard",
    "children": [
        {"name": "Camera", "tag": "MainCamera", "position": [0, 20, 0], "rotation": [90, 0, 0],
         "components": [{"type": "Camera", "fields": {"orthographic": true, "orthographicSize": 6,
                                                      "clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
        {"name": "Ground", "children": [
            {"name": "Floor", "position": [0, -0.1, 0], "scale": [20, 0.2, 10],
             "components": [{"type": "MeshFilter", "fields": {"mesh": "builtin:Cube"}}]},
            {"name": "Wall", "position": [0, 1, -1], "scale": [1, 2, 6],
             "components": [{"type": "MeshFilter", "fields": {"mesh": "builtin:Cube"}}]}]},
        {"name": "Builder", "position": [0, 0, 0],
         "components": [{"type": "NavMeshRuntimeBuild", "fields": {"_trackedSize": [24, 6, 14]}}]},
        {"name": "Walker", "position": [-5, 0, -2],
         "components": [{"type": "NavMeshAgent", "fields": {"speed": 5}},
                        {"type": "NavMeshAgentController", "fields": {"_avoidancePriority": 40}}]}
    ]})";

constexpr const char* kMain = R"lua(
local function say(text) print("[Nav] " .. Time.frameCount .. " " .. text) end
local function find(go, method)
    for i = 0, go.componentCount - 1 do
        local c = go:GetComponentAt(i)
        if c[method] then return c end
    end
end
function Main()
    App.Instance.objectManager:CreateObjectByPath("Assets/GameResources/Prefabs/Yard.prefab", false)
    local builder = find(SceneObject.Find("Builder"), "UpdateNavMeshData")
    local walker = find(SceneObject.Find("Walker"), "SetAvoidance")
    builder:AddRuntimeMeshFilterBySceneObject(SceneObject.Find("Ground"))
    builder:UpdateNavMeshData()
    function NavMeshRuntimeBuild:OnUpdateNavMeshDataFinish()
        local corners = NavMeshUtil.GetNavMeshPathCorners(Vector3.New(-5, 0, -2), Vector3.New(5, 0, -2))
        say("built " .. #corners .. " " .. tostring(NavMeshUtil.IsNavMeshPathComplete(Vector3.New(-5, 0, -2), Vector3.New(5, 0, -2))))
        walker:SetDestination(5, 0, -2)
    end
    function NavMeshAgentController:OnNavMeshAgentReach()
        local p = self.transform.position
        say(string.format("reached %.2f %.2f %.2f", p.x, p.y, p.z))
    end
end
)lua";

class VeldeRunNav : public ::testing::Test {
protected:
    void SetUp() override {
        project_.Write("Assets/GameResources/Prefabs/Yard.prefab", kYard);
        project_.Write("Assets/Lua/Main.lua", kMain);
        const Outcome pack = project_.Pack();
        ASSERT_EQ(pack.code, 0) << pack.output;
    }
    Outcome Run(const std::string& extra) { return project_.Run("--fps 50 " + extra); }
    VeldeProject project_{R"({"screen": {"width": 200, "height": 100}})"};
};

TEST_F(VeldeRunNav, TheScriptsBuildTheMeshAndTheWalkerArrivesRoundTheWall) {
    const Outcome run = Run("--frames 400");
    ASSERT_EQ(run.code, 0) << run.output;
    const auto lines = TaggedLines(run.output, "[Nav] ");
    ASSERT_EQ(lines.size(), 2u) << run.output;
    EXPECT_THAT(lines[0], ::testing::EndsWith(" built 6 true"));  // start, the wall's two cut corners twice, end
    EXPECT_THAT(lines[1], ::testing::EndsWith(" reached 5.00 0.08 -2.00"));
    EXPECT_THAT(run.output, ::testing::Not(::testing::HasSubstr("[Error]")));
}

// Mesh colours over the black background only when asked for; an unknown overlay is refused.
TEST_F(VeldeRunNav, DebugDrawNavmeshShowsTheMeshOnTheScreenshot) {
    auto coloured = [&](const std::string& extra, const std::string& shot) {
        const Outcome run = Run("--frames 30 --screenshot 30:'" + project_.Path(shot) + "' " + extra);
        EXPECT_EQ(run.code, 0) << run.output;
        Image image;
        std::string error;
        EXPECT_TRUE(ReadImageFile(project_.Path(shot), image, &error)) << error;
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const Color32 c = image.at(x, y);
                lit += c.r + c.g + c.b > 30;
            }
        return lit;
    };
    EXPECT_EQ(coloured("", "plain.png"), 0);
    // The floor's mesh covers most of the 20 x 10 m ground, 200 x 100 pixels on screen.
    const int drawn = coloured("--debug-draw navmesh", "drawn.png");
    EXPECT_GT(drawn, 8000);
    // Both overlays at once; the yard has no colliders, so the physics adds nothing.
    EXPECT_EQ(coloured("--debug-draw physics --debug-draw navmesh", "both.png"), drawn);
    EXPECT_NE(Run("--frames 1 --debug-draw navmeshes").code, 0);
}

}  // namespace
}  // namespace velde::test
