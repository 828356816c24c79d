// The UI root: its camera and event system, the canvas registry (ids kept for the root's
// lifetime), resolutions, and replacing the camera.
#include "framework/ui/ui_root.h"
#include "framework/ui/camera_setting_platform.h"

#include "engine/core/engine.h"
#include "engine/device/device.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Framework::UI {
namespace {

using velde::SceneObject;

class UIRootTest : public ::testing::Test {
protected:
    // The engine takes ownership of the clock and the fixture keeps a raw pointer to advance it.
    // clock_ is declared before engine_, so it is already set when the engine's constructor
    // argument is built from it.
    UIRootTest() : clock_(new velde::ManualClock), engine_(std::unique_ptr<velde::Clock>(clock_)) {
        velde::RenderScreen::SetSize(2340, 1080);
        rootObj_ = SceneObject::Create("UIRoot");
        root_ = rootObj_->AddComponent<UIRoot>();
    }
    // The screen size is static state that outlives the fixture, so it is set again for the tests
    // that run after this one.
    ~UIRootTest() override { velde::RenderScreen::SetSize(1080, 1920); }
    // Destroyed objects go away when a frame runs, so tests call this before checking that
    // something is gone.
    void Frame() {
        clock_->Advance(1.0 / 60);
        engine_.RunFrame();
    }
    velde::ManualClock* clock_;
    velde::Engine engine_;
    SceneObject* rootObj_;
    UIRoot* root_;
};

TEST_F(UIRootTest, TheRootMakesItsCameraAndEventSystem) {
    velde::Camera* cam = root_->GetUICamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->sceneObject()->name(), "UICamera");
    EXPECT_EQ(cam->transform()->parent(), rootObj_->transform());
    EXPECT_EQ(cam->clearFlags, velde::CameraClearFlags::Depth);
    EXPECT_TRUE(cam->orthographic);
    // A mask with one bit set: the camera draws the UI layer and no other.
    EXPECT_EQ(cam->cullingMask, 1 << velde::LayerMask::NameToLayer("UI"));
    EXPECT_NE(cam->sceneObject()->GetComponent<CameraSettingPlatform>(), nullptr);
    velde::Transform* events = rootObj_->transform()->Find("EventSystem");
    ASSERT_NE(events, nullptr);
    EXPECT_NE(events->GetComponent<velde::ui::EventSystem>(), nullptr);
}

TEST_F(UIRootTest, ACanvasIsMadeOnceAndItsIdOutlivesIt) {
    SceneObject* hud = root_->CreateUICanvas("Hud", 10);
    ASSERT_NE(hud, nullptr);
    // Asking for a known id returns the existing canvas and ignores the new order, which is why
    // sortingOrder is still 10 below.
    EXPECT_EQ(root_->CreateUICanvas("Hud", 20), hud);
    auto* canvas = hud->GetComponent<velde::ui::Canvas>();
    EXPECT_EQ(canvas->sortingOrder, 10);
    EXPECT_EQ(canvas->renderMode, velde::ui::RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(canvas->worldCamera.get(), root_->GetUICamera());
    EXPECT_EQ(hud->layer(), velde::LayerMask::NameToLayer("UI"));
    EXPECT_EQ(hud->transform()->parent(), rootObj_->transform());
    auto* scaler = hud->GetComponent<velde::ui::CanvasScaler>();
    EXPECT_EQ(scaler->uiScaleMode, velde::ui::ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1280, 720));
    EXPECT_NE(hud->GetComponent<velde::ui::GraphicRaycaster>(), nullptr);

    root_->ShowUICanvas("Hud", false);
    EXPECT_FALSE(hud->activeSelf());
    root_->ShowUICanvas("Nobody", false);  // nothing

    // An id that was never registered is reported by the return value, without an exception.
    EXPECT_FALSE(root_->SetCanvasResolution("Never", 100, 100, 0.5f));
    EXPECT_TRUE(root_->SetCanvasResolution("Hud", 1920, 1080, 0.5f));
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1920, 1080));
    EXPECT_EQ(scaler->matchWidthOrHeight, 0.5f);

    root_->CreateUICanvas("Popup", 30);
    root_->ClearUICanvas();
    Frame();
    EXPECT_EQ(SceneObject::Find("Hud"), nullptr);
    EXPECT_EQ(SceneObject::Find("Popup"), nullptr);
    // The ids stay listed in creation order although both canvases are gone. That is what makes
    // the calls below treat them as used up rather than unknown.
    EXPECT_THAT(root_->canvasIds(), ::testing::ElementsAre("Hud", "Popup"));
    EXPECT_EQ(root_->GetUICanvas("Hud"), nullptr);
    // A used id cannot be taken again: the result is null, not a fresh canvas.
    EXPECT_EQ(root_->CreateUICanvas("Hud", 10), nullptr);
    // For a destroyed canvas this returns false, whereas ShowUICanvas and DestroyUICanvas throw.
    EXPECT_FALSE(root_->SetCanvasResolution("Hud", 1, 1, 0));
    // A destroyed canvas's id is an error for the caller; clearing skips it and still
    // destroys the canvases registered after it.
    EXPECT_THROW(root_->ShowUICanvas("Hud", true), std::runtime_error);
    EXPECT_THROW(root_->DestroyUICanvas("Popup"), std::runtime_error);
    root_->CreateUICanvas("Late", 40);
    EXPECT_NO_THROW(root_->ClearUICanvas());
    Frame();
    EXPECT_EQ(SceneObject::Find("Late"), nullptr);
    // By now the three registered ids all belong to destroyed canvases, so this clear has nothing
    // left to destroy and must still get through.
    EXPECT_NO_THROW(root_->ClearUICanvas());
}

// A new layer name applies to canvases made afterwards; those made before keep theirs.
TEST_F(UIRootTest, TheLayerNameAppliesToLaterCanvases) {
    SceneObject* before = root_->CreateUICanvas("Before", 0);
    // This is a static member shared by all roots, so it is set back straight after the one
    // creation that needs it, before the checks.
    UIRoot::UICullingMaskTag = "Water";
    SceneObject* after = root_->CreateUICanvas("After", 0);
    UIRoot::UICullingMaskTag = "UI";
    EXPECT_EQ(before->layer(), velde::LayerMask::NameToLayer("UI"));
    EXPECT_EQ(after->layer(), velde::LayerMask::NameToLayer("Water"));
}

// The canvas adapter chooses the match at once: height on screens at least 16:9 wide, else width.
TEST_F(UIRootTest, ANewCanvasMatchesWidthOrHeightByTheScreensShape) {
    // The first entry names std::tuple so that the braced ones after it take its type. 1920 x 1080
    // is exactly 16:9 and must count as wide; 1024 x 768 is 1.33 and falls back to width.
    for (auto [w, h, match] : {std::tuple{2340, 1080, 1.0f}, {1920, 1080, 1.0f}, {1024, 768, 0.0f}, {1080, 1920, 0.0f}}) {
        // The device and the render screen keep separate sizes, so both are set and agree for each
        // shape.
        velde::Device::SetScreenSize(w, h);
        velde::RenderScreen::SetSize(w, h);
        // A new id for each shape, since a repeated one would return the earlier canvas with the
        // match already chosen for it.
        const std::string id = "Hud" + std::to_string(w) + "x" + std::to_string(h);
        auto* scaler = root_->CreateUICanvas(id, 0)->GetComponent<velde::ui::CanvasScaler>();
        EXPECT_EQ(scaler->matchWidthOrHeight, match) << id;
        EXPECT_EQ(scaler->referenceResolution, glm::vec2(1280, 720)) << id;
    }
    // The fixture's destructor sets the render screen but not the device, so the device is reset
    // here.
    velde::Device::Reset();
}

TEST_F(UIRootTest, ANewCameraReplacesTheOldOneForEveryCanvas) {
    SceneObject* hud = root_->CreateUICanvas("Hud", 0);
    // A Ref turns false once its object is destroyed, so it can be tested after the swap where a
    // raw pointer would dangle.
    velde::Ref<SceneObject> oldCamera(root_->GetUICamera()->sceneObject());
    EXPECT_FALSE(root_->SetCamera(nullptr));
    // Passing the object already in use is accepted and must not destroy it; the steps below still
    // count on it.
    EXPECT_TRUE(root_->SetCamera(oldCamera.get()));
    SceneObject* go = SceneObject::Create("MyCamera");
    auto* cam = go->AddComponent<velde::Camera>();
    EXPECT_TRUE(root_->SetCamera(go));
    EXPECT_EQ(root_->GetUICamera(), cam);
    EXPECT_EQ(go->transform()->parent(), rootObj_->transform());
    EXPECT_EQ(hud->GetComponent<velde::ui::Canvas>()->worldCamera.get(), cam);
    // Between the swap and the next frame the old object can still be reached, but its name
    // already reads empty. After the frame the Ref itself is empty.
    EXPECT_EQ(oldCamera->name(), "");
    Frame();
    EXPECT_FALSE(oldCamera);
    // A camera-less object leaves the canvases without a camera.
    EXPECT_TRUE(root_->SetCamera(SceneObject::Create("Empty")));
    EXPECT_EQ(root_->GetUICamera(), nullptr);
    EXPECT_EQ(hud->GetComponent<velde::ui::Canvas>()->worldCamera.get(), nullptr);
}

}  // namespace
}  // namespace Framework::UI
