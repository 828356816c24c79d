// The golden UI picture: a camera's scene with a sliced image, a radial fill, and Latin and CJK
// text (with a colour tag and an outline) over it, drawn as screenshots draw the screen, and
// compared per channel with the committed PNG. On a mismatch the picture and a difference image
// (per-channel differences, magnified) are kept in the build tree. To accept a new picture on
// purpose: VELDE_UPDATE_GOLDEN=1 writes it over the committed one.
#include "tests/engine/ui/golden_fixture.h"

#include "engine/render/scene_renderer.h"
#include "engine/ui/text.h"

#include <cstdlib>
#include <filesystem>

namespace velde::test {
namespace {

const std::string kGolden = std::string(VELDE_SOURCE_DIR) + "/tests/engine/ui/golden/ui.png";

class UIGoldenTest : public UIPictureTest {
protected:
    void BuildScene() {
        material_ = MakeBackdrop({0.10f, 0.16f, 0.24f, 1},
                                 {"Ground", {0.85f, 0.45f, 0.15f, 1}, {2, -1, 0}, {9, 5, 1}, 20});
        // A dark 6-pixel border round a pale middle.
        sprite_ = MakeFrameSprite(Color(0.15f, 0.2f, 0.55f, 1), Color(0.9f, 0.92f, 0.8f, 0.85f));

        ui::Canvas* canvas = MakeCanvas();
        ui::Image* panel = MakeImage("Panel", canvas->transform(), 10, 110, 170, 80, false);
        panel->SetSprite(sprite_.get());
        panel->SetType(ui::ImageType::Sliced);

        ui::Image* ring = MakeImage("Timer", canvas->transform(), 220, 100, 90, 90, false);
        ring->SetColor({0.3f, 0.9f, 0.4f, 1});
        ring->SetType(ui::ImageType::Filled);
        ring->SetFillMethod(ui::FillMethod::Radial360);
        ring->SetFillOrigin(2);
        ring->SetFillAmount(0.7f);

        ui::Text* title = MakeLabel("Title", panel->transform(), 0, 20, 300, 40, "Score <color=#c03020>42</color>", 22);
        title->SetColor({0.1f, 0.1f, 0.2f, 1});
        title->rectTransform()->SetSizeDelta({170, 40});
        title->SetAlignment(ui::TextAnchor::MiddleCenter);
        ui::Text* latin = MakeLabel("Latin", canvas->transform(), 12, 52, 300, 40, "Velde UI: glyphs, kerning AV To, wrapped", 18);
        latin->rectTransform()->SetSizeDelta({296, 46});
        latin->sceneObject()->AddComponent<ui::Outline>()->Touch();
        ui::Text* cjk = MakeLabel("CJK", canvas->transform(), 12, 8, 300, 40,
                                  "\xe7\x95\x8c\xe9\x9d\xa2<color=#ffd040>\xe6\x96\x87\xe5\xad\x97</color> OK", 26);
        (void)cjk;
    }

    std::unique_ptr<Material> material_;
    std::unique_ptr<Sprite> sprite_;
};

TEST_F(UIGoldenTest, TheCanvasDrawsOverTheCamerasAsCommitted) {
    BuildScene();
    Frame({});
    Image shot;
    SceneRenderer::DrawScreen(shot);
    ASSERT_EQ(shot.width(), 320);
    ASSERT_EQ(shot.height(), 200);
    Image again;
    SceneRenderer::DrawScreen(again);
    EXPECT_TRUE(shot == again) << "two pictures of the same frame differ";
    if (CompareWithCommitted(shot, kGolden, "ui")) GTEST_SKIP() << "wrote " << kGolden;
}

TEST_F(UIGoldenTest, GroupsFadeAndMasksClipWhatIsDrawn) {
    ui::Canvas* canvas = MakeCanvas();
    ui::Image* box = MakeImage("Box", canvas->transform(), 0, 0, 100, 100, false);
    box->SetColor({1, 0, 0, 1});
    Image shot;
    SceneRenderer::DrawScreen(shot);
    EXPECT_EQ(shot.at(50, 50), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(shot.at(150, 50), (Color32{0, 0, 0, 255}));
    auto* group = box->sceneObject()->AddComponent<ui::CanvasGroup>();
    group->alpha = 0.5f;
    SceneRenderer::DrawScreen(shot);
    EXPECT_NEAR(shot.at(50, 50).r, 128, 1);
    group->alpha = 1;
    box->sceneObject()->AddComponent<ui::RectMask2D>();
    ui::Image* inner = MakeImage("Inner", box->transform(), 50, 50, 100, 100, false);
    inner->SetColor({0, 0, 1, 1});
    SceneRenderer::DrawScreen(shot);
    EXPECT_EQ(shot.at(75, 75), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(shot.at(125, 125), (Color32{0, 0, 0, 255}));  // outside the mask
}

}  // namespace
}  // namespace velde::test
