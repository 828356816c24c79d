// The world-touch picker over a scene driven by a touch timeline: the events, their order and
// their positions, step by step.
#include "tests/framework/scene_physics/scene_physics_fixture.h"

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "framework/scene/touch_physics_controller.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A piece (a "SceneObject"-layer body under a parent) standing on the ground; the ground's
// object lies further back (z 10) than the piece (z 3).
class TouchTimeline : public ScenePhysicsTest {
protected:
    void SetUp() override {
        Start();
        TopCamera();
        Box("Ground", {0, 0, 10}, {40, 1, 40}, 9);
        SceneObject* piece = SceneObject::Create("Piece");
        piece->transform()->SetPosition({2, 0.5f, 3});
        Box("Body", {2, 1, 3}, {1, 1, 1}, 8, piece->transform());
        picker_ = SceneObject::Create("Picker")->AddComponent<TouchPhysicsController>();
    }
    TouchPhysicsController* picker_ = nullptr;
};

TEST_F(TouchTimeline, PickDragAndRelease) {
    TouchAt(120, 80);  // over the piece
    auto log = Steps(2);
    TouchAt(140, 60);  // over bare ground at (4, 0, 1)
    for (auto& s : Steps(2)) log.push_back(s);
    Device::SetTouches({});
    for (auto& s : Steps(2)) log.push_back(s);
    EXPECT_THAT(log, ElementsAre("step 1: OnTouchClick(2.000,0.500,3.000) OnHitSelect(2.000,0.500,3.000) OnHitTouch(2.000,1.000,3.000)",
                                 "step 2: OnHitTouch(2.000,1.000,3.000)",
                                 "step 3: OnHitTouch(4.000,0.000,1.000)",
                                 "step 4: OnHitTouch(4.000,0.000,1.000)",
                                 "step 5: OnHitExcute(4.000,0.000,1.000) OnReleaseClick"));
    EXPECT_FALSE(picker_->_hitting);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(TouchTimeline, TheHeldMouseButtonPicksLikeATouch) {
    Device::SetMousePosition({120, 80});
    Device::SetMouseButton(0, true);
    auto log = Steps(1);
    EXPECT_EQ(picker_->GetInputPosition(), glm::vec3(120, 80, 0));
    Device::SetMouseButton(0, false);
    for (auto& s : Steps(1)) log.push_back(s);
    EXPECT_THAT(log, ElementsAre("step 1: OnTouchClick(2.000,0.500,3.000) OnHitSelect(2.000,0.500,3.000) OnHitTouch(2.000,1.000,3.000)",
                                 "step 2: OnHitExcute(2.000,1.000,3.000) OnReleaseClick"));
    EXPECT_EQ(picker_->GetInputPosition(), glm::vec3(0.0f));
}

TEST_F(TouchTimeline, TwoTouchesAreNoTouch) {
    Touch a, b;
    a.position = {120, 80};
    b.position = {140, 60};
    Device::SetTouches({a, b});
    EXPECT_THAT(Steps(3), IsEmpty());
}

TEST_F(TouchTimeline, ATouchOverTheUiReachesNothingAndIsNotReleased) {
    Framework::SceneInput::SetUi([](int) { return true; }, nullptr);
    TouchAt(120, 80);
    auto log = Steps(2);
    Device::SetTouches({});
    for (auto& s : Steps(2)) log.push_back(s);
    // Over a UI raycast target (without the pointer-over answer) the same.
    Framework::SceneInput::SetUi(nullptr, [](const glm::vec2& p) { return p.x > 100 ? 1 : 0; });
    TouchAt(120, 80);
    for (auto& s : Steps(2)) log.push_back(s);
    Device::SetTouches({});
    for (auto& s : Steps(1)) log.push_back(s);
    EXPECT_THAT(log, IsEmpty());
}

// Without answers set on SceneInput, the UI's event system decides: a touch on an image of an
// overlay canvas never reaches the world; beside it, it does.
TEST_F(TouchTimeline, TheEventSystemKeepsTouchesOnTheUiAway) {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<ui::GraphicRaycaster>();
    SceneObject* panel = SceneObject::Create("Panel", canvas->transform());
    auto* rt = ui::EnsureRectTransform(*panel);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({110, 70});  // over the piece at (120, 80)
    rt->SetSizeDelta({20, 20});
    panel->AddComponent<ui::Image>();
    SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    TouchAt(120, 80);
    auto log = Steps(2);
    Device::SetTouches({});
    for (auto& s : Steps(1)) log.push_back(s);
    EXPECT_THAT(log, IsEmpty());
    Device::SetMousePosition({120, 80});  // a mouse resting over the panel is not the touch
    TouchAt(140, 60);                     // bare ground beside the panel
    for (auto& s : Steps(1)) log.push_back(s);
    EXPECT_THAT(log, ElementsAre("step 4: OnTouchClick(0.000,0.000,10.000) OnHitSelect(0.000,0.000,10.000) "
                                 "OnHitTouch(4.000,0.000,1.000)"));
}

// Pickable hits at z 5 and 3 under one ray: z 3 wins although it is further from the camera;
// at equal z the first hit returned (the nearer) stays.
TEST_F(ScenePhysicsTest, TheDepthRuleAndItsTie) {
    Start();
    TopCamera();
    for (float zB : {3.0f, 5.0f}) {
        SceneObject* high = SceneObject::Create("High");
        high->transform()->SetPosition({0, 3, 5});
        Box("HighBody", {0, 3, 5}, {1, 1, 6}, 8, high->transform());
        SceneObject* low = SceneObject::Create("Low");
        low->transform()->SetPosition({0, 1, zB});
        Box("LowBody", {0, 1, zB}, {1, 1, 6}, 8, low->transform());
        auto* picker = SceneObject::Create("Picker")->AddComponent<TouchPhysicsController>();
        TouchAt(100, 90);  // over (0, 0, 4)
        auto log = Steps(1);
        Device::SetTouches({});
        Steps(1);
        ASSERT_EQ(log.size(), 1u);
        if (zB == 3.0f)
            EXPECT_THAT(log[0], ::testing::StartsWith("step " + std::to_string(step_ - 1) +
                                                      ": OnTouchClick(0.000,1.000,3.000) OnHitSelect(0.000,1.000,3.000)"));
        else
            EXPECT_THAT(log[0], ::testing::StartsWith("step " + std::to_string(step_ - 1) +
                                                      ": OnTouchClick(0.000,3.000,5.000) OnHitSelect(0.000,3.000,5.000)"));
        DestroyImmediate(high);
        DestroyImmediate(low);
        DestroyImmediate(picker->sceneObject());
    }
}

// Another layer raises OnHitOther in the pick pass and again in the drag pass for each such
// hit before the pass stops; a UI-tagged piece raises OnHitUI the same way; a piece without a
// parent has nothing to pick.
TEST_F(ScenePhysicsTest, HitsThatPickNothing) {
    Start();
    TopCamera();
    Box("Ground", {0, 0, 10}, {40, 1, 40}, 9);
    Box("Crate", {0, 3, 0}, {1, 1, 1}, 0);                 // default layer, nearest the camera
    Box("Badge", {0, 2, 0}, {1, 1, 1}, 8)->SetTag("SceneObjectUI");
    Box("Orphan", {0, 1, 0}, {1, 1, 1}, 8);                 // "SceneObject" layer, no parent
    SceneObject::Create("Picker")->AddComponent<TouchPhysicsController>();
    TouchAt(100, 50);
    EXPECT_THAT(Steps(1), ElementsAre("step 1: "
                                      // pick pass: the ground is the only pick
                                      "OnHitOther(0.000,3.000,0.000) OnHitUI OnHitOther(0.000,1.000,0.000) "
                                      "OnTouchClick(0.000,0.000,10.000) OnHitSelect(0.000,0.000,10.000) "
                                      // drag pass: the same hits again until the ground
                                      "OnHitOther(0.000,3.000,0.000) OnHitUI OnHitOther(0.000,1.000,0.000) "
                                      "OnHitTouch(0.000,0.000,0.000)"));
}

// A camera looking along the ground plane: its ray never meets the plane through the ground
// object, so the drag pass finds no point, and the release reports the zero vector.
TEST_F(ScenePhysicsTest, ARayParallelToTheGroundGivesNoDragPoint) {
    Start();
    SceneObject* cam = SceneObject::Create("Camera");
    cam->SetTag(Camera::kMainCameraTag);
    cam->transform()->SetPosition({0, 0, -20});
    auto* camera = cam->AddComponent<Camera>();
    camera->orthographic = true;
    camera->orthographicSize = 5;
    Box("Wall", {0, 0, 0}, {4, 4, 1}, 9);
    SceneObject::Create("Picker")->AddComponent<TouchPhysicsController>();
    TouchAt(100, 50);
    auto log = Steps(2);
    Device::SetTouches({});
    for (auto& s : Steps(1)) log.push_back(s);
    EXPECT_THAT(log, ElementsAre("step 1: OnTouchClick(0.000,0.000,0.000) OnHitSelect(0.000,0.000,0.000)",
                                 "step 3: OnHitExcute(0.000,0.000,0.000) OnReleaseClick"));
    glm::vec3 out(1.0f);
    EXPECT_FALSE(TouchPhysicsController::IntersectionOfRayAndFace(Ray{{0, 1, 0}, {1, 0, 0}}, {0, 1, 0}, {0, 0, 0}, out));
    EXPECT_EQ(out, glm::vec3(0.0f));
    // A plane behind the origin is met too.
    EXPECT_TRUE(TouchPhysicsController::IntersectionOfRayAndFace(Ray{{0, 1, 0}, {0, 1, 0}}, {0, 1, 0}, {0, 0, 0}, out));
    EXPECT_EQ(out, glm::vec3(0.0f));
}

}  // namespace
}  // namespace velde::test
