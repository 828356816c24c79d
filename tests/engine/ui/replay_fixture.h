#pragma once
// The path of `velde run --input FILE` for the UI tests: the host runs six frames at 60 fps on
// a 400x300 screen and replays a timeline before each frame, over an overlay canvas and an
// event system whose elements each test places.

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/device/device.h"
#include "engine/host/host.h"
#include "engine/host/input.h"
#include "engine/render/register.h"
#include "engine/render/screen.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "tests/engine/ui/ui_elements.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velde::test {

class InputReplayFixture : public ::testing::Test {
protected:
    InputReplayFixture() {
        Settings::Current().Clear();
        RegisterRenderTypes();
        ui::RegisterUITypes();
        RenderScreen::SetSize(400, 300);
        options_.fps = 60;
        options_.frames = 6;
        options_.screenWidth = 400;
        options_.screenHeight = 300;
    }
    ~InputReplayFixture() override {
        Device::Reset();
        RenderScreen::SetSize(1080, 1920);
    }

    // Runs the host over `timeline` (the --input file's text); `place` puts the elements on the
    // canvas once the engine is up. Returns the host's exit code.
    int Replay(const std::string& timeline, const std::function<void(Transform* canvas)>& place) {
        const std::string path = dir_.Write("input.json", timeline).string();
        options_.observers = {MakeInputObserver(path)};
        return RunHost(options_, [&](Engine&) {
            ui::Canvas* canvas = MakeCanvas();
            SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
            place(canvas->transform());
        });
    }

    TempDir dir_;
    HostOptions options_;
    std::vector<std::string> log_;
    LogCapture capture_;
};

}  // namespace velde::test
