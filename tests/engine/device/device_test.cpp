/*
 * Checks the static Device state that game code reads: mouse button edges as a behaviour sees them
 * over engine frames, then screen, safe area and touches read back directly. The state is shared
 * by the whole process, so each test starts with Reset.
 */
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/device/device.h"

#include <gtest/gtest.h>

namespace velde {
namespace {

struct MouseProbe : Behaviour {
    std::vector<std::string> seen;
    void Update() override {
        if (Device::GetMouseButtonDown(0)) seen.push_back("down");
        if (Device::GetMouseButton(0)) seen.push_back("held");
        if (Device::GetMouseButtonUp(0)) seen.push_back("up");
    }
};

TEST(DeviceTest, MouseEdgesLastOneFrame) {
    Device::Reset();
    Engine engine(std::make_unique<ManualClock>());
    auto* probe = SceneObject::Create("p")->AddComponent<MouseProbe>();
    Device::SetMouseButton(0, true);
    // The first frame sees both the press and the held button, the second only the held button.
    // After the release one frame sees "up" and the next sees nothing.
    engine.RunFrames(2);
    Device::SetMouseButton(0, false);
    engine.RunFrames(2);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"down", "held", "held", "up"}));
}

TEST(DeviceTest, ScreenSafeAreaTouches) {
    Device::Reset();
    EXPECT_EQ(Device::screenWidth(), 1080);
    Device::SetScreenSize(1920, 1080);
    EXPECT_EQ(Device::safeArea(), (Rect{0, 0, 1920, 1080}));
    Device::SetSafeArea({80, 0, 1760, 1080});
    EXPECT_TRUE(Device::safeArea().Contains({100, 10}));
    EXPECT_FALSE(Device::safeArea().Contains({10, 10}));
    Device::SetTouches({Touch{3, {5, 6}, {1, 0}, TouchPhase::Moved, 1}});
    EXPECT_EQ(Device::touchCount(), 1);
    EXPECT_EQ(Device::GetTouch(0).fingerId, 3);
    // An index past the last touch yields a touch with finger 0 instead of failing.
    EXPECT_EQ(Device::GetTouch(5).fingerId, 0);
    Device::SetDeviceModel("Pixel Test");
    EXPECT_EQ(Device::deviceModel(), "Pixel Test");
}

}  // namespace
}  // namespace velde
