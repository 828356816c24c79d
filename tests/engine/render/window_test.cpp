// The window in-process under SDL's dummy driver: the mouse becomes touch 0, and closing the
// window quits the app in order.

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/device/device.h"
#include "engine/host/frame_observer.h"
#include "engine/host/host.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace velde::test {
namespace {

// Records the touches each frame and whether the quit came.
class TouchRecorder : public Behaviour {
public:
    static inline std::vector<std::vector<Touch>> frames;
    static inline bool quit = false;
    void Update() override { frames.push_back(Device::touches()); }
    void OnApplicationQuit() override { quit = true; }
};

// Plays the user: a press, a drag and a release, then a click on the window's close button.
class User : public FrameObserver {
public:
    void BeforeFrame(Engine&, int frame) override {
        SDL_Event e{};
        auto mouse = [&](Uint32 type, int x, int y) {
            e = {};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.x = x;
                e.motion.y = y;
            } else {
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = x;
                e.button.y = y;
            }
            SDL_PushEvent(&e);
        };
        if (frame == 2) mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
        if (frame == 3) mouse(SDL_MOUSEMOTION, 30, 20);
        if (frame == 5) mouse(SDL_MOUSEBUTTONUP, 30, 20);
        if (frame == 7) {
            e = {};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    }
};

TEST(WindowTest, TheMouseIsTouchZeroAndClosingQuitsInOrder) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    TouchRecorder::frames.clear();
    TouchRecorder::quit = false;
    HostOptions options;
    options.fps = 0;
    options.frames = 50;
    options.screenWidth = 100;
    options.screenHeight = 200;
    // The user's events go in before the window reads them.
    options.observers = {std::make_shared<User>(), MakeWindowObserver()};
    const int code = RunHost(options, [](Engine&) { SceneObject::Create("Recorder")->AddComponent<TouchRecorder>(); });
    ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(TouchRecorder::quit);
    // Frames 1..7 ran: the close in frame 7 ended the run after it.
    ASSERT_EQ(TouchRecorder::frames.size(), 7u);
    const auto& f = TouchRecorder::frames;
    EXPECT_TRUE(f[0].empty());
    ASSERT_EQ(f[1].size(), 1u);
    EXPECT_EQ(f[1][0].phase, TouchPhase::Began);
    EXPECT_EQ(f[1][0].fingerId, 0);
    // Window pixels are screen pixels here (the window is the screen's size), y flipped.
    EXPECT_EQ(f[1][0].position, glm::vec2(10.5f, 200 - 20.5f));
    EXPECT_EQ(f[2][0].phase, TouchPhase::Moved);
    EXPECT_EQ(f[2][0].deltaPosition, glm::vec2(20, 0));
    EXPECT_EQ(f[3][0].phase, TouchPhase::Stationary);
    EXPECT_EQ(f[4][0].phase, TouchPhase::Ended);
    EXPECT_TRUE(f[5].empty());
}

}  // namespace
}  // namespace velde::test
