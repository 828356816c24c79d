// Camera-facing objects, the scrolling line that follows points, and script-moved objects.

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "framework/scene/camera_facing.h"
#include "framework/scene/line_renderer_player.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace velde;

// Fixture with an engine on a hand-moved clock and one tagged main camera. The camera is pitched
// and yawed, so an object left unturned cannot match its direction by chance.
class SceneRenderTest : public ::testing::Test {
protected:
    // clock_ is declared before engine_, so it is already set when engine_'s initializer wraps it
    // in the unique_ptr. The test keeps the raw pointer to advance the time and must not delete
    // it.
    SceneRenderTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {
        SceneObject* cam = SceneObject::Create("Main Camera");
        cam->SetTag(Camera::kMainCameraTag);
        camera_ = cam->AddComponent<Camera>();
        cam->transform()->SetEulerAngles({20, 30, 0});
    }
    // The clock moves first, so the frame that follows sees the added time.
    void Frame(double seconds = 0.01) {
        clock_->Advance(seconds);
        engine_.RunFrame();
    }
    ManualClock* clock_;
    Engine engine_;
    Camera* camera_;
};

// Compares by component with a small tolerance, since directions that went through rotations carry
// rounding.
void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The scale is the straight-line distance over 100: 10 gives 0.1 and 20 gives 0.2. The offset runs
// along world z while the camera is tilted, so depth along its forward would be about 8.14 and
// give 0.081, which fails.
TEST_F(SceneRenderTest, BillboardsTakeTheCamerasTurnAndScaleWithDistance) {
    SceneObject* o = SceneObject::Create("Label");
    o->transform()->SetPosition(camera_->transform()->position() + glm::vec3(0, 0, 10));
    auto* b = o->AddComponent<Billboard>();
    b->followScale = true;
    Frame();
    ExpectNear(o->transform()->forward(), camera_->transform()->forward());
    EXPECT_NEAR(o->transform()->localScale().x, 0.1f, 1e-5f);
    o->transform()->SetPosition(camera_->transform()->position() + glm::vec3(0, 0, 20));
    Frame();
    EXPECT_NEAR(o->transform()->localScale().y, 0.2f, 1e-5f);
}

// Up is compared as well as forward, because forward alone would let a wrong roll pass. The second
// half removes the camera the component has been following, and the next frame has to pick up the
// newly tagged one.
TEST_F(SceneRenderTest, FaceCameraLooksAlongTheCamerasForwardAndFindsANewCamera) {
    SceneObject* o = SceneObject::Create("Sign");
    o->AddComponent<FaceCamera>();
    Frame();
    ExpectNear(o->transform()->forward(), camera_->transform()->forward());
    ExpectNear(o->transform()->up(), camera_->transform()->up());
    DestroyImmediate(camera_->sceneObject());
    SceneObject* next = SceneObject::Create("Other");
    next->SetTag(Camera::kMainCameraTag);
    next->AddComponent<Camera>();
    next->transform()->SetEulerAngles({0, -90, 0});
    Frame();
    ExpectNear(o->transform()->forward(), next->transform()->forward());
}

TEST_F(SceneRenderTest, LinePlayersFollowTheirPointsAndScrollTheTexture) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    b->transform()->SetPosition({5, 0, 0});
    SceneObject* o = SceneObject::Create("Rope");
    // Kept inactive while the component is added, so followList is filled before activation sets
    // up the line. The two positions are then there without a frame having run.
    o->SetActive(false);
    auto* player = o->AddComponent<LineRendererPlayer>();
    player->followList = {a->transform(), b->transform()};
    o->SetActive(true);
    LineRenderer* line = player->lineRenderer();
    ASSERT_NE(line, nullptr);  // made when the object had none
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), glm::vec3(5, 0, 0));
    b->transform()->SetPosition({6, 1, 0});
    Frame(0.01);
    EXPECT_EQ(line->GetPosition(1), glm::vec3(6, 1, 0));
    EXPECT_FALSE(line->HasPropertyBlock());  // 0.01 s: not yet time to scroll
    // Brings the total to 0.035 s, enough for one scroll step: the offset in the third component
    // moves by 0.1 and the timer starts again from zero.
    Frame(0.025);
    MaterialPropertyBlock block;
    line->GetPropertyBlock(block);
    EXPECT_EQ(block.GetVector("_MainTex_ST"), glm::vec4(1, 1, 0.1f, 0));
    EXPECT_EQ(player->timer, 0.0f);
    // Pausing also stops the following: B moves to the origin, yet the line keeps the last point
    // it took, (6, 1, 0).
    player->isPlaying = false;
    b->transform()->SetPosition({0, 0, 0});
    Frame(0.05);
    EXPECT_EQ(line->GetPosition(1), glm::vec3(6, 1, 0));
}

// The angles are in degrees: a yaw of 90 turns forward from +z to +x. The check for a missing
// group has to come before GetSorting, since that call attaches one as a side effect.
TEST_F(SceneRenderTest, ObjectBehavioursMoveAndSortTheirObject) {
    SceneObject* o = SceneObject::Create("Piece");
    auto* ob = o->AddComponent<Framework::Objects::ObjectBehaviour>();
    ob->SetPosition(1, 2, 3);
    ob->SetScale(2, 2, 2);
    ob->SetRotation(0, 90, 0);
    EXPECT_EQ(o->transform()->localPosition(), glm::vec3(1, 2, 3));
    ExpectNear(o->transform()->forward(), {1, 0, 0});
    EXPECT_EQ(o->GetComponent<SortingGroup>(), nullptr);
    EXPECT_EQ(ob->GetSorting(), 0);  // attaches a group
    ASSERT_NE(o->GetComponent<SortingGroup>(), nullptr);
    ob->SetSorting(7);
    EXPECT_EQ(o->GetComponent<SortingGroup>()->sortingOrder, 7);
    EXPECT_EQ(ob->GetSorting(), 7);
}

}  // namespace
