// The guide mask: its mesh (frame and rounded corners, or the plain rectangle), the corner
// radius, and pointers that reach only the target beneath the hole, also while the drawn hole
// still stands over an earlier target.
#include "framework/ui/guide_mask.h"
#include "tests/engine/ui/ui_fixture.h"

#include <gmock/gmock.h>

#include <cmath>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GuideMaskTest : public UITest {
protected:
    GuideMaskTest() {
        canvas_ = MakeCanvas();
        MakeEventSystem();
        // Two buttons, then the mask over the whole screen (drawn, and hit, after them).
        a_ = MakeImage("A", canvas_->transform(), 50, 50, 200, 80);
        b_ = MakeImage("B", canvas_->transform(), 300, 200, 60, 60);
        SceneObject* o = SceneObject::Create("Mask", canvas_->transform());
        auto* rt = ui::EnsureRectTransform(*o);
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        canvas_->UpdateLayout();
        mask_ = o->AddComponent<GuideMask>();
        mask_->SetColor({0, 0, 0, 0.6f});
    }
    ui::RectTransform* Rect(ui::Image* image) { return image->rectTransform(); }
    // A tap at (x, y): the events it gave.
    std::vector<std::string> Tap(float x, float y) {
        log_.clear();
        Frame({T(0, x, y, TouchPhase::Began)});
        Frame({T(0, x, y, TouchPhase::Ended)});
        return log_;
    }

    ui::Canvas* canvas_;
    ui::Image* a_;
    ui::Image* b_;
    GuideMask* mask_;
};

TEST_F(GuideMaskTest, TheMeshIsTheFrameAndFourFansOrThePlainRectangle) {
    mask_->SetInnerTrans(Rect(a_));
    mask_->UpdateCalcBounds();
    // The hole in the mask's space (its pivot is the screen's middle, 200 x 150).
    EXPECT_EQ(mask_->inner_lb, glm::vec2(-150, -100));
    EXPECT_EQ(mask_->inner_rt, glm::vec2(50, -20));
    EXPECT_EQ(mask_->outer_lb, glm::vec2(-200, -150));
    EXPECT_EQ(mask_->outer_rt, glm::vec2(200, 150));

    struct Case {
        bool hollow;
        int triangleNum;
        size_t vertices, triangles;
        int triangleNumAfter;
    };
    for (const Case& c : {Case{true, 6, 40, 32, 6}, Case{false, 6, 8, 2, 6}, Case{true, 1, 20, 12, 1},
                          Case{true, 0, 20, 12, 1}, Case{true, -3, 20, 12, 1}}) {
        mask_->ShowHollowOut = c.hollow;
        mask_->TriangleNum = c.triangleNum;
        mask_->SetVerticesDirty();
        const ui::UIMesh& mesh = mask_->mesh();
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.hollow << " " << c.triangleNum;
        EXPECT_EQ(mesh.indices.size(), c.triangles * 3) << c.hollow << " " << c.triangleNum;
        EXPECT_EQ(mask_->TriangleNum, c.triangleNumAfter);
        for (uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
        for (const ui::UIVertex& v : mesh.vertices) ASSERT_EQ(v.color, (Color32{0, 0, 0, 153}));
    }
}

// The hole is 200 x 80: the radius is its width over Radius, at most half its width (so the
// upper and lower arcs may overlap; the height does not limit it).
TEST_F(GuideMaskTest, TheCornerRadiusFollowsTheHoleWidth) {
    mask_->SetInnerTrans(Rect(a_));
    mask_->UpdateCalcBounds();
    mask_->TriangleNum = 6;
    for (auto [radius, expected, radiusAfter] :
         {std::tuple{10.0f, 20.0f, 10.0f}, {4.0f, 50.0f, 4.0f}, {0.0f, 100.0f, 0.0f}, {-2.0f, 100.0f, 0.0f}, {1.0f, 100.0f, 1.0f}}) {
        mask_->Radius = radius;
        mask_->SetVerticesDirty();
        const auto& v = mask_->mesh().vertices;
        ASSERT_EQ(v.size(), 40u);
        EXPECT_EQ(mask_->Radius, radiusAfter);
        // Lower-left fan: its corner (8), the arc's start r above it (9), its end r to the right (15).
        EXPECT_EQ(glm::vec2(v[8].position), glm::vec2(-150, -100)) << radius;
        EXPECT_NEAR(v[9].position.x, -150, 1e-4) << radius;
        EXPECT_NEAR(v[9].position.y, -100 + expected, 1e-4) << radius;
        EXPECT_NEAR(v[15].position.x, -150 + expected, 1e-3) << radius;
        EXPECT_NEAR(v[15].position.y, -100, 1e-3) << radius;
        // Every arc point lies on its circle: the upper-right fan's centre is (50 - r, -20 - r).
        // Its corner is vertex 24, the arc's start and six points 25 to 31.
        for (size_t i = 25; i < 32; ++i) {
            const glm::vec2 d = glm::vec2(v[i].position) - glm::vec2(50 - expected, -20 - expected);
            EXPECT_NEAR(std::hypot(d.x, d.y), expected, 1e-3) << radius << " vertex " << i;
        }
        // The fans' texture coordinates come from their positions over the hole's size.
        EXPECT_NEAR(v[8].uv0.x, -150.0f / 200 + 0.5f, 1e-5);
        EXPECT_NEAR(v[8].uv0.y, -100.0f / 80 + 0.5f, 1e-5);
        EXPECT_EQ(v[0].uv0, glm::vec2(0, 0));
    }
}

TEST_F(GuideMaskTest, OnlyTheTargetUnderTheHoleCanBeTouched) {
    // No target: every touch goes through.
    EXPECT_THAT(Tap(100, 80), ElementsAre("A:enter", "A:down", "A:up", "A:click", "A:exit"));
    EXPECT_THAT(Tap(330, 230), ElementsAre("B:enter", "B:down", "B:up", "B:click", "B:exit"));

    mask_->SetInnerTrans(Rect(a_));
    mask_->UpdateCalcBounds();
    EXPECT_THAT(Tap(100, 80), ElementsAre("A:enter", "A:down", "A:up", "A:click", "A:exit"));
    // The hole's corner outside the rounded arc still lets the touch through (the plain rectangle).
    EXPECT_THAT(Tap(51, 51), ElementsAre("A:enter", "A:down", "A:up", "A:click", "A:exit"));
    EXPECT_THAT(Tap(330, 230), IsEmpty());  // swallowed by the mask
    EXPECT_TRUE(mask_->IsRaycastLocationValid({330, 230}, nullptr));
    EXPECT_FALSE(mask_->IsRaycastLocationValid({100, 80}, nullptr));
}

// Pointing the mask at B without recalculating: the drawn hole stays over A while only touches
// over B get through; UpdateCalcBounds then moves the hole.
TEST_F(GuideMaskTest, ANewTargetWithoutRecalculatingKeepsTheOldHoleButTakesTheNewTouches) {
    mask_->SetInnerTrans(Rect(a_));
    mask_->UpdateCalcBounds();
    ui::Graphic::RebuildDirtyGraphics();
    const std::vector<ui::UIVertex> before = mask_->mesh().vertices;

    mask_->SetInnerTrans(Rect(b_));
    Frame({});
    EXPECT_EQ(mask_->inner_lb, glm::vec2(-150, -100));
    ASSERT_EQ(mask_->mesh().vertices.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(mask_->mesh().vertices[i].position, before[i].position) << i;
    EXPECT_THAT(Tap(330, 230), ElementsAre("B:enter", "B:down", "B:up", "B:click", "B:exit"));
    EXPECT_THAT(Tap(100, 80), IsEmpty());

    mask_->UpdateCalcBounds();
    EXPECT_EQ(mask_->inner_lb, glm::vec2(100, 50));
    EXPECT_EQ(mask_->inner_rt, glm::vec2(160, 110));
    EXPECT_EQ(glm::vec2(mask_->mesh().vertices[4].position), glm::vec2(100, 50));

    // A target that moves takes the hole along only on the next recalculation.
    Rect(b_)->SetAnchoredPosition({320, 200});
    Frame({});
    EXPECT_EQ(mask_->inner_lb, glm::vec2(100, 50));
    mask_->UpdateCalcBounds();
    EXPECT_EQ(mask_->inner_lb, glm::vec2(120, 50));
}

}  // namespace
}  // namespace velde::test
