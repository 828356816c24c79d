#pragma once
// A content project whose Main counts its calls, packed by the content tool into a packaged
// tree, on the content engine fixture.
// Boot() runs what `velde run` runs and steps frames until the application root exists.

#include "framework/app/app.h"
#include "framework/app/framework_boot.h"
#include "framework/app/lua_agent.h"
#include "framework/app/main_entry.h"
#include "framework/base/path_helper.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "tests/framework/content_engine_fixture.h"
#include "tools/pack/packer.h"

#include <filesystem>
#include <functional>

namespace velde::test {

inline constexpr const char* kPackagedRecord = R"({"app_version":"2.0","channel_name":"store","sub_channel_id":7})";

class BootTest : public ContentEngineTest {
protected:
    BootTest() {
        project_.Write("Assets/Lua/Main.lua",
                       "function Main() MainCalls = (MainCalls or 0) + 1 end\n"
                       "function Report() return tostring(MainCalls) end\n");
    }

    // Packs the project; recordText is the packaged "app_info.json" (empty: none).
    void Pack(const std::string& recordText = kPackagedRecord) {
        std::filesystem::remove(project_ / "app_info.json");
        if (!recordText.empty()) project_.Write("app_info.json", recordText);
        std::filesystem::remove_all(packaged_.path());
        velde::pack::PackOptions options;
        options.project = project_.path();
        options.out = packaged_.path();
        ASSERT_TRUE(velde::pack::PackProject(options).has_value());
    }

    std::string LocalRoot() const { return persistent_.str() + "/resources"; }
    std::string PersistedRecord() const { return LocalRoot() + "/app_info.json"; }
    std::string LocalConfigBundle() const { return LocalRoot() + "/assets/cfg_bundle_ab.cfg"; }
    std::string HotUpdateRecord() const { return LocalRoot() + "/hotupdate_info.json"; }

    // What an earlier run left: the persisted record and, when asked, an installed
    // configuration bundle and an update record.
    void Persist(const std::string& recordText, bool withInstalledContent) {
        persistent_.Write("resources/app_info.json", recordText);
        if (!withInstalledContent) return;
        std::filesystem::create_directories(LocalRoot() + "/assets");
        std::filesystem::copy_file(packaged_ / "assets/cfg_bundle_ab.cfg", LocalConfigBundle());
        persistent_.Write("resources/hotupdate_info.json", "{}");
    }

    // The boot of `velde run`, then frames until the App exists.
    MainEntry* Boot() {
        MainEntry* entry = Framework::BootFramework();
        if (entry) RunUntil([] { return Framework::App::Instance() != nullptr; });
        return entry;
    }

    // Runs frames, 20 ms of clock each, until done.
    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(done, 0.02); }

    // Frames of 20 ms, nothing awaited.
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(0.02);
            engine_.RunFrame();
        }
    }

    // How often the current App's scripts ran Main ("nil" before they did).
    std::string MainCalls() {
        Framework::App* app = Framework::App::Instance();
        if (!app || !app->luaAgent()) return "<no agent>";
        return app->luaAgent()->InvokeGlobalFunction<std::string>("Report");
    }

    TempDir project_;
};

}  // namespace velde::test
