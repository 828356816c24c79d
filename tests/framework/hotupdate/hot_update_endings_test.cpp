// Every ending of an update run against a published update on nginx.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/content/asset.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/web/reachability.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

using S = HotUpdateStatus;

// Adds two helpers to the published-update fixture. Failure tests take Installed() before a run
// and compare it afterwards, so a change to either file of the pair shows up, and run records go
// through ExpectOneCompletion.
class HotUpdateEndingsTest : public PublishedUpdateTest {
protected:
    // The installed pair as bytes ("" when absent), to prove a failure left it alone.
    std::pair<std::string, std::string> Installed() const {
        return {ReadText(client_.local("assets/cfg_bundle_ab.cfg")), ReadText(client_.local("version.json"))};
    }
    // The ASSERT guards the indexing below it: with zero or several completions it returns from
    // this helper alone, and the calling test carries on with its remaining checks.
    static void ExpectOneCompletion(const RunRecord& run, bool succ, HotUpdateStatus status) {
        ASSERT_EQ(run.completed.size(), 1u) << "exactly one completion per run";
        EXPECT_EQ(run.completed[0].succ, succ);
        EXPECT_EQ(run.completed[0].status, status) << HotUpdateStatusName(run.completed[0].status);
    }
};

// Two ways of having the check off, a false switch and no configuration file, must end alike:
// NOT_UPDATE counted as success, one progress event at 1.0, and no start event.
TEST_F(HotUpdateEndingsTest, CheckUpdateOffEndsAtOnceWithoutScreenDirectoriesOrRequests) {
    for (const char* config : {R"({"CheckUpdate": false})", ""}) {
        if (*config) {
            client_.WriteConfig(config);
        } else {
            fs::remove(client_.local("HotUpdateConfig.json"));  // no configuration anywhere
        }
        // Removed in each pass, so that the absence of the directory after the run proves that the
        // run did not create it.
        fs::remove_all(client_.local("assets"));
        velde::LogCapture log;
        HotUpdateStage stage{};
        auto run = client_.Run({}, [&](HotUpdateManager& m, int) { stage = m.stage(); });
        ExpectOneCompletion(run, true, S::NOT_UPDATE);
        ASSERT_EQ(run.progress.size(), 1u);
        EXPECT_FLOAT_EQ(run.progress[0].progress, 1.0f);
        // The run reports itself complete without ever entering VERSION, so the single progress
        // event still carries the initial stage.
        EXPECT_EQ(run.progress[0].stage, HotUpdateStage::NOT_STARTED);
        // No start event is published here, whereas the run without a network does count one.
        EXPECT_EQ(run.started, 0);
        EXPECT_FALSE(Exists(client_.local("assets")));
        EXPECT_EQ(log.Count("OnServerVersionComplete"), 0u);
        EXPECT_TRUE(log.Contains("[HotUpdate] StartUpdate"));
    }
}

// The first pass keeps the fixture's configuration and the second overwrites it with the check
// switched off, so the order of the two values matters.
TEST_F(HotUpdateEndingsTest, TheUpdateScreenLivesFromTheStartUntilDispose) {
    velde::BundleWriter writer;
    writer.Add("Assets/HotFix/HotFixPanel.prefab", velde::ObjectTemplateAsset::kTypeName, R"({"name":"HotFixPanel"})");
    ASSERT_TRUE(writer.WriteToFile(client_.local("HotFix").string()));
    // The local label equals the published one, so the pass with the check on ends at SAME_VERSION
    // and downloads nothing. The temporary stream closes at the end of the statement, which puts
    // the text on disk before the run starts.
    std::ofstream(client_.local("version.json")) << R"({"version": "1.0.1"})";
    for (bool checkUpdate : {true, false}) {
        if (!checkUpdate) client_.WriteConfig(R"({"CheckUpdate": false})");
        // Declared inside the loop so that each pass starts empty; a reference left from the first
        // pass would hide that the second one shows no screen.
        velde::Ref<velde::SceneObject> screen;
        auto run = client_.Run({}, [&](HotUpdateManager& m, int) {
            // Keeps the first viewer seen during the run, because the reference has to be tested
            // after the run is over.
            if (!screen) screen = m.hotUpdateViewer();
        });
        ExpectOneCompletion(run, true, checkUpdate ? S::SAME_VERSION : S::NOT_UPDATE);
        EXPECT_EQ(screen.get() != nullptr, checkUpdate);
        // One more engine frame passes before the reference is tested, so a destruction that
        // completes within a frame has taken effect by then.
        client_.engine().RunFrame();
        EXPECT_FALSE(screen) << "destroyed by Dispose";
    }
}

TEST_F(HotUpdateEndingsTest, NoNetworkEndsBeforeTheVersionRequest) {
    // The override must be in place before Run, since reachability is checked early in the run,
    // right after the local directories are made.
    velde::Network::SetReachabilityOverride(velde::NetworkReachability::NotReachable);
    auto run = client_.Run();
    ExpectOneCompletion(run, false, S::NETWORK_UNAVAILABLE);
    ASSERT_EQ(run.progress.size(), 1u);
    EXPECT_FLOAT_EQ(run.progress[0].progress, 0.0f);
    // The run did start, unlike one with the check off: the start event comes before the
    // reachability check, and the progress stays at 0.
    EXPECT_EQ(run.started, 1);
    // The local directories are made before the reachability check.
    EXPECT_TRUE(Exists(client_.local("assets/luabundle")));
    EXPECT_TRUE(Exists(client_.local("assets/gamesource")));
}

// The local record carries the published label 1.0.1, so comparing the two labels is enough to end
// the run.
TEST_F(HotUpdateEndingsTest, SameVersionEndsAfterOneTextRequest) {
    std::ofstream(client_.local("version.json")) << R"({"version": "1.0.1"})";
    velde::LogCapture log;
    auto run = client_.Run();
    ExpectOneCompletion(run, true, S::SAME_VERSION);
    ASSERT_EQ(run.progress.size(), 1u);
    EXPECT_EQ(run.progress[0].stage, HotUpdateStage::VERSION);
    EXPECT_TRUE(log.Contains("[HotUpdate] OnServerVersionComplete code = SUCCESS"));
    // With no schedule completion logged, the run ended before it dealt with the server
    // configuration.
    EXPECT_EQ(log.Count("OnServerScheduleComplete"), 0u);
}

// Each row breaks the run at a different point before any download. The row gives the stage where
// it must stop and a log text that must appear exactly once, and the installed pair is compared
// after every row.
TEST_F(HotUpdateEndingsTest, FailuresLeaveTheInstalledPairUntouched) {
    struct Case {
        const char* what;
        std::string centerUrl;          // version file location
        std::string versionText;        // served instead of the published record when set
        HotUpdateStage stage;           // where the run stops
        const char* logged;
    };
    std::string base = server_->baseUrl();
    std::string published = ReadText(server_->serverFile("version.json"));
    auto record = nlohmann::ordered_json::parse(published);
    // Copies the published record and replaces the label alone, so a failure in those rows can
    // come from nothing but the label.
    auto withLabel = [&](const std::string& label) {
        auto copy = record;
        copy["version"] = label;
        return copy.dump();
    };
    // The label becomes part of a file name, as in cfg_bundle_ab.cfg_1.0.1. That is why "../../x"
    // has to be refused at VERSION, while "9.9.9" is a usable name and fails one stage later, when
    // no configuration with that label is found on the server.
    std::vector<Case> cases = {
        {"version file missing", base + "/missing/{1}?t={2}", "", HotUpdateStage::VERSION,
         "[HotUpdate] OnCompleteError code = ERROR"},
        {"version text not JSON", base + "/bad/{1}?t={2}", "{not json", HotUpdateStage::VERSION,
         "the server version record cannot be used"},
        {"label names a path", base + "/bad/{1}?t={2}", withLabel("../../x"), HotUpdateStage::VERSION,
         "cannot name a local file"},
        {"server configuration missing", base + "/bad/{1}?t={2}", withLabel("9.9.9"), HotUpdateStage::SCHEDULE,
         "[HotUpdate] OnServerScheduleComplete code = ERROR"},
    };
    // A previously installed pair that must survive.
    fs::create_directories(client_.local("assets"));
    std::ofstream(client_.local("assets/cfg_bundle_ab.cfg")) << "installed config";
    // A label other than the published 1.0.1, since an equal one would end the run as SAME_VERSION
    // before the broken input mattered.
    std::ofstream(client_.local("version.json")) << R"({"version": "1.0.0"})";
    // Taken once, ahead of the loop, so damage done by one case cannot become the baseline of the
    // next.
    const auto before = Installed();
    for (const auto& c : cases) {
        fs::create_directories(server_->serverDir() / "bad");
        // Rewritten for every case. The first case writes it too, but its URL points below
        // missing/ and never reaches this file.
        std::ofstream(server_->serverDir() / "bad" / "version.json") << c.versionText;
        nlohmann::json config{{"CheckUpdate", true}, {"CenterUrl", c.centerUrl}};
        client_.WriteConfig(config.dump());
        velde::LogCapture log;
        HotUpdateStage stage{};
        // The callback overwrites the value each time it is called, which leaves the last stage
        // sampled before the run ended.
        auto run = client_.Run({}, [&](HotUpdateManager& m, int) { stage = m.stage(); });
        ExpectOneCompletion(run, false, S::FAILURE);
        EXPECT_EQ(stage, c.stage) << c.what;
        EXPECT_EQ(log.Count(c.logged), 1u) << c.what;
        EXPECT_EQ(Installed(), before) << c.what;
    }
}

// Follows a full update from the stage sequence to the files on disk, then runs again to show that
// the installed record is the one the next comparison uses.
TEST_F(HotUpdateEndingsTest, SucceedInstallsTheNewConfigurationAndRecord) {
    velde::LogCapture log;
    std::vector<HotUpdateStage> stages;
    auto run = client_.Run({}, [&](HotUpdateManager& m, int) {
        // Appends a stage when it differs from the last one, so a download that spans many frames
        // still gives a single DOWNLOAD entry.
        if (stages.empty() || stages.back() != m.stage()) stages.push_back(m.stage());
    });
    ExpectOneCompletion(run, true, S::SUCCEED);
    // Sampled once per frame: CHECK_FILE passes within the frame the configuration arrives.
    EXPECT_EQ(stages, (std::vector<HotUpdateStage>{HotUpdateStage::VERSION, HotUpdateStage::SCHEDULE,
                                                   HotUpdateStage::DOWNLOAD, HotUpdateStage::COMPLETE}));
    // The configuration, the Lua bundle, the data bundle, the new bundle and the patch file.
    std::string serverConfig = ReadText(server_->serverDir() / "Android/assets/cfg_bundle_ab.cfg_1.0.1");
    // The same configuration ends up under two names, the plain one that is in force and the one
    // with the label suffix; both must match the server's file byte for byte.
    EXPECT_EQ(ReadText(client_.local("assets/cfg_bundle_ab.cfg")), serverConfig);
    EXPECT_EQ(ReadText(client_.local("assets/cfg_bundle_ab.cfg_1.0.1")), serverConfig);
    EXPECT_EQ(nlohmann::json::parse(ReadText(client_.local("version.json")))["version"], "1.0.1");
    EXPECT_EQ(ReadText(client_.local("patch/notice.txt")), "notice v2");
    // Publish returns the bundle list, so it is called again with the same label and patch file to
    // learn which files the run had to fetch.
    auto bundles = server_->Publish("1.0.1", {"patch/notice.txt"})->bundles;
    ASSERT_EQ(bundles.size(), 3u);  // Lua and data bundles modified, one bundle added
    for (const auto& bundle : bundles) {
        // publishedPath is relative and serves on both sides: below the client's local root and
        // below the server's file root.
        EXPECT_EQ(ReadText(client_.local(bundle.publishedPath)), ReadText(server_->serverFile(bundle.publishedPath)))
            << bundle.publishedPath;
        // A download is written to a ".temp" side file first; one left here would mean a bundle
        // was not finished properly.
        EXPECT_FALSE(Exists(client_.local(bundle.publishedPath + ".temp")));
    }
    // One progress per finished task; the last one complete.
    ASSERT_FALSE(run.progress.empty());
    EXPECT_FLOAT_EQ(run.progress.back().progress, 1.0f);
    // The last progress event belongs to the last finished task, so it carries DOWNLOAD although
    // the run itself goes on to COMPLETE.
    EXPECT_EQ(run.progress.back().stage, HotUpdateStage::DOWNLOAD);
    EXPECT_GT(run.taskProgress, 0);
    EXPECT_TRUE(log.Contains("[HotUpdate] SaveBundleConfig"));
    EXPECT_TRUE(log.Contains("[HotUpdate] OnUpdateComplete code = SUCCESS"));

    // A second run finds the same version.
    auto again = client_.Run();
    ExpectOneCompletion(again, true, S::SAME_VERSION);
}

// Replacing the pair must work as a whole or not at all. With version.json blocked, the
// configuration has already been swapped when the failure comes, so the run has to put the old one
// back.
TEST_F(HotUpdateEndingsTest, AnInstallFailureLeavesTheInstalledPairAsItWas) {
    // Either target made unwritable by a directory in its place: the first one fails before
    // anything is replaced, the second one after the configuration was already renamed.
    for (const char* blocked : {"assets/cfg_bundle_ab.cfg", "version.json"}) {
        fs::create_directories(client_.local("assets"));
        // remove_all, because either name may be a directory with content, which a plain remove
        // would refuse to delete.
        fs::remove_all(client_.local("assets/cfg_bundle_ab.cfg"));
        fs::remove_all(client_.local("version.json"));
        std::ofstream(client_.local("assets/cfg_bundle_ab.cfg")) << "installed config";
        std::ofstream(client_.local("version.json")) << R"({"version": "1.0.0"})";
        // The file has to go first: a directory cannot be created where a regular file of that
        // name exists.
        fs::remove(client_.local(blocked));
        // Creates the target name as a directory with a child in it. Renaming a file onto a
        // directory fails, which makes the install step fail without touching permissions.
        fs::create_directories(client_.local(blocked) / "in-the-way");
        // Taken after the block is set up, so the two snapshots differ only through what the run
        // does.
        const auto before = Installed();
        velde::LogCapture log;
        HotUpdateStage stage{};
        auto run = client_.Run({}, [&](HotUpdateManager& m, int) { stage = m.stage(); });
        ExpectOneCompletion(run, false, S::FAILURE);
        // The downloads are over by this point; the failure belongs to the install step in
        // COMPLETE.
        EXPECT_EQ(stage, HotUpdateStage::COMPLETE) << blocked;
        EXPECT_EQ(log.Count("[HotUpdate] cannot install"), 1u) << blocked;
        EXPECT_EQ(Installed(), before) << blocked;
        // The install works with side names ending in ".install" and ".previous". The whole local
        // tree is searched, as a failed install must remove those as well.
        for (const auto& entry : fs::recursive_directory_iterator(client_.localRoot())) {
            std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with(".install") || name.ends_with(".previous")) << name;
        }
        fs::remove_all(client_.local(blocked));
    }
}

// Shows that the work list comes from the state of the files and not from the version label: first
// nothing needs fetching, then exactly one patch file does.
TEST_F(HotUpdateEndingsTest, NothingMissingInstallsWithoutDownloads) {
    auto first = client_.Run();
    ExpectOneCompletion(first, true, S::SUCCEED);
    // Lose the installed pair only: every file is present, the versioned configuration too.
    fs::remove(client_.local("assets/cfg_bundle_ab.cfg"));
    // Without the local record the labels cannot match, so the run goes past VERSION and examines
    // the files.
    fs::remove(client_.local("version.json"));
    velde::LogCapture log;
    auto run = client_.Run();
    ExpectOneCompletion(run, true, S::SUCCEED);
    // Progress is logged per finished task, so zero lines means the work list was empty, and the
    // run still has to install the pair.
    EXPECT_EQ(log.Count("OnUpdateProgress"), 0u);
    EXPECT_TRUE(log.Contains("[HotUpdate] OnServerScheduleComplete code = SUCCESS"));
    EXPECT_TRUE(Exists(client_.local("assets/cfg_bundle_ab.cfg")));

    // A patch file that no longer matches its digest is the one thing fetched again.
    std::ofstream(client_.local("patch/notice.txt")) << "edited";
    // Again needed to get past SAME_VERSION; otherwise the edited patch file would not be looked
    // at.
    fs::remove(client_.local("version.json"));
    velde::LogCapture again;
    auto repair = client_.Run();
    ExpectOneCompletion(repair, true, S::SUCCEED);
    EXPECT_EQ(again.Count("[HotUpdate] OnUpdateProgress taskComplete = 1, taskCount = 1"), 1u);
    EXPECT_EQ(again.Count("OnUpdateProgress"), 1u);
    EXPECT_EQ(ReadText(client_.local("patch/notice.txt")), "notice v2");
}

// Both passes begin without an installed pair, so the missing files at the end prove that the
// cancelled run installed nothing.
TEST_F(HotUpdateEndingsTest, CancelPublishesOnceAndInstallsNothing) {
    // During the downloads, and from a start handler, before the version request is sent.
    for (bool fromStartHandler : {false, true}) {
        auto run = client_.Run(
            [&](HotUpdateManager&) {
                // The handler is registered in the second pass alone; in the first pass it would
                // cancel the run before it ever reached DOWNLOAD.
                if (fromStartHandler)
                    HotUpdateManager::Register(
                        MakeEventHandler<HotUpdateStartEvent>([](const auto&) { HotUpdateManager::CancelUpdate(); }));
            },
            [&](HotUpdateManager& m, int) {
                // IsHotUpdating keeps the callback from cancelling again once the run has ended,
                // while the stage may still read DOWNLOAD.
                if (m.stage() == HotUpdateStage::DOWNLOAD && m.IsHotUpdating()) HotUpdateManager::CancelUpdate();
            });
        // A cancelled run counts as succ = true, so a listener has to look at the status to tell
        // it from a finished update.
        ExpectOneCompletion(run, true, S::CANCEL);
        EXPECT_FALSE(Exists(client_.local("version.json"))) << fromStartHandler;
        EXPECT_FALSE(Exists(client_.local("assets/cfg_bundle_ab.cfg"))) << fromStartHandler;
    }
}

TEST_F(HotUpdateEndingsTest, AListTaskThatFailsForGoodEndsWithFailure) {
    // A published bundle that went missing on the server.
    auto bundle = server_->Publish("1.0.1", {"patch/notice.txt"})->bundles.front().publishedPath;
    // Renamed instead of deleted, so that the same bytes can be put back for the second run.
    fs::rename(server_->serverFile(bundle), server_->serverFile(bundle + ".away"));
    velde::LogCapture log;
    HotUpdateStage stage{};
    auto run = client_.Run({}, [&](HotUpdateManager& m, int) { stage = m.stage(); });
    // Restored right after the run and ahead of the assertions, so the file is back whatever they
    // find.
    fs::rename(server_->serverFile(bundle + ".away"), server_->serverFile(bundle));
    ExpectOneCompletion(run, false, S::FAILURE);
    // One failed task does not stop the run in DOWNLOAD. It reaches COMPLETE, and there the
    // failure keeps the new pair from being installed.
    EXPECT_EQ(stage, HotUpdateStage::COMPLETE);
    EXPECT_EQ(log.Count("[HotUpdate] error = HTTP/1.1 404 Not Found, responseCode = 404"), 1u);
    EXPECT_FALSE(Exists(client_.local("version.json")));
    EXPECT_FALSE(Exists(client_.local("assets/cfg_bundle_ab.cfg")));
    // The files that did arrive stay, and the next run only fetches the missing one.
    auto next = client_.Run();
    // The failed run left no version.json, so this one cannot end as SAME_VERSION and picks up the
    // bundle that is now available.
    ExpectOneCompletion(next, true, S::SUCCEED);
}

}  // namespace
}  // namespace Framework::HotUpdate::test
