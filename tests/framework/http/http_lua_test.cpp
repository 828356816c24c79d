// The HTTP manager as the scripts see it: a booted App with real scripts packed into bundles,
// downloads and GET requests against a real nginx, and the callbacks arriving as script methods.
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "framework/base/util.h"
#include "framework/http/http_request_manager.h"
#include "tests/framework/app/lua_agent_fixture.h"
#include "tests/framework/http/http_test_env.h"
#include "tests/support/nginx_server.h"

namespace velde::test {
namespace {

// Each callback appends one line to events, with its arguments joined by bars, and the tests poll
// for an exact whole line through Has. Arguments are counted with select and turned into strings
// first, since table.concat rejects booleans and a nil would upset the length. StartDownloads sets
// the retry limit to zero, so the missing file is interrupted at its first failure. It returns
// true only if the batch has started and holds three tasks.
constexpr const char* kScripts = R"lua(
events = {}
local function record(...)
    local parts = { ... }
    for i = 1, select("#", ...) do parts[i] = tostring(parts[i]) end
    events[#events + 1] = table.concat(parts, "|")
end
local function isManager(self) return self == App.Instance.httpRequestManager end

function HttpRequestManager:OnDownloadFinish(url, path) record("finish", isManager(self), url, path) end
function HttpRequestManager:OnDownloadDefaultFinish(url, text) record("default", url, text) end
function HttpRequestManager:OnDownloadProgressChange(progress) record("progress", progress) end
function HttpRequestManager:OnDownloadAllFinish() record("all", isManager(self)) end
function HttpRequestManager:OnHttpRequestComplete(url, code, text) record("get", url, code, text) end
function HttpRequestManager:OnReadLocalRawText(path, text) record("raw", path, text) end
function HttpRequestManager:OnDownloadInterrupt(url, path) error("a failing callback is only logged") end

function Main() end
function Joined() return table.concat(events, ";") end
function Has(line)
    for _, e in ipairs(events) do if e == line then return true end end
    return false
end

function StartDownloads(fileUrl, path, md5, textUrl, missingUrl)
    local m = App.Instance.httpRequestManager
    m:SetMaxReDownloadCount(0)
    m:AddDownloadRequestTask(fileUrl, path, md5, 0, DownloadType.FileCustom)
    m:AddDownloadRequestTask(textUrl, "", "", 0, DownloadType.Default)
    m:AddDownloadRequestTask(missingUrl, path .. ".missing", "", 0, DownloadType.FileCustom)
    m:TryStartDownloadRequestTask()
    return m.downloadStatus == DownloadStatus.Start and m.totalTaskCount == 3
end

function AddIntoMissingDirectory(url, path)
    local ok, err = pcall(function()
        App.Instance.httpRequestManager:AddDownloadRequestTask(url, path, "", 0, DownloadType.FileCustom)
    end)
    return ok and "added" or tostring(err)
end

function Requests(okUrl, missingUrl)
    local m = App.Instance.httpRequestManager
    m:GenerateGetRequest(okUrl)
    m:GenerateGetRequest(missingUrl)
    m:LoadRawTextAysnc("notes.txt")
    m:LoadRawTextAysnc("absent.txt")
    App.Instance.networkManager:OpenHttpRequest("GET", okUrl,
        function(text) record("open", text) end, function() record("open error") end)
    App.Instance.networkManager:OpenHttpRequest("GET", missingUrl,
        function(text) record("open", text) end, function() record("open error") end)
end

function BundleTexts(path)
    local names = { Const.LuaBundleDir, "assets/nothere" }
    local list = App.Instance.httpRequestManager:GetTextListFromBundle(path, names)
    local out = {}
    for i, text in ipairs(list) do out[i] = (#text > 0) and "text" or "empty" end
    return #list .. ":" .. table.concat(out, ",")
end
)lua";

// Puts the served files and the script in place and starts nginx in the constructor. Tests call
// Boot() themselves, after the script has been registered.
class HttpLuaTest : public LuaAgentTest {
protected:
    HttpLuaTest() {
        files_.Write("data.bin", Pattern(200'000, 7));
        files_.Write("hello.txt", "hello scripts");
        nginx_ = std::make_unique<NginxServer>(files_.path());
        Script("Main.lua", kScripts);
    }

    // Runs app frames until the condition holds, for at most thirty seconds of real time. The
    // condition is checked before the first frame. A time-out returns false instead of failing
    // here, so the caller can print the recorded events.
    bool RunUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // The event list lives in the script state, so each check is a call into Lua. The line must
    // match in full, arguments included.
    bool Has(Framework::LuaAgent* agent, const std::string& line) {
        return agent->InvokeGlobalFunction<bool>("Has", line);
    }

    // Members are destroyed in reverse order, so the server stops before the directory it serves
    // from is removed.
    TempDir files_, out_;
    std::unique_ptr<NginxServer> nginx_;
};

TEST_F(HttpLuaTest, DownloadQueueReportsToScriptMethods) {
    Framework::LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(app_->httpRequestManager(), nullptr);
    std::string path = (out_ / "data.bin").string();
    std::string url = nginx_->Url("data.bin");
    // Uses the same length and seed as the fixture's data.bin, so the digest matches the served
    // file and the check passes.
    std::string md5 = Framework::Util::GetMd5(Pattern(200'000, 7));
    ASSERT_TRUE(agent->InvokeGlobalFunction<bool>("StartDownloads", url, path, md5, nginx_->Url("hello.txt"),
                                                  nginx_->Url("missing.bin")));
    // This line marks the end of the whole batch, including the task that fails, and its true
    // shows that self is the app's manager.
    ASSERT_TRUE(RunUntil([&] { return Has(agent, "all|true"); })) << agent->InvokeGlobalFunction<std::string>("Joined");

    EXPECT_TRUE(Has(agent, "finish|true|" + url + "|" + path));
    EXPECT_TRUE(Has(agent, "default|" + nginx_->Url("hello.txt") + "|hello scripts"));
    // Three tasks in the batch, one of them verified.
    EXPECT_TRUE(Has(agent, "progress|333"));
    EXPECT_EQ(ReadFile(path), Pattern(200'000, 7));
    // The interrupt callback raised a script error: logged, and the queue still finished.
    EXPECT_EQ(log_.Count("a failing callback is only logged"), 1u);
    EXPECT_EQ(app_->httpRequestManager()->queuedTaskCount(), 0u);
}

TEST_F(HttpLuaTest, CallbacksReachScriptsThatKeepNoProxyOfTheManager) {
    // The scripts fetch the manager for each call only; a full collection every frame and in
    // every callback leaves no proxy of it alive when a callback is raised.
    Framework::LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    // The local keeps the recording callback, which the redefinition below replaces, and the
    // wrapper forwards to it after a collection. The true in the finish line then shows that a
    // self passed in after the collections still compares equal to the manager.
    agent->luaState()->DoString(R"lua(
        UpdateBeat:Add(function() collectgarbage("collect") end)
        local record = HttpRequestManager.OnDownloadFinish
        function HttpRequestManager:OnDownloadFinish(url, path)
            collectgarbage("collect")
            record(self, url, path)
        end
    )lua",
                                "test");
    std::string path = (out_ / "data.bin").string();
    std::string url = nginx_->Url("data.bin");
    ASSERT_TRUE(agent->InvokeGlobalFunction<bool>("StartDownloads", url, path, "", nginx_->Url("hello.txt"),
                                                  nginx_->Url("missing.bin")));
    agent->CallGlobalFunction("Requests", nginx_->Url("hello.txt"), nginx_->Url("missing.txt"));
    // Clears what the two calls above left behind before the first frame runs, so even the
    // earliest callback finds no old proxy.
    agent->luaState()->DoString("collectgarbage('collect')", "test");
    // The download queue and the GET requests finish independently, so the wait has to cover both.
    ASSERT_TRUE(RunUntil([&] {
        return Has(agent, "all|true") && Has(agent, "get|" + nginx_->Url("hello.txt") + "|0|hello scripts");
    })) << agent->InvokeGlobalFunction<std::string>("Joined");
    EXPECT_TRUE(Has(agent, "finish|true|" + url + "|" + path));
    EXPECT_TRUE(Has(agent, "default|" + nginx_->Url("hello.txt") + "|hello scripts"));
}

TEST_F(HttpLuaTest, MissingTargetDirectoryIsRaisedToTheAddingScript) {
    Framework::LuaAgent* agent = Boot();
    std::string result = agent->InvokeGlobalFunction<std::string>(
        "AddIntoMissingDirectory", nginx_->Url("data.bin"), (out_ / "no" / "such" / "dir.bin").string());
    // The script catches the failure with pcall and returns its text, so a C++ exception from the
    // task's constructor must arrive as an ordinary Lua error. The text names the temporary file,
    // which is the one that cannot be created.
    EXPECT_NE(result, "added");
    EXPECT_NE(result.find("dir.bin.temp"), std::string::npos) << result;
    // The failed task must not stay behind in the queue.
    EXPECT_EQ(app_->httpRequestManager()->queuedTaskCount(), 0u);
}

TEST_F(HttpLuaTest, GetRequestsAndLocalReadsAnswerTheScripts) {
    Framework::LuaAgent* agent = Boot();
    // Written after Boot(), so the text has to be read from disk when the script asks. No
    // absent.txt is written, and its callback still comes, with an empty text.
    packaged_.Write("notes.txt", "raw notes");
    std::string ok = nginx_->Url("hello.txt");
    std::string missing = nginx_->Url("missing.txt");
    agent->CallGlobalFunction("Requests", ok, missing);
    ASSERT_TRUE(RunUntil([&] {
        // The second field is not the HTTP status: it is 0 on success and -1 on failure, and a
        // failure carries the status line in place of the body.
        return Has(agent, "get|" + ok + "|0|hello scripts") && Has(agent, "get|" + missing + "|-1|HTTP/1.1 404 Not Found") &&
               Has(agent, "raw|notes.txt|raw notes") && Has(agent, "raw|absent.txt|") && Has(agent, "open|hello scripts") &&
               Has(agent, "open error");
    })) << agent->InvokeGlobalFunction<std::string>("Joined");
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "HttpRequest failed:HTTP/1.1 404 Not Found"));
    // Each one-shot request removes its own scene object once it has answered.
    Frames(2);
    EXPECT_EQ(SceneObject::Find("HttpRequest"), nullptr);
}

TEST_F(HttpLuaTest, TextListFromBundleHasOneEntryPerName) {
    Framework::LuaAgent* agent = Boot();
    // The configuration bundle the content tool wrote: one record per main bundle directory.
    std::string cfg = (packaged_ / "assets" / "cfg_bundle_ab.cfg").string();
    // Without this check a missing bundle would show up below only as an empty list.
    ASSERT_TRUE(std::filesystem::exists(cfg));
    // The result is the entry count followed by the state of each entry. The unknown name still
    // takes a slot with an empty text, so positions in the list match positions in the names.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("BundleTexts", cfg), "2:text,empty");
    // With an empty path or a file that does not exist, the list itself is empty: there are no
    // slots for the two names, and no script error is raised.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("BundleTexts", std::string()), "0:");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("BundleTexts", (out_ / "none.cfg").string()), "0:");
}

}  // namespace
}  // namespace velde::test
