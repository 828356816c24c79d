// Rect maths: where anchors, pivot, anchored position and size delta put an element in its
// parent; offsets; world corners; screen points in rectangles; the "rect" entry of stored objects.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/content/serialized_object.h"
#include "engine/core/destroy.h"
#include "engine/render/camera.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

// Checks rect layout by building a child under a fresh canvas and comparing the numbers it yields
// with ones worked out by hand for a 400x300 screen. The constructor only creates the canvas, so a
// test runs UpdateLayout before it relies on canvas geometry, and again after changing the scaler,
// the screen or the render mode. World corners are the common yardstick: on an overlay canvas they
// are screen pixels, and with a camera they are projected back to pixels. The template test needs
// no layout, since it reads back stored fields and logged warnings.
class RectTransformTest : public UITest {
protected:
    // A 400x300 parent with its pivot at its centre (as a root canvas is).
    RectTransformTest() { canvas_ = MakeCanvas(); }
    // Adds another object under the canvas on every call, so a test that wants the canvas empty
    // again must destroy the result itself.
    ui::RectTransform* Child(glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size) {
        SceneObject* o = SceneObject::Create("Child", canvas_->transform());
        auto* rt = ui::EnsureRectTransform(*o);
        rt->SetAnchorMin(anchorMin);
        rt->SetAnchorMax(anchorMax);
        rt->SetPivot(pivot);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return rt;
    }
    // Made anew for each test, because gtest constructs a fixture per test; a changed scale or
    // render mode does not carry over.
    ui::Canvas* canvas_;
};

TEST_F(RectTransformTest, AnchorsAndPivotPlaceTheElementInItsParent) {
    canvas_->UpdateLayout();
    struct Case {
        const char* what;
        glm::vec2 anchorMin, anchorMax, pivot, pos, size;
        Rect rect;                // in its own space
        glm::vec2 bottomLeft;     // world (screen pixels)
    };
    // The size is the anchors' span of the parent plus the size delta, and the rect starts at
    // minus pivot times size. Across the top: 400 + 0 by 0 + 30, starting at (-200, -30); the
    // pivot sits at y 300 - 5 = 295, so the bottom is at 265. Pivot (2, -1) on a 10x10 element
    // starts the rect at (-20, 10), and from the anchor point (200, 0) that gives (180, 10).
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {-50, -25, 100, 50}, {150, 125}},
        {"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {0, 0, 100, 50}, {10, 20}},
        {"top right, pivot at its top right", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {40, 40}, {-40, -40, 40, 40}, {350, 250}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {-190, -130, 380, 260}, {10, 20}},
        {"stretched across the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 30}, {-200, -30, 400, 30}, {0, 265}},
        {"pivot off the rectangle", {0.5f, 0}, {0.5f, 0}, {2, -1}, {0, 0}, {10, 10}, {-20, 10, 10, 10}, {180, 10}},
    };
    for (const Case& c : cases) {
        ui::RectTransform* rt = Child(c.anchorMin, c.anchorMax, c.pivot, c.pos, c.size);
        EXPECT_EQ(rt->rect(), c.rect) << c.what;
        const auto corners = rt->GetWorldCorners();
        // Corner 0 is the bottom left and corner 2 the top right; corner 1 lies on the top edge,
        // so it gives the height.
        EXPECT_NEAR(corners[0].x, c.bottomLeft.x, 1e-3) << c.what;
        EXPECT_NEAR(corners[0].y, c.bottomLeft.y, 1e-3) << c.what;
        EXPECT_NEAR(corners[2].x - corners[0].x, c.rect.width, 1e-3) << c.what;
        EXPECT_NEAR(corners[1].y - corners[0].y, c.rect.height, 1e-3) << c.what;
        DestroyImmediate(rt->sceneObject());
    }
}

TEST_F(RectTransformTest, OffsetsMoveOneCornerAndKeepTheOther) {
    canvas_->UpdateLayout();
    // The pivot is off centre in x, so the offsets only come out right if the anchored position is
    // worked out with the pivot.
    ui::RectTransform* rt = Child({0, 0}, {1, 1}, {0.25f, 0.5f}, {0, 0}, {0, 0});
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    EXPECT_EQ(rt->offsetMin(), glm::vec2(10, 20));
    EXPECT_EQ(rt->offsetMax(), glm::vec2(-30, -40));
    // 400 - 10 - 30 = 360 and 300 - 20 - 40 = 240; the top right corner lands at (370, 260).
    EXPECT_EQ(rt->size(), glm::vec2(360, 240));
    const auto corners = rt->GetWorldCorners();
    EXPECT_NEAR(corners[0].x, 10, 1e-3);
    EXPECT_NEAR(corners[0].y, 20, 1e-3);
    EXPECT_NEAR(corners[2].x, 370, 1e-3);
    EXPECT_NEAR(corners[2].y, 260, 1e-3);
    // The anchors still span 400 units, so a width of 100 takes a size delta of -300 in x.
    rt->SetSizeWithCurrentAnchors(ui::RectTransform::Axis::Horizontal, 100);
    EXPECT_EQ(rt->size().x, 100);
}

TEST_F(RectTransformTest, TheCanvasScalerMatchesWidthOrHeightAndTheChildrenFollow) {
    auto* scaler = canvas_->sceneObject()->AddComponent<ui::CanvasScaler>();
    scaler->uiScaleMode = ui::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {800, 600};
    ui::RectTransform* rt = Child({1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100});
    struct Case {
        float match;
        float scale;
    };
    // 400x300 against 800x600: half either way; then a wide screen.
    for (const Case& c : {Case{0, 0.5f}, Case{1, 0.5f}}) {
        scaler->matchWidthOrHeight = c.match;
        canvas_->UpdateLayout();
        EXPECT_FLOAT_EQ(canvas_->scaleFactor, c.scale);
    }
    RenderScreen::SetSize(1600, 300);
    // The width ratio is 1600 / 800 = 2 and the height ratio 300 / 600 = 0.5. Halfway between them
    // is 1, the geometric mean; a plain average would give 1.25.
    for (const Case& c : {Case{0, 2.0f}, Case{1, 0.5f}, Case{0.5f, 1.0f}}) {
        scaler->matchWidthOrHeight = c.match;
        canvas_->UpdateLayout();
        EXPECT_FLOAT_EQ(canvas_->scaleFactor, c.scale) << c.match;
        // The child stays in the top right corner, c.scale pixels per unit.
        const auto corners = rt->GetWorldCorners();
        EXPECT_NEAR(corners[2].x, 1600, 1e-2);
        EXPECT_NEAR(corners[2].y, 300, 1e-2);
        EXPECT_NEAR(corners[2].x - corners[0].x, 100 * c.scale, 1e-2);
    }
}

TEST_F(RectTransformTest, ScreenPointsInRectanglesThroughOverlaysAndCameras) {
    canvas_->UpdateLayout();
    ui::RectTransform* rt = Child({0, 0}, {0, 0}, {0, 0}, {100, 100}, {50, 50});
    glm::vec2 local;
    // The local point is measured from the pivot, here the bottom left corner at (100, 100), so
    // (110, 130) becomes (10, 30).
    ASSERT_TRUE(ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {110, 130}, nullptr, local));
    EXPECT_NEAR(local.x, 10, 1e-3);
    EXPECT_NEAR(local.y, 30, 1e-3);
    // The left edge counts as inside while the right edge at 100 + 50 = 150 does not, so
    // neighbours sharing a vertical edge never both contain a point on it.
    EXPECT_TRUE(ui::RectTransformUtility::RectangleContainsScreenPoint(*rt, {100, 100}));
    EXPECT_FALSE(ui::RectTransformUtility::RectangleContainsScreenPoint(*rt, {150, 120}));  // the right edge is out
    EXPECT_FALSE(ui::RectTransformUtility::RectangleContainsScreenPoint(*rt, {99, 120}));

    // The same layout on a camera's canvas: the screen points land in the same places.
    SceneObject* camObj = SceneObject::Create("Camera");
    // Away from the origin, so a conversion that ignored the camera's position would miss the
    // expected points.
    camObj->transform()->SetPosition({3, 4, -20});
    auto* cam = camObj->AddComponent<Camera>();
    canvas_->renderMode = ui::RenderMode::ScreenSpaceCamera;
    canvas_->worldCamera = cam;
    canvas_->planeDistance = 50;
    // Places the canvas in front of the camera; the render mode, camera and distance must be set
    // before this.
    canvas_->UpdateLayout();
    ASSERT_TRUE(ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {110, 130}, cam, local));
    EXPECT_NEAR(local.x, 10, 1e-2);
    EXPECT_NEAR(local.y, 30, 1e-2);
    const glm::vec2 corner = ui::RectTransformUtility::WorldToScreenPoint(cam, rt->GetWorldCorners()[0]);
    EXPECT_NEAR(corner.x, 100, 1e-2);
    EXPECT_NEAR(corner.y, 100, 1e-2);
    // Looking away from the plane finds nothing.
    camObj->transform()->SetEulerAngles({0, 180, 0});
    // No layout runs after the turn, so the canvas plane stays where it was, now behind the
    // camera.
    EXPECT_FALSE(ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {110, 130}, cam, local));
}

TEST_F(RectTransformTest, TheRectEntryOfATemplateMakesAUIElement) {
    // Must exist before the template is read, since the warnings are logged during the read.
    LogCapture log;
    SceneObject* root = ReadObjectTemplate(std::string_view(R"({"name": "Panel",
        "rect": {"sizeDelta": [200, 100], "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                 "anchoredPosition": [5, -5], "colour": [1, 1]},
        "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 0.5], "type": "Sliced", "fillMethod": "Radial90"}}],
        "children": [{"name": "Plain"}]})"),
                                           "panel.prefab", "Panel");
    ASSERT_NE(root, nullptr);
    auto* rt = root->GetComponent<ui::RectTransform>();
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->anchorMin(), glm::vec2(0, 1));
    EXPECT_EQ(rt->pivot(), glm::vec2(0, 1));
    EXPECT_EQ(rt->anchoredPosition(), glm::vec2(5, -5));
    EXPECT_EQ(rt->sizeDelta(), glm::vec2(200, 100));
    auto* image = root->GetComponent<ui::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->color(), Color(1, 0, 0, 0.5f));
    EXPECT_EQ(image->type(), ui::ImageType::Sliced);
    EXPECT_EQ(image->fillMethod(), ui::FillMethod::Radial90);
    // A child without a rect entry keeps an ordinary transform, even under a UI parent.
    EXPECT_EQ(root->transform()->GetChild(0)->GetComponent<ui::RectTransform>(), nullptr);
    // The unknown key costs one warning that names its path; the valid entries beside it are still
    // applied.
    EXPECT_EQ(log.Count("Panel: rect.colour: no such entry"), 1u);
    DestroyImmediate(root);

    // A rect entry of the wrong shape is a warning; the object is still built.
    log.Clear();
    root = ReadObjectTemplate(std::string_view(R"({"rect": [1, 2]})"), "bad.prefab", "Bad");
    ASSERT_NE(root, nullptr);
    // The template has no name of its own, so the warning uses the name passed to the reader.
    EXPECT_EQ(log.Count("Bad: rect: expected an object"), 1u);
    DestroyImmediate(root);
}

}  // namespace
}  // namespace velde::test
