// Screen adaptation on real screen shapes: the canvas match, the safe-area panels, the
// narrowed panels and widened backgrounds of wide screens, and half-screen elements. The
// layouts are stored objects, as a UI layout carries them.
#include "framework/ui/screen_adapt.h"
#include "framework/ui/ui_root.h"

#include "engine/content/serialized_object.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/device/device.h"
#include "engine/render/register.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace Framework {
namespace {

using velde::Device;
using velde::SceneObject;
using velde::ui::RectTransform;

// A canvas fitted by CanvasAdapter, with a safe-area panel and a background panel whose
// full-screen image BgAdapter widens.
constexpr const char* kLayout = R"({"objects": [
  {"name": "Canvas", "rect": {},
   "components": [{"type": "Canvas"}, {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize"}},
                  {"type": "CanvasAdapter"}],
   "children": [
     {"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "components": [{"type": "SafeAreaAdapter"}]},
     {"name": "Bg", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      "components": [{"type": "BgAdapter", "fields": {"fullBgImage": {"$ref": "Canvas/Bg/Picture"}}}],
      "children": [{"name": "Picture", "rect": {"sizeDelta": [1280, 720]}, "components": [{"type": "Image"}]}]}
   ]}
]})";

class ScreenAdaptTest : public ::testing::Test {
protected:
    ScreenAdaptTest() : clock_(new velde::ManualClock), engine_(std::unique_ptr<velde::Clock>(clock_)) {
        velde::RegisterRenderTypes();
        velde::ui::RegisterUITypes();
        RegisterScreenAdaptComponents();
        Device::Reset();
        velde::RenderScreen::SetSource([] { return velde::ScreenSize{Device::screenWidth(), Device::screenHeight()}; });
        // The shared safe area is computed once per process; each case starts a fresh one.
        SafeAreaAdapter::ANCHOR_MIN = SafeAreaAdapter::ANCHOR_MAX = glm::vec2(0.0f);
    }
    ~ScreenAdaptTest() override {
        velde::RenderScreen::SetSource({});
        Device::Reset();
        SafeAreaAdapter::ANCHOR_MIN = SafeAreaAdapter::ANCHOR_MAX = glm::vec2(0.0f);
    }
    // A frame, then the canvases placed on the screen as drawing them does.
    void Frame() {
        clock_->Advance(1.0 / 60);
        engine_.RunFrame();
        velde::ui::Canvas::UpdateAllLayouts();
    }
    // The layout read on a screen of that size (the behaviours wake as it is read).
    void Load() {
        ASSERT_TRUE(velde::ReadSceneObjects(std::string_view(kLayout), "layout"));
        Frame();
    }
    template <typename T>
    static T* Get(const char* path) {
        SceneObject* o = SceneObject::Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    velde::ManualClock* clock_;
    velde::Engine engine_;
    velde::LogCapture log_;
};

struct ScreenCase {
    int width, height;
    velde::Rect safeArea;  // empty: the whole screen
    float match;           // 0 width, 1 height
    float scaleFactor;     // canvas pixels per reference unit
    bool fullScreen;
    glm::vec2 bgAnchorMin, bgAnchorMax;
    float bgScale;
    glm::vec2 safeMin, safeMax;
};

void ExpectNear(glm::vec2 actual, glm::vec2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

TEST_F(ScreenAdaptTest, ScreensWithAndWithoutSafeAreas) {
    const glm::vec2 zero(0.0f), one(1.0f), narrowMin(0.04f, 0.0f), narrowMax(0.96f, 1.0f);
    const ScreenCase cases[] = {
        // A wide phone: match height, full-screen (2.1667 >= 2.01), 4 % margins, the background
        // widened by ceil(2383.3) / 1000 / (16 / 9).
        {2340, 1080, {}, 1, 1.5f, true, narrowMin, narrowMax, 2.384f / (1280.0f / 720.0f), zero, one},
        {2340, 1080, {88, 0, 2164, 1080}, 1, 1.5f, true, narrowMin, narrowMax, 2.384f / (1280.0f / 720.0f),
         {88.0f / 2340, 0}, {2252.0f / 2340, 1}},
        // Exactly 16:9: match height, nothing narrowed or widened.
        {1920, 1080, {}, 1, 1.5f, false, zero, one, 1, zero, one},
        {1920, 1080, {0, 40, 1920, 1040}, 1, 1.5f, false, zero, one, 1, {0, 40.0f / 1080}, one},
        // 4:3 tablets: match width.
        {2048, 1536, {}, 0, 1.6f, false, zero, one, 1, zero, one},
        {1024, 768, {}, 0, 0.8f, false, zero, one, 1, zero, one},
        {1024, 768, {0, 0, 1024, 748}, 0, 0.8f, false, zero, one, 1, zero, {1, 748.0f / 768}},
        // Portrait: match width.
        {1080, 1920, {}, 0, 0.84375f, false, zero, one, 1, zero, one},
        {1080, 1920, {0, 96, 1080, 1744}, 0, 0.84375f, false, zero, one, 1, {0, 0.05f}, {1, 1840.0f / 1920}},
    };
    for (const ScreenCase& c : cases) {
        const std::string what = fmt::format("{0}x{1} safe area {2}x{3}", c.width, c.height, c.safeArea.width,
                                             c.safeArea.height);
        Device::SetScreenSize(c.width, c.height);
        if (c.safeArea.width > 0) Device::SetSafeArea(c.safeArea);
        SafeAreaAdapter::ANCHOR_MIN = SafeAreaAdapter::ANCHOR_MAX = glm::vec2(0.0f);
        Load();

        auto* scaler = Get<velde::ui::CanvasScaler>("Canvas");
        ASSERT_NE(scaler, nullptr) << what;
        EXPECT_EQ(scaler->referenceResolution, glm::vec2(1280, 720)) << what;
        EXPECT_EQ(scaler->matchWidthOrHeight, c.match) << what;
        EXPECT_NEAR(Get<velde::ui::Canvas>("Canvas")->scaleFactor, c.scaleFactor, 1e-5f) << what;
        auto* adapter = Get<CanvasAdapter>("Canvas");
        EXPECT_EQ(adapter->sWidth, c.width) << what;
        EXPECT_EQ(adapter->sHeight, c.height) << what;

        auto* bg = Get<BgAdapter>("Canvas/Bg");
        EXPECT_EQ(bg->isFullScreen(), c.fullScreen) << what;
        ExpectNear(Get<RectTransform>("Canvas/Bg")->anchorMin(), c.bgAnchorMin, what + " bg anchorMin");
        ExpectNear(Get<RectTransform>("Canvas/Bg")->anchorMax(), c.bgAnchorMax, what + " bg anchorMax");
        const glm::vec3 scale = SceneObject::Find("Canvas/Bg/Picture")->transform()->localScale();
        EXPECT_NEAR(scale.x, c.bgScale, 1e-4f) << what;
        EXPECT_EQ(scale.x, scale.y) << what;
        EXPECT_EQ(scale.x, scale.z) << what;

        ExpectNear(SafeAreaAdapter::ANCHOR_MIN, c.safeMin, what + " ANCHOR_MIN");
        ExpectNear(SafeAreaAdapter::ANCHOR_MAX, c.safeMax, what + " ANCHOR_MAX");
        auto* panel = Get<RectTransform>("Canvas/Panel");
        ExpectNear(panel->anchorMin(), c.safeMin, what + " panel anchorMin");
        ExpectNear(panel->anchorMax(), c.safeMax, what + " panel anchorMax");
        // The panel's own rectangle is the safe area in canvas units.
        const float w = float(c.width) / c.scaleFactor, h = float(c.height) / c.scaleFactor;
        EXPECT_NEAR(panel->rect().width, w * (c.safeMax.x - c.safeMin.x), 1e-2f) << what;
        EXPECT_NEAR(panel->rect().height, h * (c.safeMax.y - c.safeMin.y), 1e-2f) << what;

        velde::DestroyImmediate(SceneObject::Find("Canvas"));
    }
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(ScreenAdaptTest, TheFullScreenPhoneModelsInAnyLetterCase) {
    // A 4:3 screen: only the model makes it full-screen; the background stays (not wider than 16:9).
    Device::SetScreenSize(1024, 768);
    for (const char* model : {"iPhone10,6", "IPHONE10,3", "Apple iphone10,3 (GSM)"}) {
        Device::SetDeviceModel(model);
        Load();
        EXPECT_TRUE(Get<BgAdapter>("Canvas/Bg")->isFullScreen()) << model;
        EXPECT_NEAR(Get<RectTransform>("Canvas/Bg")->anchorMin().x, 0.04f, 1e-6f) << model;
        EXPECT_EQ(SceneObject::Find("Canvas/Bg/Picture")->transform()->localScale(), glm::vec3(1.0f)) << model;
        velde::DestroyImmediate(SceneObject::Find("Canvas"));
    }
    Device::SetDeviceModel("iPhone10,4");
    Load();
    EXPECT_FALSE(Get<BgAdapter>("Canvas/Bg")->isFullScreen());
}

TEST_F(ScreenAdaptTest, ACanvasFollowsTheScreenAndKeepsAScriptedResolutionUntilItChanges) {
    Device::SetScreenSize(2340, 1080);
    auto* root = SceneObject::Create("UIRoot")->AddComponent<UI::UIRoot>();
    SceneObject* hud = root->CreateUICanvas("Hud", 0);
    auto* scaler = hud->GetComponent<velde::ui::CanvasScaler>();
    // The root's canvases come with the adapter, which matches height here at once.
    ASSERT_NE(hud->GetComponent<CanvasAdapter>(), nullptr);
    EXPECT_EQ(scaler->matchWidthOrHeight, 1.0f);
    // A resolution the scripts set stays while the screen does.
    ASSERT_TRUE(root->SetCanvasResolution("Hud", 1920, 1080, 0.5f));
    Frame();
    Frame();
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1920, 1080));
    EXPECT_EQ(scaler->matchWidthOrHeight, 0.5f);
    // The phone turns: adapted again.
    Device::SetScreenSize(1080, 2340);
    Frame();
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1280, 720));
    EXPECT_EQ(scaler->matchWidthOrHeight, 0.0f);
    EXPECT_EQ(hud->GetComponent<CanvasAdapter>()->sHeight, 2340);
    EXPECT_NEAR(hud->GetComponent<velde::ui::Canvas>()->scaleFactor, 1080.0f / 1280.0f, 1e-5f);
}

TEST_F(ScreenAdaptTest, TheSafeAreaIsSharedAndScriptsMoveEveryPanel) {
    Device::SetScreenSize(2000, 1000);
    Device::SetSafeArea({100, 0, 1800, 1000});
    Load();
    ExpectNear(SafeAreaAdapter::ANCHOR_MIN, {0.05f, 0}, "first panel");
    // The device reports another area later: the values the first panel computed stay, and a
    // panel started now takes them.
    Device::SetSafeArea({0, 0, 2000, 1000});
    SceneObject* second = SceneObject::Create("Second", SceneObject::Find("Canvas")->transform());
    velde::ui::EnsureRectTransform(*second);
    second->AddComponent<SafeAreaAdapter>();
    Frame();
    ExpectNear(second->GetComponent<RectTransform>()->anchorMin(), {0.05f, 0}, "second panel");
    // Written shared values move both panels in the next frame.
    SafeAreaAdapter::ANCHOR_MIN = {0.1f, 0.0f};
    SafeAreaAdapter::ANCHOR_MAX = {0.9f, 1.0f};
    Frame();
    for (const char* path : {"Canvas/Panel", "Canvas/Second"}) {
        ExpectNear(Get<RectTransform>(path)->anchorMin(), {0.1f, 0}, path);
        ExpectNear(Get<RectTransform>(path)->anchorMax(), {0.9f, 1}, path);
        ExpectNear(Get<SafeAreaAdapter>(path)->anchorMax, {0.9f, 1}, path);
    }
    // A panel's anchors moved by hand stay until the shared values differ from what it applied.
    Get<RectTransform>("Canvas/Panel")->SetAnchorMin({0, 0});
    Frame();
    ExpectNear(Get<RectTransform>("Canvas/Panel")->anchorMin(), {0, 0}, "moved by hand");
}

TEST_F(ScreenAdaptTest, AnEmptySafeAreaCountsAsTheWholeScreen) {
    Device::SetScreenSize(1920, 1080);
    Device::SetSafeArea({0, 0, 0, 0});
    Load();
    ExpectNear(SafeAreaAdapter::ANCHOR_MIN, {0, 0}, "min");
    ExpectNear(SafeAreaAdapter::ANCHOR_MAX, {1, 1}, "max");
    ExpectNear(Get<RectTransform>("Canvas/Panel")->anchorMax(), {1, 1}, "panel");
}

TEST_F(ScreenAdaptTest, HalfScreenElementsCoverTheirHalfOfTheRoot) {
    ASSERT_TRUE(velde::ReadSceneObjects(std::string_view(R"({"objects": [
      {"name": "Root", "rect": {"sizeDelta": [1280, 720]}, "children": [
        {"name": "Left", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         "components": [{"type": "HalfScreenAdpater", "fields": {"rootRectTransform": {"$ref": "Root"}}}]},
        {"name": "Right", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         "components": [{"type": "HalfScreenAdpater",
                         "fields": {"rootRectTransform": {"$ref": "Root"}, "leftHalf": false}}]}]}]})"),
                                         "halves"));
    Frame();
    auto* left = Get<RectTransform>("Root/Left");
    auto* right = Get<RectTransform>("Root/Right");
    EXPECT_EQ(left->offsetMin(), glm::vec2(0, 0));
    EXPECT_EQ(left->offsetMax(), glm::vec2(-640, 0));
    EXPECT_EQ(right->offsetMin(), glm::vec2(640, 0));
    EXPECT_EQ(right->offsetMax(), glm::vec2(0, 0));
    EXPECT_EQ(left->rect().width, 640.0f);
    EXPECT_EQ(right->GetWorldCorners()[0].x, left->GetWorldCorners()[3].x);
}

}  // namespace
}  // namespace Framework
