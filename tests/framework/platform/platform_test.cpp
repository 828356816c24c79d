// The device SDK bridge and crash reporting, driven from real scripts: the activity's calls
// with their arguments in order, messages from the Java side reaching the scripts unchanged,
// free space without an activity, and crash reports only after initialisation.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/core/message.h"
#include "engine/core/settings.h"
#include "framework/platform/android_sdk_mgr.h"
#include "framework/platform/crash_report_manager.h"
#include "framework/platform/crash_reporter.h"
#include "framework/platform/host_activity.h"

#include <fstream>
#include <sstream>

namespace velde::test {
namespace {

using Framework::Platform::ActivityCall;
using Framework::Platform::TheHostActivity;

// Resets the process-wide settings, recorded activity calls and crash reporter before each test,
// so nothing carries over from an earlier one.
class PlatformTest : public LuaAgentTest {
protected:
    PlatformTest() {
        Settings::Current().Clear();
        TheHostActivity().ClearCalls();
        Framework::Platform::CrashReporter::Instance().Reset();
    }
    // Settings are cleared again on the way out because tests here load their own, which would
    // otherwise stay in the shared object for the next fixture.
    ~PlatformTest() override { Settings::Current().Clear(); }

    // Boots with the bridge's two behaviours on an object the scene would give them.
    Framework::LuaAgent* BootWithBridge() {
        // Tests register Main.lua, and load any settings they need, before calling this, since
        // booting is what brings the script's functions into being.
        Framework::LuaAgent* agent = Boot();
        sdk_ = SceneObject::Create("SdkCallBack");
        sdk_->AddComponent<AndroidSdkMgr>();
        sdk_->AddComponent<AndroidSdkCallBack>();
        return agent;
    }
    // Null until BootWithBridge has run; the message test uses it as the target of SendMessage.
    SceneObject* sdk_ = nullptr;
};

// The hooks append to one shared list with a prefix per channel, so Heard shows both which hook
// ran and in what order. Calls returns its result after the DoChannelDefineMethod line, which lets
// a test tell whether the script got past that call.
constexpr const char* kMain = R"lua(
heard = {}
function Main() end
function AndroidSdkMgr:OnSdkCallBack(text) heard[#heard + 1] = "callback " .. text end
function AndroidSdkMgr:OnSdkDebug(text) heard[#heard + 1] = "debug " .. text end
function AndroidSdkMgr:OnSdkAPA(text) heard[#heard + 1] = "apa " .. text end
function Heard() return table.concat(heard, "|") end
function Calls()
    local sdk = AndroidSdkMgr.Instance
    sdk:Login()
    sdk:UploadUserInfo("1", "s1", "101", "r9", "Ann", "30", "hi", "500", "900", "12", "3", "Guild", "1700000000")
    sdk:DoChannelDefineMethod("share")
    return sdk:IsAndroid()
end
)lua";

TEST_F(PlatformTest, ScriptCallsReachTheActivityInOrderWithTheirArguments) {
    // Naming DoChannelDefineMethod under failingMethods makes the last of the three bridge calls
    // fail, while the first two succeed.
    Settings::Current().LoadString(R"({"platform": {"freeRomSpace": 1073741824, "failingMethods": ["DoChannelDefineMethod"]}})");
    Script("Main.lua", kMain);
    Framework::LuaAgent* agent = BootWithBridge();
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Calls"));
    // The failing call is expected in the list as well, because a call is recorded even when it
    // ends in an error. Login arrives under the lower-case name "login".
    const std::vector<ActivityCall> expected = {
        {"login", {}},
        {"UploadUserInfo", {"1", "s1", "101", "r9", "Ann", "30", "hi", "500", "900", "12", "3", "Guild", "1700000000"}},
        {"DoChannelDefineMethod", {"share"}},
    };
    EXPECT_EQ(TheHostActivity().calls(), expected);
    // The failing call was logged with the error itself, and the script went on.
    EXPECT_EQ(log_.Count("java.lang.RuntimeException: DoChannelDefineMethod failed"), 1u);
    EXPECT_EQ(AndroidSdkMgr::Instance()->GetFreeRomSpace(), 1073741824);
    EXPECT_EQ(log_.Count("GetFreeRomSpace value = 1073741824"), 1u);
}

TEST_F(PlatformTest, MessagesFromTheJavaSideReachTheScriptsUnchanged) {
    Script("Main.lua", kMain);
    Framework::LuaAgent* agent = BootWithBridge();
    // Quotes, spaces and multi-byte characters are included so that any escaping or re-encoding on
    // the way to Lua would change the text compared below.
    const std::string json = R"({"code": 0, "uid": "u-42", "name": "玩家"})";
    MessageArgs args;
    args.stringValue = json;
    EXPECT_EQ(SendMessage(sdk_, "OnSdkCallBack", args), 1);
    args.stringValue = "line 1";
    // The message names differ from the script hooks: DebugStr ends in OnSdkDebug and CallSDKAPA
    // in OnSdkAPA, as the prefixes in the final comparison show.
    SendMessage(sdk_, "DebugStr", args);
    args.stringValue = "pay";
    SendMessage(sdk_, "CallSDKAPA", args);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Heard"), "callback " + json + "|debug line 1|apa pay");
}

TEST_F(PlatformTest, WithoutAnActivityNothingIsCalledAndFreeSpaceReadsZero) {
    // The 99 is there to be ignored: a result of 0 shows that the missing activity takes
    // precedence over the configured space.
    Settings::Current().LoadString(R"({"platform": {"activity": false, "freeSdSpace": 99}})");
    Script("Main.lua", kMain);
    Framework::LuaAgent* agent = BootWithBridge();
    agent->InvokeGlobalFunction<bool>("Calls");
    EXPECT_TRUE(TheHostActivity().calls().empty());
    EXPECT_EQ(AndroidSdkMgr::Instance()->GetFreeSdSpace(), 0);
    EXPECT_EQ(log_.Count("GetFreeSdSpace value = 0"), 1u);
    // Running without an activity is a normal state, so neither the script calls nor the space
    // query may log an error.
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(PlatformTest, CrashReportsAreWrittenOnlyOnceInitialised) {
    // Two calls come before Init and must leave no trace. Init and the four calls after it give
    // one line each, which is the count of 5 checked below.
    Script("Main.lua", R"lua(
function Main()
    local crash = CrashReportManager.Instance
    crash:PrintLog("before init")
    crash:SetUserId("nobody")
    crash:Init("app-7", true)
    crash:SetUserId("u-42")
    crash:PrintWarningLog("low memory")
    crash:ReportException("NullReference", "boom", "at Main.lua:3")
    crash:ReportException("Timeout", "slow")
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    ASSERT_NE(app_->crashReportManager(), nullptr);
    EXPECT_TRUE(app_->crashReportManager()->enabled());
    std::ifstream in(persistent_.path() / "crash_reports" / "reports.jsonl");
    std::vector<nlohmann::json> lines;
    // Each line has to be a complete JSON document by itself; parse throws on a broken one and so
    // fails the test.
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["kind"], "init");
    EXPECT_EQ(lines[0]["appId"], "app-7");
    EXPECT_EQ(lines[0]["debug"], true);
    // The first user line holds "u-42", so the "nobody" set before Init was neither written nor
    // kept for later.
    EXPECT_EQ(lines[1]["userId"], "u-42");
    EXPECT_EQ(lines[2]["level"], "warning");
    EXPECT_EQ(lines[2]["message"], "low memory");
    EXPECT_EQ(lines[3]["stack"], "at Main.lua:3");
    EXPECT_EQ(lines[4]["error"], "Timeout");
    // Leaving out the stack argument in Lua yields an empty string in the report, not a missing
    // key.
    EXPECT_EQ(lines[4]["stack"], "");
    for (const auto& line : lines) EXPECT_EQ(line.dump().find("before init"), std::string::npos);
}

}  // namespace
}  // namespace velde::test
