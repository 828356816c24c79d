#pragma once
// Device state of the headless host: screen, safe area, model, touches and mouse. The
// host sets it from its settings and command line; tests set it directly.

#include "engine/core/enum_description.h"

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace velde {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    bool Contains(const glm::vec2& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

template <>
struct EnumDescription<TouchPhase> {
    using E = TouchPhase;
    static constexpr EnumEntry<E> entries[] = {
        {E::Began, "Began"}, {E::Moved, "Moved"}, {E::Stationary, "Stationary"}, {E::Ended, "Ended"}, {E::Canceled, "Canceled"}};
};

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
};

enum class DeviceOrientation { Portrait, LandscapeLeft, LandscapeRight, PortraitUpsideDown };

template <>
struct EnumDescription<DeviceOrientation> {
    using E = DeviceOrientation;
    static constexpr EnumEntry<E> entries[] = {{E::Portrait, "Portrait"},
                                               {E::LandscapeLeft, "LandscapeLeft"},
                                               {E::LandscapeRight, "LandscapeRight"},
                                               {E::PortraitUpsideDown, "PortraitUpsideDown"}};
};

class Device {
public:
    static int screenWidth();
    static int screenHeight();
    static void SetScreenSize(int width, int height);  // also resets the safe area to full screen
    static float dpi();
    static void SetDpi(float dpi);
    static Rect safeArea();
    static void SetSafeArea(const Rect& area);
    static const std::string& deviceModel();
    static void SetDeviceModel(std::string model);
    static const std::string& deviceUniqueIdentifier();
    static void SetDeviceUniqueIdentifier(std::string id);
    static DeviceOrientation orientation();
    static void SetOrientation(DeviceOrientation orientation);

    // Touches of the current frame, as the host (or a test) last set them.
    static int touchCount();
    static Touch GetTouch(int index);  // a default touch when out of range
    static const std::vector<Touch>& touches();
    static void SetTouches(std::vector<Touch> touches);

    // Mouse: position in screen pixels; buttons 0 (left), 1 (right), 2 (middle). Down/Up
    // read true during the frame the button changed (set between frames: the next frame).
    static glm::vec2 mousePosition();
    static void SetMousePosition(const glm::vec2& position);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static void SetMouseButton(int button, bool pressed);

    // The text typed during the current frame (UTF-8; "\b" for a backspace, "\n" for the
    // return key); empty in a frame without typing. Text added between frames belongs to the
    // next one, text added during a frame to that frame.
    static const std::string& inputString();
    static void AddInputString(const std::string& text);

    // Back to a 1080x1920 portrait "Velde Headless" device with no input.
    static void Reset();
};

}  // namespace velde
