// The navigation's debug picture: the level's mesh seen from above with an agent's path, drawn
// over a plain background and compared with the committed picture. VELDE_UPDATE_GOLDEN=1
// writes a new one on purpose.
#include "tests/engine/navigation/nav_fixture.h"

#include "engine/core/transform.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_debug_draw.h"
#include "engine/navigation/nav_obstacle.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "tests/engine/render/golden_compare.h"

namespace velde::testing {
namespace {

const std::string kGolden = std::string(VELDE_SOURCE_DIR) + "/tests/engine/navigation/golden/navmesh.png";
const std::string kKept = std::string(VELDE_BINARY_DIR) + "/golden";

struct ScreenSizeScope {
    ScreenSizeScope(int w, int h) { RenderScreen::SetSize(w, h); }
    ~ScreenSizeScope() { RenderScreen::SetSize(1080, 1920); }
};

TEST(NavDebugDraw, TheMeshAndAnAgentsPathOverThePicture) {
    NavEngine e;
    ScreenSizeScope screen(200, 150);
    Level level;
    auto data = NavMeshBuilder::BuildNavMeshData(NavMesh::GetSettingsByID(0), level.Sources(), Level::Volume());
    ASSERT_TRUE(data);
    NavMesh::AddNavMeshData(data.get());
    // A carved hole in the floor, and an agent on its way round the wall.
    SceneObject* hole = SceneObject::Create("Hole");
    hole->transform()->SetPosition({-6, 1, 6});
    auto* obstacle = hole->AddComponent<NavMeshObstacle>();
    obstacle->size = {2, 2, 2};
    obstacle->SetCarving(true);
    SceneObject* walker = SceneObject::Create("Walker");
    walker->transform()->SetPosition({-4, 0, 0});
    walker->AddComponent<NavMeshAgent>()->SetDestination({4, 0, 0});
    e.Steps(2);

    SceneObject* eye = SceneObject::Create("Camera");
    eye->transform()->SetPosition({2.5f, 20, 0});
    eye->transform()->SetEulerAngles({90, 0, 0});
    auto* camera = eye->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 12.5f;
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0.1f, 0.1f, 0.12f, 1.0f};

    Image plain;
    SceneRenderer::DrawScreen(plain);
    Image shot = plain;
    DrawNavigation(shot, *camera);
    EXPECT_NE(shot, plain);
    if (velde::test::CompareWithGolden(shot, kGolden, kKept, "navmesh", 2, false)) GTEST_SKIP() << "wrote " << kGolden;

    // Without a registered mesh only the path-less picture is left.
    data.reset();
    Image empty = plain;
    DrawNavigation(empty, *camera);
    EXPECT_EQ(empty, plain);
}

}  // namespace
}  // namespace velde::testing
