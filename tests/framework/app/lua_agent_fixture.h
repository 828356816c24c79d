#pragma once
// A content project with Lua sources, packed by the content tool into a packaged tree, and
// an engine on a manual clock; Boot() builds the App and starts the scripts the way the
// boot object does.

#include "framework/app/app.h"
#include "framework/app/lua_agent.h"
#include "framework/base/path_helper.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"

#include <gtest/gtest.h>

#include <string>

namespace velde::test {

class LuaAgentTest : public testing::Test {
protected:
    LuaAgentTest() : engine_(MakeClock()) {
        Application::SetStreamingAssetsPath(packaged_.str());
        Application::SetPersistentDataPath(persistent_.str());
        Framework::PathHelper::Reset();
        project_.Write("app_info.json", R"({"app_version": "1.0.0"})");
        clock_->Advance(1.0);
    }
    ~LuaAgentTest() override { engine_.Shutdown(); }

    // A Lua source below the project's Assets/Lua ("Main.lua", "Game/Util.lua").
    void Script(const std::string& path, const std::string& text) { project_.Write("Assets/Lua/" + path, text); }
    // The content tool refuses scripts that do not compile; tests of how the runtime reports
    // one (a bundle made by other means, say) switch that check off.
    bool checkLuaSources_ = true;

    // Packs the project, builds the App and starts the scripts; the agent, or null.
    Framework::LuaAgent* Boot() {
        Pack();
        SceneObject* go = SceneObject::Create("App");
        DontDestroyOnLoad(go);
        app_ = go->AddComponent<Framework::App>();
        auto info = std::make_shared<Framework::AppInfo>();
        info->app_version = "1.0.0";
        info->channel_name = "test";
        app_->SetAppInfo(info);
        app_->startScript();
        return app_->luaAgent();
    }

    void Pack() {
        velde::pack::PackOptions options;
        options.project = project_.path();
        options.out = packaged_.path();
        options.checkLuaSources = checkLuaSources_;
        ASSERT_TRUE(velde::pack::PackProject(options).has_value());
    }

    // Runs frames, each 1/60 s of game time later than the one before.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock_->Advance(1.0 / 60.0);
            engine_.RunFrame();
        }
    }

    std::unique_ptr<Clock> MakeClock() {
        auto clock = std::make_unique<ManualClock>();
        clock_ = clock.get();
        return clock;
    }

    // Lines logged at error level.
    size_t Errors() const {
        size_t n = 0;
        for (const auto& e : log_.entries())
            if (e.level == LogLevel::Error) ++n;
        return n;
    }

    ManualClock* clock_ = nullptr;
    TempDir project_;
    TempDir packaged_;
    TempDir persistent_;
    Engine engine_;
    Framework::App* app_ = nullptr;
    LogCapture log_;
};

}  // namespace velde::test
