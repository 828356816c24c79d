// `velde run --window`: an SDL2 window showing every frame at the screen's aspect, scaled to
// fit the desktop. The mouse acts as touch 0; typed text (with backspace as "\b" and return as
// "\n") is the frame's Device::inputString; closing the window quits the app in order.
// Runs under SDL_VIDEODRIVER=dummy, where nothing is shown but everything else happens.

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/host/frame_observer.h"
#include "engine/host/host.h"
#include "engine/render/image.h"
#include "engine/render/scene_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velde {

namespace {

// Links an SDL window to the device in both directions. BeforeFrame empties the event queue into
// Device and then sets one touch from the left button; AfterFrame draws the screen and copies it
// to the window. touching_ goes from None to Began on a press, to Held after one frame, to Ended
// on release and back to None a frame later.
class WindowObserver : public FrameObserver {
public:
    // Covers a run that stops without End, such as after a failed Begin. Close does nothing the
    // second time.
    ~WindowObserver() override { Close(); }

    bool Begin(Engine&, const HostOptions&) override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Log::Error("The window cannot be opened: {0}", SDL_GetError());
            return false;
        }
        // Set before the window is made, so Close also shuts the video subsystem down when
        // SDL_CreateWindow fails.
        initialised_ = true;
        const int w = Device::screenWidth(), h = Device::screenHeight();
        // Scaled to fit 90% of the desktop, never enlarged.
        double scale = 1.0;
        SDL_DisplayMode mode;
        // A 1080x1920 screen on a 1920x1080 desktop gives 1.6 for the width and about 0.506 for
        // the height. The smallest wins, for a window of about 546x972. If the desktop size cannot
        // be read, the scale stays 1.
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
            scale = std::min({1.0, 0.9 * mode.w / w, 0.9 * mode.h / h});
        window_ = SDL_CreateWindow("Velde", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   std::max(1, int(w * scale)), std::max(1, int(h * scale)), SDL_WINDOW_SHOWN);
        if (!window_) {
            Log::Error("The window cannot be opened: {0}", SDL_GetError());
            return false;
        }
        Log::Info("Window of {0}x{1} showing a {2}x{3} screen", int(w * scale), int(h * scale), w, h);
        // SDL sends SDL_TEXTINPUT events only while text input is on.
        SDL_StartTextInput();
        return true;
    }

    void BeforeFrame(Engine& engine, int) override {
        // A touch that ended last frame is gone now.
        if (touching_ == Phase::Ended) touching_ = Phase::None;
        bool moved = false;
        SDL_Event e;
        // Takes everything that is waiting, so input does not lag behind when several events
        // arrive within one frame.
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    Log::Info("The window was closed; quitting");
                    engine.Quit();
                    break;
                case SDL_WINDOWEVENT:
                    // SDL also sends SDL_QUIT when its last window closes, so one click can lead
                    // to both cases.
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        Log::Info("The window was closed; quitting");
                        engine.Quit();
                    }
                    break;
                case SDL_MOUSEMOTION:
                    Pointer(e.motion.x, e.motion.y);
                    moved = true;
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP: {
                    Pointer(e.button.x, e.button.y);
                    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                    // SDL counts left, middle, right from 1, while the device's order here is left
                    // 0, right 1, middle 2, so the numbers are mapped one by one. Other buttons
                    // give -1; they move the pointer and do nothing more.
                    const int button = e.button.button == SDL_BUTTON_LEFT    ? 0
                                       : e.button.button == SDL_BUTTON_RIGHT ? 1
                                       : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                              : -1;
                    if (button >= 0) Device::SetMouseButton(button, down);
                    if (button == 0) touching_ = down ? Phase::Began : Phase::Ended;
                    break;
                }
                case SDL_TEXTINPUT:
                    Device::AddInputString(e.text.text);
                    break;
                case SDL_KEYDOWN:
                    // These keys do not arrive as text events, so they are added by hand. Events
                    // are handled in order, so typing a, b and backspace gives "ab\b".
                    if (e.key.keysym.sym == SDLK_BACKSPACE) Device::AddInputString("\b");
                    else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) Device::AddInputString("\n");
                    break;
                default:
                    break;
            }
        }
        // Called once the queue is empty, so several motion events in a frame become one touch
        // with their total movement.
        UpdateTouch(moved);
    }

    bool AfterFrame(Engine&, int) override {
        if (!window_) return true;
        Image image;
        SceneRenderer::DrawScreen(image);
        // Fetched anew each frame, because SDL makes the old surface invalid when the window is
        // resized.
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        if (!target) return true;  // minimised or not ready: the next frame tries again
        // Our rows start at the bottom; the surface's at the top.
        rows_.resize(image.byteSize());
        const size_t pitch = size_t(image.width()) * 4;
        // With 4 rows, row 0 is copied to row 3 and row 3 to row 0. The pitch is 4 bytes a pixel,
        // matching the RGBA32 format given below.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(rows_.data() + size_t(image.height() - 1 - y) * pitch, image.row(y), pitch);
        // This surface uses the memory of rows_ without copying it, so rows_ must not be resized
        // or freed before SDL_FreeSurface.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(rows_.data(), image.width(), image.height(), 32,
                                                                int(pitch), SDL_PIXELFORMAT_RGBA32);
        if (frame) {
            SDL_BlitScaled(frame, nullptr, target, nullptr);
            SDL_FreeSurface(frame);
            SDL_UpdateWindowSurface(window_);
        }
        return true;
    }

    bool End(Engine&, int) override {
        Close();
        return true;
    }

private:
    enum class Phase { None, Began, Held, Ended };

    // Window pixels to screen pixels with the origin at the bottom left.
    void Pointer(int x, int y) {
        // The half pixel aims at the middle of a window pixel. With a 540x960 window for a
        // 1080x1920 screen, the top left pixel (0, 0) becomes (1, 1919) and the bottom one at y
        // 959 gets y 1. The sizes start at 1 and are held to at least 1, so the divisions below
        // cannot be by zero.
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        const float sx = float(Device::screenWidth()) / float(std::max(ww, 1));
        const float sy = float(Device::screenHeight()) / float(std::max(wh, 1));
        const glm::vec2 p((float(x) + 0.5f) * sx, float(Device::screenHeight()) - (float(y) + 0.5f) * sy);
        Device::SetMousePosition(p);
        position_ = p;
    }

    void UpdateTouch(bool moved) {
        if (touching_ == Phase::None) {
            // Clears whatever touches the device holds while the button is up, also ones set by
            // something else.
            if (!Device::touches().empty()) Device::SetTouches({});
            return;
        }
        Touch t;
        t.fingerId = 0;
        t.position = position_;
        // Movement since the last frame's touch. last_ is left over from an earlier press when a
        // new one begins, so Began has to give zero.
        t.deltaPosition = touching_ == Phase::Began ? glm::vec2(0.0f) : position_ - last_;
        // Began and Ended come before moved, so a press or release with motion in the same frame
        // is still seen as one.
        t.phase = touching_ == Phase::Began   ? TouchPhase::Began
                  : touching_ == Phase::Ended ? TouchPhase::Ended
                  : moved                     ? TouchPhase::Moved
                                              : TouchPhase::Stationary;
        Device::SetTouches({t});
        last_ = position_;
        if (touching_ == Phase::Began) touching_ = Phase::Held;
    }

    // Undoes only what was set up, the window before the subsystem it depends on, and resets both
    // marks so that a second call has nothing to do.
    void Close() {
        if (window_) SDL_StopTextInput();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        initialised_ = false;
    }

    SDL_Window* window_ = nullptr;
    bool initialised_ = false;
    Phase touching_ = Phase::None;
    glm::vec2 position_{0.0f}, last_{0.0f};
    std::vector<unsigned char> rows_;
};

}  // namespace

std::shared_ptr<FrameObserver> MakeWindowObserver() { return std::make_shared<WindowObserver>(); }

}  // namespace velde
