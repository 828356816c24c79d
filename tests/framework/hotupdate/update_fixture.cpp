/*
 * Supplies both ends of an update test: a server side that packs projects and publishes them into
 * a directory nginx serves, and a client whose paths, clock and network state are put in place of
 * the process-wide ones. A test writes and packs "old" and "new", publishes the difference, then
 * gives the client the packed old tree and a configuration before it runs. Run steps a manager
 * frame by frame and gathers its events in a RunRecord. Path and configuration changes are
 * followed by a reset of the helpers that depend on them, so that order has to be kept.
 */
#include "tests/framework/hotupdate/update_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/application.h"
#include "engine/web/reachability.h"
#include "framework/app/app.h"
#include "framework/app/lua_agent.h"
#include "framework/base/framework_config.h"
#include "framework/base/path_helper.h"
#include "framework/hotupdate/hot_update_config.h"
#include "tools/pack/packer.h"

namespace Framework::HotUpdate::test {

ClientEnvironment::ClientEnvironment() {
    auto clock = std::make_unique<velde::ManualClock>();
    // The engine takes ownership of the clock; this plain pointer stays usable only as long as
    // engine_ lives.
    clock_ = clock.get();
    engine_ = std::make_unique<velde::Engine>(std::move(clock));
    fs::create_directories(dir_.path() / "persist");
    fs::create_directories(dir_.path() / "no-package");
    velde::Application::SetPersistentDataPath((dir_.path() / "persist").string());
    velde::Application::SetStreamingAssetsPath((dir_.path() / "no-package").string());
    // Comes after the new paths are set, so that the next use of either helper starts from them.
    PathHelper::Reset();
    HotUpdateConfig::Dispose();
    velde::Network::SetReachabilityOverride(velde::NetworkReachability::ReachableViaLocalAreaNetwork);
    FrameworkConfig::TryErrorDownloadTask = 5;
    FrameworkConfig::TimeOutDownloadTask = 0;
}

ClientEnvironment::~ClientEnvironment() {
    // Handlers are registered on the manager class, not on one manager, so they are cleared here
    // to keep them from receiving the events of a later test.
    HotUpdateManager::ClearAllEvents();
    HotUpdateConfig::Dispose();
    velde::Network::SetReachabilityOverride(std::nullopt);
    engine_.reset();
    PathHelper::Reset();
}

void ClientEnvironment::UsePackagedTree(const fs::path& packaged) {
    velde::Application::SetStreamingAssetsPath(packaged.string());
    PathHelper::Reset();
    HotUpdateConfig::Dispose();
}

void ClientEnvironment::WriteConfig(const std::string& json) {
    fs::create_directories(localRoot());
    std::ofstream(local("HotUpdateConfig.json"), std::ios::binary) << json;
    // Drops the loaded configuration so that the next access reads the file just written.
    HotUpdateConfig::Dispose();
}

// Two clocks are at work: the deadline counts real time, while game time moves 1/60 s per frame.
// The short sleep leaves nginx real time to answer. The predicate is tested first, so one that
// already holds costs no frame.
bool ClientEnvironment::RunUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        clock_->Advance(1.0 / 60);
        engine_->RunFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

RunRecord ClientEnvironment::Run(const std::function<void(HotUpdateManager&)>& beforeStart,
                                 const std::function<void(HotUpdateManager&, int)>& eachFrame) {
    RunRecord record;
    HotUpdateManager manager;
    HotUpdateManager::Register(
        MakeEventHandler<HotUpdateProgressEvent>([&](const auto& e) { record.progress.push_back(e); }));
    HotUpdateManager::Register(
        MakeEventHandler<HotUpdateCompletedEvent>([&](const auto& e) { record.completed.push_back(e); }));
    HotUpdateManager::Register(MakeEventHandler<HotUpdateStartEvent>([&](const auto&) { ++record.started; }));
    HotUpdateManager::Register(
        MakeEventHandler<DownloadTaskProgressEvent>([&](const auto&) { ++record.taskProgress; }));
    HotUpdateManager::Register(
        MakeEventHandler<DownloadTaskCompletedEvent>([&](const auto& e) { record.taskCompleted.push_back(e); }));
    if (beforeStart) beforeStart(manager);
    // All handlers are registered by now, so events raised while starting are recorded too.
    manager.StartUpdate();
    int frame = 0;
    // The predicate also does the work, updating the manager once before each engine frame. If the
    // deadline passes, the result is ignored and the record comes back without a completion, which
    // callers notice by its count.
    RunUntil([&] {
        manager.DoUpdate();
        if (eachFrame) eachFrame(manager, frame++);
        return !record.completed.empty();
    });
    // A few more frames: nothing else may be published.
    for (int i = 0; i < 5; ++i) {
        engine_->RunFrame();
        manager.DoUpdate();
    }
    manager.Dispose();
    return record;
}

UpdateServer::UpdateServer(velde::test::NginxServer::Options options) {
    // The served directory is created before nginx starts on its parent, "www".
    fs::create_directories(serverDir());
    nginx_ = std::make_unique<velde::test::NginxServer>(dir_.path() / "www", std::move(options));
}

void UpdateServer::WriteProjectFile(const std::string& project, const std::string& relative,
                                    const std::string& content) {
    dir_.Write("projects/" + project + "/" + relative, content);
}

bool UpdateServer::Pack(const std::string& project, bool offset) {
    velde::pack::PackOptions options;
    options.project = dir_.path() / "projects" / project;
    options.out = packed(project);
    options.offset = offset;
    return velde::pack::PackProject(options).has_value();
}

std::optional<velde::publish::PublishSummary> UpdateServer::Publish(const std::string& version,
                                                                    std::vector<std::string> patches) {
    velde::publish::PublishOptions options;
    options.oldTree = packed("old");
    options.newTree = packed("new");
    options.out = serverDir();
    options.version = version;
    // Only the content address can be diverted; ConfigJson() always points the client's version
    // check at nginx itself.
    options.baseUrl = contentBaseUrl.empty() ? baseUrl() : contentBaseUrl;
    options.signKey = signKey;
    // Each patch is passed as "name=file", so "patch/notice.txt" is paired with that file below
    // projects/new. Patches are thus taken from the new project only.
    for (auto& patch : patches) options.patches.push_back(patch + "=" + (dir_.path() / "projects/new" / patch).string());
    return velde::publish::Publish(options);
}

std::string UpdateServer::ConfigJson(int expireDay) const {
    // The numbered braces stay in the text as placeholders for the client to fill in.
    nlohmann::json config{{"CheckUpdate", true},
                          {"CenterUrl", baseUrl() + "/{0}/{1}?t={2}"},
                          {"ExpireDay", expireDay}};
    return config.dump();
}

bool PackScriptedPair(UpdateServer& server, const std::string& main,
                      const std::function<void(const std::string& project, bool isNew)>& extra) {
    for (const char* project : {"old", "new"}) {
        const bool isNew = std::string(project) == "new";
        server.WriteProjectFile(project, "app_info.json", R"({"app_version": "1.0.0", "channel_name": "test"})");
        server.WriteProjectFile(project, "version.json", isNew ? R"({"version": "2"})" : R"({"version": "1"})");
        server.WriteProjectFile(project, "Assets/Lua/Main.lua", main);
        // Runs before Pack, so that the extra files are part of the packed tree.
        extra(project, isNew);
        if (!server.Pack(project)) return false;
    }
    return true;
}

std::string ScriptReport() {
    App* app = App::Instance();
    // Yields an empty string until the app and its Lua agent exist, which lets callers poll it
    // from the first frame on.
    return app && app->luaAgent() ? app->luaAgent()->InvokeGlobalFunction<std::string>("Report") : "";
}

// Each file plays a part: Main.lua and info.txt change, s.txt stays the same, and e.txt exists
// only in the new project. notice.txt lies outside Assets and is published when named as a patch.
void WriteStandardProjects(UpdateServer& server) {
    server.WriteProjectFile("old", "Assets/Lua/Main.lua", "return 'v1'\n");
    server.WriteProjectFile("old", "Assets/GameResources/Data/info.txt", "data v1");
    server.WriteProjectFile("old", "Assets/GameResources/Shared/s.txt", "shared");
    server.WriteProjectFile("old", "version.json", R"({"version": "1.0.0"})");
    server.WriteProjectFile("new", "Assets/Lua/Main.lua", "return 'v2'\n");
    server.WriteProjectFile("new", "Assets/GameResources/Data/info.txt", "data v2");
    server.WriteProjectFile("new", "Assets/GameResources/Shared/s.txt", "shared");
    server.WriteProjectFile("new", "Assets/GameResources/Extra/e.txt", "extra");
    server.WriteProjectFile("new", "patch/notice.txt", "notice v2");
    server.WriteProjectFile("new", "version.json", R"({"version": "1.0.1"})");
}

UpdateServer* PublishedUpdateTest::server_ = nullptr;

void PublishedUpdateTest::SetUpTestSuite() {
    server_ = new UpdateServer();
    WriteStandardProjects(*server_);
    ASSERT_TRUE(server_->Pack("old"));
    ASSERT_TRUE(server_->Pack("new"));
    ASSERT_TRUE(server_->Publish("1.0.1", {"patch/notice.txt"}));
}

void PublishedUpdateTest::TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
}

void PublishedUpdateTest::SetUp() {
    client_.UsePackagedTree(server_->packed("old"));
    client_.WriteConfig(server_->ConfigJson());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The error_code overload does not throw on a file system error; such an error counts as not
// existing.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void AgeFile(const fs::path& path, int days) {
    timespec times[2];
    // The extra 60 seconds put the file clearly past the day limit: for 30 days it is 2592000 + 60
    // = 2592060 seconds back.
    times[0].tv_sec = std::time(nullptr) - static_cast<time_t>(days) * 86400 - 60;
    times[0].tv_nsec = 0;
    times[1].tv_sec = 0;
    // UTIME_OMIT leaves the modification time as it is, so only the access time moves.
    times[1].tv_nsec = UTIME_OMIT;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace Framework::HotUpdate::test
