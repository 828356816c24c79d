// The world camera's controller on the manual clock, with a real script state: the late-step
// script event, guide shots (how long they hold the event back, the field of view on the way,
// the two actions), aborting a shot, where shots go and come back to, and the current
// controller for the scripts.
#include "framework/scene/camera_controller.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "framework/app/bindings.h"
#include "framework/base/services.h"
#include "lua/error.h"
#include "lua/state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using velde::SceneObject;

class CameraControllerTest : public testing::Test {
protected:
    CameraControllerTest() : engine_(MakeClock()) {
        Framework::RegisterAllBindings(lua_);
        Framework::Services::Current().SetScriptState(&lua_);
        lua_.DoString(R"(
            lateUpdates = 0
            function CameraController:OnCameraLateUpdate() lateUpdates = lateUpdates + 1 end
        )", "camera_test");
        clock_->Advance(1.0);
        engine_.RunFrame();
    }
    ~CameraControllerTest() override {
        Framework::Services::Current().SetScriptState(nullptr);
        engine_.Shutdown();
    }

    std::unique_ptr<velde::Clock> MakeClock() {
        auto clock = std::make_unique<velde::ManualClock>();
        clock_ = clock.get();
        return clock;
    }

    // A camera object at position, woken with its controller's fields set first (as scene data
    // sets them).
    CameraController* MakeController(glm::vec3 position, glm::vec3 guidePosition, float guideFieldOfView) {
        SceneObject* go = SceneObject::Create("Main Camera");
        go->SetActive(false);
        go->transform()->SetPosition(position);
        camera_ = go->AddComponent<velde::Camera>();
        camera_->fieldOfView = 60;
        auto* c = go->AddComponent<CameraController>();
        c->guidePosition = guidePosition;
        c->guideFieldOfView = guideFieldOfView;
        go->SetActive(true);
        return c;
    }

    int LateUpdates() {
        lua_getglobal(lua_.L(), "lateUpdates");
        const int n = static_cast<int>(lua_tointeger(lua_.L(), -1));
        lua_pop(lua_.L(), 1);
        return n;
    }

    // One frame of dt; true when the script event came in it.
    bool Frame(double dt = 0.05) {
        const int before = LateUpdates();
        clock_->Advance(dt);
        engine_.RunFrame();
        return LateUpdates() > before;
    }

    velde::ManualClock* clock_ = nullptr;
    velde::Engine engine_;
    velde::lua::State lua_;
    velde::Camera* camera_ = nullptr;
};

TEST_F(CameraControllerTest, AGuideShotHoldsTheEventBackForExactlyItsLengthWithTheFieldOfViewOnTheWay) {
    CameraController* c = MakeController({0, 0, 0}, {0, 0, 10}, 30);
    std::vector<std::string> actions;
    c->OnStartCompleteAction = [&] {
        char line[64];
        std::snprintf(line, sizeof line, "approach %.3f %.3f", camera_->fieldOfView, c->transform()->localPosition().z);
        actions.push_back(line);
    };
    c->OnCompleteAction = [&] { actions.push_back(std::string("shot, showGuide ") + (c->showGuide ? "on" : "off")); };
    EXPECT_TRUE(Frame());

    c->showGuide = true;
    const double start = velde::Time::time() + 0.05;  // the frame that builds the shot
    std::vector<double> silent;
    bool raised = false;
    for (int i = 0; i < 40 && !raised; ++i) {
        raised = Frame();
        const double t = velde::Time::time() - start;
        if (!raised) silent.push_back(t);
        if (std::abs(t - 0.1) < 1e-6) {
            // Halfway through the approach in game time: halfway in field of view; the move
            // itself follows the default ease (OutQuad: three quarters of the way).
            EXPECT_FLOAT_EQ(camera_->fieldOfView, 45);
            EXPECT_NEAR(c->transform()->localPosition().z, 7.5f, 1e-4);
        }
        if (std::abs(t - 0.6) < 1e-6) {
            EXPECT_FLOAT_EQ(camera_->fieldOfView, 30);
            EXPECT_EQ(actions.size(), 1u);
        }
    }
    // 0 s (the frame that builds it) to 1.35 s: 28 frames of 0.05 s, the 1.4 s of the shot.
    ASSERT_EQ(silent.size(), 28u);
    EXPECT_NEAR(silent.front(), 0, 1e-6);
    EXPECT_NEAR(silent.back(), 1.35, 1e-6);
    EXPECT_NEAR(velde::Time::time() - start, 1.4, 1e-6);
    EXPECT_EQ(actions, (std::vector<std::string>{"approach 30.000 10.000", "shot, showGuide off"}));
    EXPECT_FALSE(c->showGuide);
    EXPECT_EQ(c->_sequence, nullptr);
    EXPECT_FLOAT_EQ(camera_->fieldOfView, 60);
    EXPECT_NEAR(c->transform()->localPosition().z, 0, 1e-5);
    EXPECT_TRUE(Frame());
}

TEST_F(CameraControllerTest, ClearingShowGuideAbortsTheShotWhereItIs) {
    CameraController* c = MakeController({0, 0, 0}, {4, 0, 0}, 20);
    bool completed = false;
    c->OnCompleteAction = [&] { completed = true; };
    c->showGuide = true;
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(Frame());  // into the stay
    EXPECT_FLOAT_EQ(camera_->fieldOfView, 20);
    c->showGuide = false;
    EXPECT_TRUE(Frame());
    EXPECT_FLOAT_EQ(camera_->fieldOfView, 60);
    EXPECT_FLOAT_EQ(c->transform()->localPosition().x, 4);
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(Frame());
    EXPECT_FALSE(completed);
    EXPECT_FLOAT_EQ(c->transform()->localPosition().x, 4);
}

TEST_F(CameraControllerTest, ShotsGoToTheWakingPlaceByDefaultAndComeBackToWhereTheyBegan) {
    // No guide position: the place the camera woke at; no guide field of view: the camera's.
    CameraController* c = MakeController({1, 2, 3}, {0, 0, 0}, 0);
    EXPECT_EQ(c->guidePosition, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(c->guideFieldOfView, 60);

    c->transform()->SetLocalPosition({5, 5, 5});
    c->showGuide = true;
    for (int i = 0; i < 6; ++i) Frame();  // the approach is over
    EXPECT_EQ(c->transform()->localPosition(), glm::vec3(1, 2, 3));
    while (c->showGuide) Frame();
    EXPECT_EQ(c->transform()->localPosition(), glm::vec3(5, 5, 5));

    // A second shot, asked for after the first ended, comes back to where the camera is then.
    Frame();
    c->transform()->SetLocalPosition({-2, 0, 0});
    c->showGuide = true;
    int frames = 0;
    while (c->showGuide && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 29);  // the frame that builds it, then 1.4 s
    EXPECT_EQ(c->transform()->localPosition(), glm::vec3(-2, 0, 0));
}

TEST_F(CameraControllerTest, TheCurrentControllerAnswersTheScriptsUntilDisposed) {
    EXPECT_THROW(lua_.DoString("return CameraController.GetCameraAreaPos()", "no_controller"), velde::lua::Error);
    CameraController* c = MakeController({0, 0, 0}, {0, 0, 1}, 10);
    c->cameraAreaPos = {1, 45, -30};
    lua_.DoString(R"(
        local c = CameraController.ins
        area = CameraController.GetCameraAreaPos()
        shotDone = 0
        c.OnCompleteAction = function() shotDone = shotDone + 1 end
        c.startDuration = 0.05; c.stayDuration = 0; c.backDuration = 0.05
        c.showGuide = true
    )", "controller");
    lua_getglobal(lua_.L(), "area");
    lua_getfield(lua_.L(), -1, "x");
    EXPECT_EQ(lua_tonumber(lua_.L(), -1), 1);
    lua_pop(lua_.L(), 2);
    for (int i = 0; i < 5; ++i) Frame();
    lua_.DoString("assert(shotDone == 1, 'the action came ' .. shotDone .. ' times')", "action");

    // A shot running when the controller is disposed is dropped without its actions.
    c->showGuide = true;
    Frame();
    ASSERT_NE(c->_sequence, nullptr);
    const auto shot = c->_sequence;
    c->Dispose();
    EXPECT_FALSE(shot->IsActive());
    EXPECT_FALSE(c->OnCompleteAction);
    EXPECT_THROW(lua_.DoString("return CameraController.GetCameraAreaPos()", "disposed"), velde::lua::Error);
}

}  // namespace
