// The golden tutorial picture: a camera's scene under a canvas with a sliced panel, a radial
// fill, Latin and CJK text and a button, darkened by the guide mask everywhere but a rounded
// hole over the button; compared per channel with the committed PNG. On a mismatch the picture
// and a difference image are kept in the build tree; VELDE_UPDATE_GOLDEN=1 writes a new one.
#include "framework/ui/guide_mask.h"
#include "tests/engine/render/golden_compare.h"
#include "tests/engine/ui/ui_fixture.h"

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/ui/text.h"

namespace velde::test {
namespace {

const std::string kGolden = std::string(VELDE_SOURCE_DIR) + "/tests/framework/ui/golden/guide_mask.png";
const std::string kKept = std::string(VELDE_BINARY_DIR) + "/golden";
constexpr int kTolerance = 2;

class GuideMaskGoldenTest : public UITest {
protected:
    GuideMaskGoldenTest() {
        Device::SetScreenSize(320, 200);
        RenderScreen::SetSize(320, 200);
    }

    GuideMask* BuildScene() {
        SceneObject* camObj = SceneObject::Create("Camera");
        camObj->transform()->SetPosition({0, 0, -10});
        auto* cam = camObj->AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 5;
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0.20f, 0.45f, 0.30f, 1};
        material_ = std::make_unique<Material>(Shader::Find("Unlit/Color"));
        material_->SetColor({0.90f, 0.75f, 0.30f, 1});
        SceneObject* quad = SceneObject::Create("Field");
        quad->transform()->SetPosition({-2, 1, 0});
        quad->transform()->SetLocalScale({8, 4, 1});
        quad->transform()->SetEulerAngles({0, 0, -15});
        quad->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh("builtin:Quad"));
        quad->AddComponent<MeshRenderer>()->SetSharedMaterial(material_.get());

        // A 24x24 frame: a dark 6-pixel border round a pale middle.
        texture_ = std::make_shared<Texture2D>(24, 24, "Frame");
        texture_->wrapMode = TextureWrapMode::Clamp;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const bool edge = x < 6 || y < 6 || x >= 18 || y >= 18;
                texture_->SetPixel(x, y, edge ? Color(0.45f, 0.15f, 0.10f, 1) : Color(0.95f, 0.90f, 0.80f, 1));
            }
        sprite_ = std::make_unique<Sprite>("Frame", "", texture_, glm::vec4(0, 0, 24, 24), glm::vec2(0.5f), 100.0f);
        sprite_->border = {6, 6, 6, 6};

        ui::Canvas* canvas = MakeCanvas();
        ui::Image* panel = MakeImage("Panel", canvas->transform(), 12, 100, 180, 88, false);
        panel->SetSprite(sprite_.get());
        panel->SetType(ui::ImageType::Sliced);
        ui::Text* title = MakeLabel("Title", panel->transform(), 0, 44, 180, 40, "Quest <color=#2050c0>3</color>", 20);
        title->SetColor({0.15f, 0.1f, 0.1f, 1});
        title->SetAlignment(ui::TextAnchor::MiddleCenter);
        ui::Text* cjk = MakeLabel("CJK", panel->transform(), 0, 4, 180, 40, "\xe7\x82\xb9\xe5\x87\xbb\xe5\xbc\x80\xe5\xa7\x8b", 22);
        cjk->SetColor({0.45f, 0.15f, 0.10f, 1});
        cjk->SetAlignment(ui::TextAnchor::MiddleCenter);

        ui::Image* ring = MakeImage("Timer", canvas->transform(), 222, 104, 84, 84, false);
        ring->SetColor({0.95f, 0.35f, 0.25f, 1});
        ring->SetType(ui::ImageType::Filled);
        ring->SetFillMethod(ui::FillMethod::Radial360);
        ring->SetFillOrigin(2);
        ring->SetFillAmount(0.65f);

        ui::Image* button = MakeImage("Start", canvas->transform(), 110, 18, 120, 48, false);
        button->SetColor({0.25f, 0.55f, 0.95f, 1});
        ui::Text* caption = MakeLabel("Caption", button->transform(), 0, 0, 120, 48, "Tap to start", 16);
        caption->SetColor({1, 1, 1, 1});
        caption->SetAlignment(ui::TextAnchor::MiddleCenter);

        SceneObject* maskObj = SceneObject::Create("Mask", canvas->transform());
        auto* rt = ui::EnsureRectTransform(*maskObj);
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        canvas->UpdateLayout();
        auto* mask = maskObj->AddComponent<GuideMask>();
        mask->SetColor({0.02f, 0.02f, 0.08f, 0.7f});
        mask->Radius = 5;  // corners of 120 / 5 = 24 px
        mask->SetInnerTrans(button->rectTransform());
        mask->UpdateCalcBounds();
        return mask;
    }

    std::unique_ptr<Material> material_;
    std::shared_ptr<Texture2D> texture_;
    std::unique_ptr<Sprite> sprite_;
};

TEST_F(GuideMaskGoldenTest, TheMaskDarkensAllButARoundedHoleOverTheButtonAsCommitted) {
    BuildScene();
    Frame({});
    Image shot;
    SceneRenderer::DrawScreen(shot);
    ASSERT_EQ(shot.width(), 320);
    ASSERT_EQ(shot.height(), 200);
    // Inside the hole the button shows at full strength; just outside it and in the rounded
    // corner's cut-off the mask darkens what is beneath.
    EXPECT_EQ(shot.at(170, 30), (Color32{64, 140, 242, 255}));
    const Color32 outside = shot.at(105, 40), corner = shot.at(111, 19);
    EXPECT_LT(outside.g, 70);
    EXPECT_LT(corner.b, 120);
    if (CompareWithGolden(shot, kGolden, kKept, "guide_mask", kTolerance, false)) GTEST_SKIP() << "wrote " << kGolden;
}

}  // namespace
}  // namespace velde::test
