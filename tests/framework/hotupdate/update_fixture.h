#pragma once
// A published update on a real nginx: two content projects packed with the content tool (the
// tree shipped in the app and a newer one), published with the update publisher into the
// server's "testGame" directory, and a fresh local root for the client.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "framework/hotupdate/hot_update_events.h"
#include "framework/hotupdate/hot_update_manager.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tools/publish/publisher.h"

namespace Framework::HotUpdate::test {

namespace fs = std::filesystem;

// What a run published, in order.
struct RunRecord {
    std::vector<HotUpdateProgressEvent> progress;
    std::vector<HotUpdateCompletedEvent> completed;
    int started = 0;
    int taskProgress = 0;
    std::vector<DownloadTaskCompletedEvent> taskCompleted;
};

// Points the application at a temporary persistent directory and packaged tree, with a manual
// clock engine and network reachability pinned to "lan".
class ClientEnvironment {
public:
    ClientEnvironment();
    ~ClientEnvironment();

    void UsePackagedTree(const fs::path& packaged);
    fs::path localRoot() const { return dir_.path() / "persist" / "resources"; }
    fs::path local(const std::string& relative) const { return localRoot() / relative; }
    // Writes "HotUpdateConfig.json" into the local root.
    void WriteConfig(const std::string& json);
    // Runs one update with its own manager until it completes (or a generous deadline passes).
    RunRecord Run(const std::function<void(HotUpdateManager&)>& beforeStart = {},
                  const std::function<void(HotUpdateManager&, int frame)>& eachFrame = {});
    // Frames until the predicate holds; false after the deadline.
    bool RunUntil(const std::function<bool()>& done, double seconds = 30);

    velde::Engine& engine() { return *engine_; }
    velde::ManualClock& clock() { return *clock_; }
    const velde::test::TempDir& dir() const { return dir_; }

private:
    velde::test::TempDir dir_;
    velde::ManualClock* clock_;
    std::unique_ptr<velde::Engine> engine_;
};

// Packs projects and publishes updates into an nginx root.
class UpdateServer {
public:
    explicit UpdateServer(velde::test::NginxServer::Options options = {});

    // Writes a project file below the named project ("old" or "new").
    void WriteProjectFile(const std::string& project, const std::string& relative, const std::string& content);
    // Packs a project into packed/<project>; false on failure.
    bool Pack(const std::string& project, bool offset = false);
    fs::path packed(const std::string& project) const { return dir_.path() / "packed" / project; }
    std::optional<velde::publish::PublishSummary> Publish(const std::string& version,
                                                          std::vector<std::string> patches = {});
    // The published server tree (served at /testGame/).
    fs::path serverDir() const { return dir_.path() / "www" / "testGame"; }
    fs::path serverFile(const std::string& relative) const { return serverDir() / "Android" / relative; }
    std::string baseUrl() const { return nginx_->Url("testGame"); }
    // A configuration that checks this server.
    std::string ConfigJson(int expireDay = 30) const;
    velde::test::NginxServer& nginx() { return *nginx_; }

    // Publish signs with this private key (PEM) when set.
    fs::path signKey;
    // The base of content URLs in the published record when set (a proxy in front of nginx);
    // the version file and its manifest are still fetched from nginx itself.
    std::string contentBaseUrl;

private:
    velde::test::TempDir dir_;
    std::unique_ptr<velde::test::NginxServer> nginx_;
};

// A pair run by its own scripts: "old" at version "1" and "new" at "2", both with this Main.lua
// and the same app record, then the files `extra` writes for each, both packed. False when a
// pack failed.
bool PackScriptedPair(UpdateServer& server, const std::string& main,
                      const std::function<void(const std::string& project, bool isNew)>& extra);
// What the running App's scripts return from their global Report() ("" before they run).
std::string ScriptReport();

// The standard pair: "1.0.0" shipped (Main.lua v1, a data file, a shared bundle) and "1.0.1"
// (Main.lua v2, a new bundle, the shared bundle unchanged).
void WriteStandardProjects(UpdateServer& server);

// The standard pair published as "1.0.1" with the patch "patch/notice.txt", served for the whole
// suite; each test gets a fresh client with the shipped tree as its package and a configuration
// that checks the server.
class PublishedUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static UpdateServer* server_;
    ClientEnvironment client_;
};

std::string ReadText(const fs::path& path);
bool Exists(const fs::path& path);
// Sets a file's last access time to `days` days ago.
void AgeFile(const fs::path& path, int days);

}  // namespace Framework::HotUpdate::test
