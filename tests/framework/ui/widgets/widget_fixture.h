#pragma once
// The widgets as a game meets them: the App booted with its scripts (the UI root's event
// system reads the device), a 400x300 screen, canvases and elements placed in them (with
// ui_elements.h), and touch timelines replayed through the host's --input reader, one frame
// per step.

#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/core/settings.h"
#include "engine/device/device.h"
#include "engine/host/frame_observer.h"
#include "engine/host/host.h"
#include "engine/host/input.h"
#include "engine/render/register.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "tests/engine/ui/ui_elements.h"

#include <fmt/format.h>

#include <string>

namespace velde::test {

class WidgetTest : public LuaAgentTest {
protected:
    WidgetTest() {
        RegisterRenderTypes();
        ui::RegisterUITypes();
        Device::Reset();
        Device::SetScreenSize(400, 300);
        RenderScreen::SetSize(400, 300);
        Settings::Current().Clear();
    }
    ~WidgetTest() override {
        Device::Reset();
        RenderScreen::SetSize(1080, 1920);
        Settings::Current().Clear();
    }

    // Boots the App with a Main.lua of these lines (a global Main is added).
    Framework::LuaAgent* BootWith(const std::string& lua) {
        Script("Main.lua", "function Main() end\n" + lua);
        Framework::LuaAgent* agent = Boot();
        EXPECT_NE(agent, nullptr);
        return agent;
    }

    // Replays a --input timeline (frames counted from 1 for this call) for `frames` frames.
    void Replay(const std::string& timeline, int frames) {
        const std::string path = timelines_dir_.Write(fmt::format("timeline{0}.json", ++timelines_), timeline).string();
        std::shared_ptr<FrameObserver> input = MakeInputObserver(path);
        HostOptions options;
        ASSERT_TRUE(input->Begin(engine_, options));
        for (int frame = 1; frame <= frames; ++frame) {
            input->BeforeFrame(engine_, frame);
            clock_->Advance(1.0 / 60.0);
            engine_.RunFrame();
        }
    }

    // A finger pressed at `from`, moved to each point in turn, then lifted where it last was.
    static std::string Stroke(glm::vec2 from, std::initializer_list<glm::vec2> moves) {
        auto touch = [](int frame, glm::vec2 p, const char* phase) {
            return fmt::format(R"({{"frame": {0}, "touches": [{{"fingerId": 0, "position": [{1}, {2}], "phase": "{3}"}}]}})",
                               frame, p.x, p.y, phase);
        };
        std::string out = "[" + touch(1, from, "Began");
        int frame = 1;
        glm::vec2 last = from;
        for (glm::vec2 p : moves) {
            out += ", " + touch(++frame, p, "Moved");
            last = p;
        }
        out += ", " + touch(++frame, last, "Ended") + "]";
        return out;
    }

    std::string Heard() { return app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"); }

    TempDir timelines_dir_;
    int timelines_ = 0;
};

// The Lua lines that collect what the tests hear: Say(text) appends, Heard() takes the lot.
inline const std::string kHeardLua = R"lua(
heard = {}
function Say(text) heard[#heard + 1] = text end
function Heard() local s = table.concat(heard, ","); heard = {}; return s end
)lua";

}  // namespace velde::test
