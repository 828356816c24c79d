// What an animator does shows in the picture: a quad moved and tinted by a clip, drawn at two
// points of the clip. The tint reaches the renderer through a small property sink, as a game
// would adapt any renderer.
#include "animation_fixture.h"

#include "engine/animation/property_sink.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/register.h"
#include "engine/render/render_world.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"

namespace velde::test {
namespace {

class TintSink : public Behaviour, public AnimatedPropertySink {
public:
    Color color{1, 0, 0, 1};
    bool GetAnimatedFloat(std::string_view property, float& value) const override {
        if (property != "_Color.g") return false;
        value = color.g;
        return true;
    }
    void SetAnimatedFloat(std::string_view property, float value) override {
        if (property != "_Color.g") return;
        color.g = value;
        MaterialPropertyBlock block;
        block.SetColor("_Color", color);
        GetComponent<MeshRenderer>()->SetPropertyBlock(block);
    }
};

struct Lit {
    double centreX = 0;
    Color32 centre;
};

Lit Measure(const Image& image) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Color32 c = image.at(x, y);
            if (c.r || c.g || c.b) {
                sum += x;
                ++count;
            }
        }
    Lit lit;
    if (count == 0) return lit;
    lit.centreX = sum / count;
    lit.centre = image.at(static_cast<int>(lit.centreX), image.height() / 2);
    return lit;
}

TEST_F(AnimationTest, APictureOfTheAnimatedObjectChangesAsTheClipSays) {
    RegisterRenderTypes();
    RenderScreen::SetSize(64, 48);
    Shader::ClearGlobals();
    SceneObject* cam = SceneObject::Create("Camera");
    cam->SetTag(Camera::kMainCameraTag);
    cam->transform()->SetPosition({0, 0, -10});
    auto* camera = cam->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};

    // x from -2 to 2 and green from 0 to 1 over one second, linearly.
    Clip("slide.anim", R"({"length": 1, "curves": [
        {"property": "position.x", "curve": {"keys": [[0, -2, 0, 4], [1, 2, 4, 0]]}},
        {"property": "material._Color.g", "curve": {"keys": [[0, 0, 0, 1], [1, 1, 1, 0]]}}]})");
    auto* controller = Controller(R"({"layers": [{"states": [{"name": "Slide", "clip": {"$asset": "slide.anim"}}]}]})");
    Animator* animator = Animated(controller, "Quad");
    SceneObject* quad = animator->sceneObject();
    quad->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh("Quad"));
    Material material(Shader::Find("Unlit/Color"));
    material.SetColor({1, 0, 0, 1});
    quad->AddComponent<MeshRenderer>()->SetSharedMaterial(&material);
    quad->AddComponent<TintSink>();

    Frames(1, 0.25);
    Image early;
    SceneRenderer::DrawScreen(early);
    Frames(2, 0.25);
    Image late;
    SceneRenderer::DrawScreen(late);
    const Lit a = Measure(early);
    const Lit b = Measure(late);
    // The quad sits at x = -1, then at x = +1: symmetric about the middle of the picture.
    EXPECT_LT(a.centreX, 31.5);
    EXPECT_GT(b.centreX, 31.5);
    EXPECT_NEAR(a.centreX + b.centreX, 63.0, 1.0);
    // Green a quarter, then three quarters, of the way up.
    EXPECT_EQ(a.centre, (Color32{255, 64, 0, 255}));
    EXPECT_EQ(b.centre, (Color32{255, 191, 0, 255}));
    RenderScreen::SetSize(1080, 1920);
}

}  // namespace
}  // namespace velde::test
