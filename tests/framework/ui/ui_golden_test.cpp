// The golden tutorial picture: a camera's scene under a canvas with a sliced panel, a radial
// fill, Latin and CJK text and a button, darkened by the guide mask everywhere but a rounded
// hole over the button; compared per channel with the committed PNG. On a mismatch the picture
// and a difference image are kept in the build tree; VELDE_UPDATE_GOLDEN=1 writes a new one.
#include "framework/ui/guide_mask.h"
#include "tests/engine/ui/golden_fixture.h"

#include "engine/render/scene_renderer.h"
#include "engine/ui/text.h"

namespace velde::test {
namespace {

const std::string kGolden = std::string(VELDE_SOURCE_DIR) + "/tests/framework/ui/golden/guide_mask.png";

class GuideMaskGoldenTest : public UIPictureTest {
protected:
    GuideMask* BuildScene() {
        material_ = MakeBackdrop({0.20f, 0.45f, 0.30f, 1},
                                 {"Field", {0.90f, 0.75f, 0.30f, 1}, {-2, 1, 0}, {8, 4, 1}, -15});
        // A dark 6-pixel border round a pale middle.
        sprite_ = MakeFrameSprite(Color(0.45f, 0.15f, 0.10f, 1), Color(0.95f, 0.90f, 0.80f, 1));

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
    if (CompareWithCommitted(shot, kGolden, "guide_mask")) GTEST_SKIP() << "wrote " << kGolden;
}

}  // namespace
}  // namespace velde::test
