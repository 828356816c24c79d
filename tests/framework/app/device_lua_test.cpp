// The screen, the device's facts and the input state as the scripts read them, through the
// real bindings on a real LuaJIT state.
#include "framework/app/bindings.h"

#include "engine/core/engine.h"
#include "engine/device/device.h"
#include "lua/state.h"
#include "lua/stubs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace velde::test {
namespace {

// Device holds its values statically, so they would carry over from one test to the next. It is
// reset on both sides of every test, while each test gets a Lua state and bindings of its own.
class DeviceLuaTest : public testing::Test {
  protected:
    DeviceLuaTest() {
        Device::Reset();
        Framework::RegisterAllBindings(state_);
    }
    ~DeviceLuaTest() override { Device::Reset(); }

    // Runs the chunk and returns the global Result as text.
    std::string Run(const std::string& code) {
        // Clearing Result first makes a chunk that does not set it read as "nil" instead of
        // returning the previous chunk's text.
        state_.DoString("Result = nil\n" + code, "test");
        lua_State* L = state_.L();
        lua_getglobal(L, "Result");
        // The text is copied before the pop, because Lua guarantees the pointer only while the
        // value is on the stack. Result must be a string, a number or nil: lua_tostring gives null
        // for a boolean, which is why the chunks wrap booleans in tostring().
        std::string out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }

    lua::State state_;
};

// The safe area starts at y = 40 and is 1200 high, so yMax is 1240. The point (10, 50) lies inside
// it and (10, 10) does not, which gives the "true false" near the end of the expected text.
TEST_F(DeviceLuaTest, ScreenAndDeviceFactsAreReadLive) {
    Device::SetScreenSize(720, 1280);
    Device::SetDpi(320);
    Device::SetSafeArea({0, 40, 720, 1200});
    Device::SetDeviceModel("Test Phone");
    EXPECT_EQ(Run(R"(
        local area = Screen.safeArea
        Result = table.concat({Screen.width, Screen.height, Screen.dpi, SystemInfo.deviceModel,
                               tostring(getmetatable(area) == Rect), area.y, area.yMax,
                               tostring(area:Contains(Vector2(10, 50))), tostring(area:Contains(Vector2(10, 10))),
                               tostring(Screen.orientation == DeviceOrientation.Portrait)}, " ")
    )"),
              "720 1280 320 Test Phone true 40 1240 true false true");

    // A change between frames shows on the next read; the script's copy of the Rect is its own.
    Device::SetScreenSize(1920, 1080);
    Device::SetOrientation(DeviceOrientation::LandscapeLeft);
    // The safe area set for the old size does not outlive it: after the resize its width reads
    // 1920, not 720. Writing 99 to the script's copy leaves the next read of Screen.safeArea.x at
    // 0.
    EXPECT_EQ(Run(R"(
        local area = Screen.safeArea
        area.x = 99
        Result = table.concat({Screen.width, Screen.safeArea.width, Screen.safeArea.x,
                               tostring(Screen.orientation == DeviceOrientation.LandscapeLeft)}, " ")
    )"),
              "1920 1920 0 true");
    EXPECT_EQ(Device::safeArea().x, 0.0f);
}

TEST_F(DeviceLuaTest, TouchesAndTheMouseOfTheFrame) {
    EXPECT_EQ(Run("Result = Input.touchCount .. ' ' .. Input.GetTouch(0).fingerId"), "0 0")
        << "no touches, and a default touch out of range";

    // The first touch reads back as "3@100,200/4,-2:true:1": finger, position, movement, whether
    // the phase is Moved, and tap count. GetTouch counts from 0, unlike Lua tables, so the
    // script's loop ends at touchCount - 1. Index -1 yields a default touch whose phase is Began.
    Device::SetTouches({Touch{3, {100, 200}, {4, -2}, TouchPhase::Moved, 1},
                        Touch{7, {50, 60}, {0, 0}, TouchPhase::Began, 2}});
    EXPECT_EQ(Run(R"(
        local out = {Input.touchCount}
        for i = 0, Input.touchCount - 1 do
            local t = Input.GetTouch(i)
            out[#out + 1] = string.format("%d@%g,%g/%g,%g:%s:%d", t.fingerId, t.position.x, t.position.y,
                                          t.deltaPosition.x, t.deltaPosition.y,
                                          tostring(t.phase == TouchPhase.Moved), t.tapCount)
        end
        out[#out + 1] = tostring(getmetatable(Input.GetTouch(0).position) == Vector2)
        out[#out + 1] = tostring(Input.GetTouch(-1).phase == TouchPhase.Began)
        Result = table.concat(out, " ")
    )"),
              "2 3@100,200/4,-2:true:1 7@50,60/0,0:false:2 true true");

    // Buttons pressed (and text typed) between frames read as Down (as typed) during the next
    // frame only.
    Engine engine(std::make_unique<ManualClock>());
    std::vector<std::string> seen;
    // The pump runs inside each frame, so it samples the input while that frame's state is in
    // force. Reading after RunFrames would come too late for the one-frame values.
    engine.AddPump([&] {
        seen.push_back(Run(R"(
            local p = Input.mousePosition
            Result = string.format("%g,%g,%g %s %s %s %s [%s]", p.x, p.y, p.z, tostring(Input.GetMouseButton(0)),
                                   tostring(Input.GetMouseButtonDown(0)), tostring(Input.GetMouseButtonUp(0)),
                                   tostring(Input.GetMouseButton(7)), Input.inputString)
        )"));
    });
    // Three samples result. The first frame sees the button held and Down, with both typed pieces
    // joined as "hi\b"; the second sees it only held and no text; after the release the third sees
    // Up alone. Button 7 was not pressed and reads false throughout.
    Device::SetMousePosition({12, 34});
    Device::SetMouseButton(0, true);
    Device::AddInputString("h");
    Device::AddInputString("i\b");
    engine.RunFrames(2);
    Device::SetMouseButton(0, false);
    engine.RunFrame();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"12,34,0 true true false false [hi\b]", "12,34,0 true false false false []",
                                        "12,34,0 false false true false []"}));
}

// The stubs are checked as exact text, since editors read these annotations. The static properties
// must be marked read-only, and GetTouch is declared as possibly returning nil.
TEST_F(DeviceLuaTest, StubsDeclareTheDeviceClasses) {
    TempDir dir;
    ASSERT_TRUE(lua::WriteStubs(state_, dir.path()));
    const std::string screen = ReadFile(dir / "Screen.lua");
    EXPECT_NE(screen.find("---@field safeArea Rect (static, read-only)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("---@field width integer (static, read-only)"), std::string::npos) << screen;
    const std::string input = ReadFile(dir / "Input.lua");
    EXPECT_NE(input.find("---@param index integer\n---@return Touch|nil\nfunction Input.GetTouch(index) end"),
              std::string::npos)
        << input;
    const std::string touch = ReadFile(dir / "Touch.lua");
    EXPECT_NE(touch.find("---@field position Vector2"), std::string::npos) << touch;
    EXPECT_TRUE(std::filesystem::exists(dir / "SystemInfo.lua"));
    EXPECT_TRUE(std::filesystem::exists(dir / "TouchPhase.lua"));
}

}  // namespace
}  // namespace velde::test
