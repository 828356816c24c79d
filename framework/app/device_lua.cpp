// The device as the scripts see it: the screen and its safe area, the device's facts, and
// this frame's touches and mouse. Everything is read live, so a change the host makes
// between frames shows on the next read.
#include "framework/app/bindings.h"

#include "engine/device/device.h"
#include "framework/base/script_values.h"
#include "lua/binding.h"

#include <memory>

namespace Framework {

namespace {

using velde::Device;
using velde::lua::Class;

// Static facts as class-table properties (Screen.width).
struct ScreenFacts {};
struct SystemInfoFacts {};
struct InputState {};
struct TouchPhaseTable {};
struct DeviceOrientationTable {};

void BindScreen(velde::lua::State& state) {
    Class<DeviceOrientationTable>(state, "DeviceOrientation").EnumConstants<velde::DeviceOrientation>();

    Class<ScreenFacts>(state, "Screen")
        .StaticProperty("width", [] { return Device::screenWidth(); })
        .StaticProperty("height", [] { return Device::screenHeight(); })
        .StaticProperty("dpi", [] { return Device::dpi(); })
        .StaticProperty("safeArea", [] { return Device::safeArea(); })
        .StaticProperty("orientation", [] { return static_cast<int>(Device::orientation()); });

    Class<SystemInfoFacts>(state, "SystemInfo")
        .StaticProperty("deviceModel", [] { return Device::deviceModel(); })
        .StaticProperty("deviceUniqueIdentifier", [] { return Device::deviceUniqueIdentifier(); });
}

void BindInput(velde::lua::State& state) {
    using velde::Touch;
    using velde::TouchPhase;
    Class<TouchPhaseTable>(state, "TouchPhase").EnumConstants<TouchPhase>();

    // A copy of one touch of the frame it was asked in.
    Class<Touch>(state, "Touch")
        .Property("fingerId", &Touch::fingerId)
        .Property("position", &Touch::position)
        .Property("deltaPosition", &Touch::deltaPosition)
        .Property("phase", [](const Touch& t) { return static_cast<int>(t.phase); })
        .Property("tapCount", &Touch::tapCount);

    Class<InputState>(state, "Input")
        .StaticProperty("touchCount", [] { return Device::touchCount(); })
        // Out of range gives a default touch, as the device does.
        .Static("GetTouch", [](int index) { return std::make_shared<Touch>(Device::GetTouch(index)); },
                {"index"})
        // A Vector3 with z = 0, the form scripts pass on to screen-to-world conversions.
        .StaticProperty("mousePosition",
                        [] {
                            const glm::vec2 p = Device::mousePosition();
                            return glm::vec3(p.x, p.y, 0.0f);
                        })
        .Static("GetMouseButton", [](int button) { return Device::GetMouseButton(button); }, {"button"})
        .Static("GetMouseButtonDown", [](int button) { return Device::GetMouseButtonDown(button); },
                {"button"})
        .Static("GetMouseButtonUp", [](int button) { return Device::GetMouseButtonUp(button); }, {"button"})
        // The text typed this frame ("\b" a backspace, "\n" the return key).
        .StaticProperty("inputString", [] { return Device::inputString(); });
}

}  // namespace

void RegisterDeviceBindings(velde::lua::State& state) {
    BindScreen(state);
    BindInput(state);
}

}  // namespace Framework
