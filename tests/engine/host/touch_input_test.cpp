// A touch and mouse timeline replayed from a file: the device holds each frame's touches
// before the frame runs; a bad file fails the run before it starts.
#include "engine/host/host.h"
#include "engine/host/touch_input.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/device/device.h"
#include "tests/support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace velde {
namespace {

// Writes what the device holds in every fixed step.
struct InputLog : Behaviour {
    std::vector<std::string>* seen = nullptr;
    void FixedUpdate() override {
        // Starts with the frame number, so a frame without touches or mouse still leaves a line
        // such as "1:".
        std::string line = fmt::format("{0}:", Time::frameCount());
        for (const Touch& t : Device::touches())
            line += fmt::format(" {0}({1},{2}){3}", t.fingerId, t.position.x, t.position.y, EnumName(t.phase));
        // The position is written only while the button is held, so a line without "mouse" means
        // the button is up.
        if (Device::GetMouseButton(0)) line += fmt::format(" mouse({0},{1})", Device::mousePosition().x, Device::mousePosition().y);
        seen->push_back(line);
    }
};

class TouchInputTest : public ::testing::Test {
protected:
    TouchInputTest() {
        Settings::Current().Clear();
        options_.fps = 50;  // one fixed step a frame on the stepped clock
        options_.frames = 6;
    }
    // The device keeps its state after the run, so touches and button are released here to keep
    // them out of later tests.
    ~TouchInputTest() override {
        Device::SetTouches({});
        Device::SetMouseButton(0, false);
    }
    int Run(const std::string& text) {
        const std::string path = (dir_ / "input.json").string();
        std::ofstream(path) << text;
        options_.observers = {MakeTouchInputObserver(path)};
        return RunHost(options_, [this](Engine&) { SceneObject::Create("Log")->AddComponent<InputLog>()->seen = &seen_; });
    }
    test::TempDir dir_;
    HostOptions options_;
    std::vector<std::string> seen_;
    LogCapture log_;
};

TEST_F(TouchInputTest, EachFrameSeesTheTimeline) {
    // The file gives only positions: the place in the list becomes the finger id, and the phase
    // comes from comparison with the frame before. In frame 3 finger 0 is still at (120,80), so it
    // is Stationary, while finger 1 is new and Began. In frame 4 finger 0 has Moved, and finger 1
    // is simply gone, with no Ended entry. Frame 6 names only the button.
    ASSERT_EQ(Run(R"([{"frame": 2, "touches": [[120, 80]]},
                      {"frame": 3, "touches": [[120, 80], [10, 10]]},
                      {"frame": 4, "touches": [[140, 60]]},
                      {"frame": 5, "touches": [], "mouse": [30, 40], "button": true},
                      {"frame": 6, "button": false}])"),
              0);
    EXPECT_EQ(seen_, (std::vector<std::string>{"1:", "2: 0(120,80)Began", "3: 0(120,80)Stationary 1(10,10)Began",
                                               "4: 0(140,60)Moved", "5: mouse(30,40)", "6:"}));
}

TEST_F(TouchInputTest, ABadTimelineFailsBeforeTheFirstFrame) {
    // In turn: not an array, no frame, a frame below 1, a touch with one coordinate, a mouse that
    // is not a pair, a button that is not a boolean, and text that is not JSON.
    for (const char* bad : {"{}", R"([{"touches": []}])", R"([{"frame": 0}])", R"([{"frame": 1, "touches": [[1]]}])",
                            R"([{"frame": 1, "mouse": "here"}])", R"([{"frame": 1, "button": 1}])", "not json"}) {
        // Both collect across runs, so they are emptied to make each check speak for its own case.
        seen_.clear();
        log_.Clear();
        EXPECT_EQ(Run(bad), 1) << bad;
        EXPECT_TRUE(seen_.empty()) << bad;
        ASSERT_FALSE(log_.entries().empty()) << bad;
        // The first line logged must name the option, so the user can tell which argument was
        // refused.
        EXPECT_NE(log_.entries().front().message.find("--input"), std::string::npos) << log_.entries().front().message;
    }
}

}  // namespace
}  // namespace velde
