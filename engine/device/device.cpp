/*
 * Keeps the simulated screen, device identity and input in one process-wide record that the
 * setters write and the getters read. Button changes and typed text are stamped with a frame
 * number instead of being cleared each frame, so they expire by themselves once Time::frameCount()
 * moves past the stamp. Touches and the mouse position carry no stamp and stay until they are set
 * again or Reset runs.
 */
#include "engine/device/device.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"

#include <array>

namespace velde {

namespace {

struct MouseButton {
    bool pressed = false;
    int changed_frame = -1;  // the frame in which Down/Up read true
};

struct State {
    int width = 1080;
    int height = 1920;
    float dpi = 440.0f;
    Rect safe_area{0, 0, 1080, 1920};
    std::string model = "Velde Headless";
    std::string unique_id = "velde-headless";
    DeviceOrientation orientation = DeviceOrientation::Portrait;
    std::vector<Touch> touches;
    glm::vec2 mouse{0.0f};
    std::array<MouseButton, 3> buttons;
    std::string typed;
    int typed_frame = -1;
};

// Built on first use, so it is ready even for a call made during static initialisation.
State& state() {
    static State s;
    return s;
}

// The frame an input change belongs to: the running one, else the next.
int InputFrame() {
    Engine* e = Engine::Current();
    // With frameCount() at 7, a change inside the running frame is stamped 7; one made between
    // frames, or without a current engine, is stamped 8.
    return Time::frameCount() + (e && e->inFrame() ? 0 : 1);
}

}  // namespace

int Device::screenWidth() { return state().width; }
int Device::screenHeight() { return state().height; }
void Device::SetScreenSize(int width, int height) {
    auto& s = state();
    // A side of zero or less becomes 1.
    s.width = width > 0 ? width : 1;
    s.height = height > 0 ? height : 1;
    s.safe_area = Rect{0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
}
float Device::dpi() { return state().dpi; }
void Device::SetDpi(float dpi) { state().dpi = dpi; }
Rect Device::safeArea() { return state().safe_area; }
void Device::SetSafeArea(const Rect& area) { state().safe_area = area; }
const std::string& Device::deviceModel() { return state().model; }
void Device::SetDeviceModel(std::string model) { state().model = std::move(model); }
const std::string& Device::deviceUniqueIdentifier() { return state().unique_id; }
void Device::SetDeviceUniqueIdentifier(std::string id) { state().unique_id = std::move(id); }
DeviceOrientation Device::orientation() { return state().orientation; }
void Device::SetOrientation(DeviceOrientation orientation) { state().orientation = orientation; }

int Device::touchCount() { return static_cast<int>(state().touches.size()); }
Touch Device::GetTouch(int index) {
    auto& t = state().touches;
    return index >= 0 && index < static_cast<int>(t.size()) ? t[index] : Touch{};
}
const std::vector<Touch>& Device::touches() { return state().touches; }
void Device::SetTouches(std::vector<Touch> touches) { state().touches = std::move(touches); }

glm::vec2 Device::mousePosition() { return state().mouse; }
void Device::SetMousePosition(const glm::vec2& position) { state().mouse = position; }

bool Device::GetMouseButton(int button) {
    return button >= 0 && button < 3 && state().buttons[button].pressed;
}
bool Device::GetMouseButtonDown(int button) {
    if (button < 0 || button >= 3) return false;
    auto& b = state().buttons[button];
    // A press and release stamped with the same frame leave pressed false, so that frame reports
    // Up but no Down.
    return b.pressed && b.changed_frame == Time::frameCount();
}
bool Device::GetMouseButtonUp(int button) {
    if (button < 0 || button >= 3) return false;
    auto& b = state().buttons[button];
    return !b.pressed && b.changed_frame == Time::frameCount();
}
void Device::SetMouseButton(int button, bool pressed) {
    if (button < 0 || button >= 3) return;
    auto& b = state().buttons[button];
    // Repeating the current state must not renew the stamp, or a held button would read as newly
    // pressed.
    if (b.pressed == pressed) return;
    b.pressed = pressed;
    b.changed_frame = InputFrame();
}

const std::string& Device::inputString() {
    static const std::string none;
    auto& s = state();
    return s.typed_frame == Time::frameCount() ? s.typed : none;
}

void Device::AddInputString(const std::string& text) {
    if (text.empty()) return;
    auto& s = state();
    const int frame = InputFrame();
    // Text for a new frame replaces the old; within one frame it accumulates, so "a" then "b"
    // reads "ab".
    if (s.typed_frame != frame) s.typed.clear();
    s.typed += text;
    s.typed_frame = frame;
}

// Assigns into the same object, so references returned earlier stay valid and show the defaults.
void Device::Reset() { state() = State{}; }

}  // namespace velde
