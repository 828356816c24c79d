#include "tests/framework/resource/template_fixture.h"

#include "framework/base/framework_config.h"
#include "framework/resource/bundle_wrap.h"

#include "lua/refs.h"

namespace velde::test {
namespace {

// The scripts record what the scene manager and the script bridge tell them.
constexpr const char* kMainScript = R"(
Events = {}
local function note(text) Events[#Events + 1] = text end
function Main()
    -- Script methods reach the manager while the scripts hold it.
    Scenes = App.Instance.sceneLoadManager
    function SceneLoadManager:OnProgress(p) note(string.format("P%.4f", p)) end
    function SceneLoadManager:OnSceneLoaded(param) note("L:" .. tostring(param)) end
    note(Scenes == nil and "no manager" or "ready")
end
function OnLevelWasLoaded(index) note("W:" .. index) end
)";

class SceneLoadTest : public TemplateTest {
protected:
    SceneLoadTest() { Add("Assets/Lua/Main.lua", kMainScript); }
    ~SceneLoadTest() override {
        Framework::FrameworkConfig::EmptySceneOpen = false;
        Framework::FrameworkConfig::EmptyScenePath = kDefaultEmptyScenePath;
    }
    const std::string kDefaultEmptyScenePath = Framework::FrameworkConfig::EmptyScenePath;

    void Boot(bool emptySceneOpen) {
        Framework::FrameworkConfig::EmptySceneOpen = emptySceneOpen;
        PackAndBoot();
        app_->startScript();
        ASSERT_NE(app_->luaAgent(), nullptr);
        Frame();  // the managers' first frame
        ASSERT_EQ(TakeEvents(), std::vector<std::string>{"ready"});
    }

    void Lua(const std::string& code) { app_->luaAgent()->luaState()->DoString(code, "test"); }

    // The events recorded since the last call.
    std::vector<std::string> TakeEvents() {
        lua_State* L = app_->luaAgent()->luaState()->L();
        std::vector<std::string> out;
        lua_getglobal(L, "Events");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        Lua("Events = {}");
        return out;
    }

    // Asks for a change from the scripts and runs frames until the target has loaded.
    std::vector<std::string> ChangeScene(const std::string& path, const std::string& param) {
        Lua("App.Instance.sceneLoadManager:LoadSceneAsync('" + path + "', '" + param + "')");
        std::vector<std::string> events;
        RunUntil([&] {
            for (auto& e : TakeEvents()) events.push_back(e);
            return !events.empty() && events.back().rfind("L:", 0) == 0;
        });
        return events;
    }

    Framework::SceneLoadManager* scenes() { return app_->sceneLoadManager(); }
};

// Progress values: 0 first, then rises of 0.02 to 0.04 a frame up to 0.95, then 0.98.
void ExpectProgressSequence(const std::vector<float>& progress) {
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_NEAR(progress[progress.size() - 2], 0.95f, 1e-4f);
    EXPECT_NEAR(progress.back(), 0.98f, 1e-4f);
    for (size_t i = 1; i + 2 < progress.size(); ++i) {
        const float step = progress[i] - progress[i - 1];
        EXPECT_GE(step, 0.02f - 1e-4f) << "at " << i;
        EXPECT_LE(step, 0.04f + 1e-4f) << "at " << i;
    }
    EXPECT_LE(progress[progress.size() - 2] - progress[progress.size() - 3], 0.04f + 1e-4f);
}

std::vector<float> ProgressOf(const std::vector<std::string>& events) {
    std::vector<float> out;
    for (const auto& e : events)
        if (e[0] == 'P') out.push_back(std::stof(e.substr(1)));
    return out;
}

TEST_F(SceneLoadTest, ChangeReportsProgressThenLoadedWithTheParam) {
    Boot(false);
    auto events = ChangeScene(kLevel1Path, "first");
    ExpectProgressSequence(ProgressOf(events));
    EXPECT_EQ(events.back(), "L:first");
    // The script bridge reports the new scene's index too, once.
    const int index = SceneManager::GetActiveScene().buildIndex();
    EXPECT_EQ(std::count(events.begin(), events.end(), "W:" + std::to_string(index)), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level1");
    EXPECT_NE(SceneObject::Find("Gate"), nullptr);
    EXPECT_EQ(std::count(events.begin(), events.end(), "P1.0000"), 0);
}

TEST_F(SceneLoadTest, ThroughTheEmptySceneOnlyTheTargetIsReported) {
    Boot(true);
    EXPECT_EQ(scenes()->emptySceneName(), "Empty");
    auto events = ChangeScene(kLevel2Path, "second");
    // 0 is reported before the empty scene loads; the rise starts after it.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "P0.0000");
    EXPECT_EQ(events[1].rfind("W:", 0), 0u);
    ExpectProgressSequence(ProgressOf(events));
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("L:", 0) == 0; }), 1);
    EXPECT_EQ(events.back(), "L:second");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level2");
    EXPECT_NE(SceneObject::Find("App"), nullptr);  // the application root survives both loads
}

TEST_F(SceneLoadTest, EmptySceneMissingFromTheContentStillPassesThrough) {
    Framework::FrameworkConfig::EmptyScenePath = "Assets/GameResources/Scenes/Nothing/Void.velde";
    Boot(true);
    EXPECT_EQ(scenes()->emptySceneName(), "Void");
    auto events = ChangeScene(kLevel1Path, "via void");
    EXPECT_EQ(events.back(), "L:via void");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level1");
}

TEST_F(SceneLoadTest, TwoChangesHoldOnlyTheCurrentScenesBundle) {
    Boot(false);
    ChangeScene(kLevel1Path, "a");
    auto first = scenes()->curSceneBundle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRetainCount(), 2);  // the cache and the manager
    ChangeScene(kLevel2Path, "b");
    auto second = scenes()->curSceneBundle();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->GetRetainCount(), 1);  // the cache only: free to be released
    EXPECT_EQ(second->GetRetainCount(), 2);
}

TEST_F(SceneLoadTest, SceneLoadedByOtherMeansIsReportedWithTheLastParam) {
    Boot(false);
    // Before any change there is no param: the scripts get nil, not an empty text.
    SceneManager::RegisterScene("Elsewhere", [](Scene&) {});
    ASSERT_TRUE(SceneManager::LoadScene("Elsewhere"));
    Frame();
    auto events = TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "L:nil"), events.end());

    ChangeScene(kLevel1Path, "last");
    ASSERT_TRUE(SceneManager::LoadScene("Level1"));
    Frame();
    events = TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "L:last"), events.end());

    // A change asked for without a param hands back nil.
    Lua("App.Instance.sceneLoadManager:LoadSceneAsync('" + std::string(kLevel2Path) + "')");
    ASSERT_TRUE(RunUntil([&] {
        for (auto& e : TakeEvents()) events.push_back(e);
        return !events.empty() && events.back().rfind("L:", 0) == 0;
    }));
    EXPECT_EQ(events.back(), "L:nil");
}

TEST_F(SceneLoadTest, UnknownScenePathStillReleasesAndStillReportsProgress) {
    Boot(false);
    ChangeScene(kLevel1Path, "a");
    auto held = scenes()->curSceneBundle();
    log_.Clear();
    Lua("App.Instance.sceneLoadManager:LoadSceneAsync('Assets/GameResources/Scenes/Nowhere.velde', 'x')");
    std::vector<std::string> events;
    RunUntil([&] {
        for (auto& e : TakeEvents()) events.push_back(e);
        return !events.empty() && events.back() == "P0.9800";
    });
    ExpectProgressSequence(ProgressOf(events));
    EXPECT_EQ(scenes()->curSceneBundle(), nullptr);
    EXPECT_EQ(held->GetRetainCount(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level1");  // the engine cannot find it

    // The failure is one error line naming the path; the scripts are not told the scene loaded.
    for (int i = 0; i < 5; ++i) Frame();
    for (auto& e : TakeEvents()) events.push_back(e);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("L:", 0) == 0; }), 0);
    EXPECT_EQ(log_.Count("Nowhere"), 1u);
    EXPECT_TRUE(log_.Contains(LogLevel::Error,
                              "SceneLoadManager: the scene 'Assets/GameResources/Scenes/Nowhere.velde' cannot be "
                              "loaded, no bundle or registered scene holds it"));
    // A later change to a known scene is unaffected.
    EXPECT_EQ(ChangeScene(kLevel2Path, "b").back(), "L:b");
}

// Errors raised by the scripts' methods: each is logged with its traceback, the change still
// ends with the target active and "OnSceneLoaded" called, and the next change works.
struct ScriptErrorCase {
    const char* name;
    bool emptySceneOpen;
    const char* method;  // whose error is logged
    const char* script;  // redefines that method
    bool everyProgress;  // one error per progress report, else exactly one error
};

class SceneScriptErrorTest : public SceneLoadTest, public testing::WithParamInterface<ScriptErrorCase> {};

TEST_P(SceneScriptErrorTest, IsLoggedAndTheChangeGoesOn) {
    const ScriptErrorCase& c = GetParam();
    Boot(c.emptySceneOpen);
    Lua(c.script);
    log_.Clear();
    auto events = ChangeScene(kLevel1Path, "a");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "L:a");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level1");
    ExpectProgressSequence(ProgressOf(events));

    const std::string prefix = std::string("Script error on ") + c.method + ", ";
    size_t errors = 0;
    for (const LogEntry& e : log_.entries()) {
        if (e.level != LogLevel::Error) continue;
        ++errors;
        EXPECT_EQ(e.message.rfind(prefix, 0), 0u) << e.message;
        EXPECT_NE(e.message.find("boom"), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("stack traceback:"), std::string::npos) << e.message;
    }
    EXPECT_EQ(errors, c.everyProgress ? ProgressOf(events).size() : 1u);
    // Failed calls leave nothing behind on the script stack.
    EXPECT_EQ(lua_gettop(app_->luaAgent()->luaState()->L()), 0);

    Lua("function SceneLoadManager:OnSceneLoaded(p) Events[#Events + 1] = 'L:' .. tostring(p) end");
    EXPECT_EQ(ChangeScene(kLevel2Path, "b").back(), "L:b");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level2");
    EXPECT_EQ(scenes()->curSceneBundle()->GetRetainCount(), 2);
}

constexpr const char* kLoadedRaises =
    "function SceneLoadManager:OnSceneLoaded(p) Events[#Events + 1] = 'L:' .. tostring(p); error('boom') end";

INSTANTIATE_TEST_SUITE_P(
    Methods, SceneScriptErrorTest,
    testing::Values(
        ScriptErrorCase{"LoadedRaises", false, "OnSceneLoaded", kLoadedRaises, false},
        ScriptErrorCase{"LoadedRaisesAfterTheEmptyScene", true, "OnSceneLoaded", kLoadedRaises, false},
        // The first report runs inside the scripts' own LoadSceneAsync call.
        ScriptErrorCase{"FirstProgressRaises", false, "OnProgress",
                        "local n = 0\n"
                        "function SceneLoadManager:OnProgress(p)\n"
                        "  Events[#Events + 1] = string.format('P%.4f', p); n = n + 1\n"
                        "  if n == 1 then error('boom') end\n"
                        "end",
                        false},
        ScriptErrorCase{"EveryProgressRaises", false, "OnProgress",
                        "function SceneLoadManager:OnProgress(p)\n"
                        "  Events[#Events + 1] = string.format('P%.4f', p); error('boom')\n"
                        "end",
                        true}),
    [](const testing::TestParamInfo<ScriptErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velde::test
