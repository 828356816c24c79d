// ScreenCapture.CaptureScreenshot from a script: a PNG of what the cameras show, under the
// persistent directory for a relative name; false with a line when it cannot be written.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"

namespace velde::test {
namespace {

TEST_F(LuaAgentTest, ScriptsTakeAPictureOfTheScreen) {
    Script("Main.lua", R"lua(
function Main() end
function Shoot(name) return ScreenCapture.CaptureScreenshot(name) end
)lua");
    Framework::LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    RenderScreen::SetSize(64, 32);
    auto* camera = SceneObject::Create("Main Camera")->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(1, 0.5f, 0, 1);

    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Shoot", std::string("shots/first.png")));
    Image picture;
    std::string error;
    ASSERT_TRUE(ReadImageFile((persistent_.path() / "shots" / "first.png").string(), picture, &error)) << error;
    EXPECT_EQ(picture.width(), 64);
    EXPECT_EQ(picture.height(), 32);
    const Color32 c = picture.at(10, 10);
    EXPECT_EQ(c.r, 255);
    EXPECT_NEAR(c.g, 128, 1);
    EXPECT_EQ(c.b, 0);

    // A file where a folder should be: refused with a line, nothing half written.
    project_.Write("blocker", "x");
    const std::string blocked = (project_.path() / "blocker" / "shot.png").string();
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("Shoot", blocked));
    EXPECT_EQ(log_.Count("ScreenCapture.CaptureScreenshot"), 1u);
    RenderScreen::SetSize(1080, 1920);
}

}  // namespace
}  // namespace velde::test
