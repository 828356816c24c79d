// The download engine against nginx: scheduling, tries, resume and the side-file rules.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/core/log.h"
#include "framework/hotupdate/download_handler_continuingly.h"
#include "framework/hotupdate/download_manager.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

// Downloads run against a real nginx that serves files_, with the results written to the client's
// local directory.
class DownloadManagerTest : public ::testing::Test {
protected:
    DownloadManagerTest() : nginx_(files_.path(), Options()) {}
    // Static, because it is called in the constructor's initializer list before nginx_ exists.
    static velde::test::NginxServer::Options Options() {
        velde::test::NginxServer::Options options;
        // Answers every request in full, whatever range it asks for.
        options.serverConfig = "location /norange/ { max_ranges 0; }";
        return options;
    }

    // completions is a count and not a flag, so that a completion reported twice shows up. The -1
    // values stand until the completion callback has run.
    struct ListResult {
        std::vector<std::tuple<int, int, int, int>> progress;  // complete, count, code, index
        int completions = 0;
        int code = -1, errorCount = -1;
    };

    // Runs a list download to its completion.
    ListResult RunList(DownloadManager& manager, const std::vector<std::string>& names,
                       const std::vector<TemporaryFixItemConfig>& patches = {},
                       const std::function<void()>& afterFirstPoll = {}) {
        // The callbacks hold references to this local, so the list has to be finished before
        // RunList returns.
        ListResult result;
        // The manager fills in the placeholders: {0} becomes the platform directory, Android here,
        // and {1} the file name. Serve writes to the matching place.
        manager.SetServerUpdatUrl(nginx_.Url("{0}/{1}"));
        manager.DownloadList(
            names, patches,
            [&](int32_t code, const std::string&, int32_t errorCount, const OrderedMap<DownloadStatus>&) {
                ++result.completions;
                result.code = code;
                result.errorCount = errorCount;
            },
            [&](int32_t done, int32_t count, int32_t code, int32_t index) {
                result.progress.emplace_back(done, count, code, index);
            });
        // One poll on its own, so that afterFirstPoll sees which tasks the first pass started
        // before the loop goes on.
        manager.DoUpdate();
        if (afterFirstPoll) afterFirstPoll();
        EXPECT_TRUE(client_.RunUntil([&] {
            manager.DoUpdate();
            return result.completions > 0;
        }));
        // Further polls after the end would bring out a second completion call, which callers rule
        // out by expecting completions to be 1.
        for (int i = 0; i < 3; ++i) manager.DoUpdate();
        return result;
    }

    // The i / 13 term shifts the letters as the file goes on: byte 0 is 'a', byte 26 is 'c', and
    // the pattern repeats after 169 bytes, not 26. A resumed piece written at the wrong offset
    // therefore tends to show in a content comparison.
    std::string Serve(const std::string& name, size_t size) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
        files_.Write("Android/" + name, data);
        return data;
    }

    // Members are built in this order, and nginx_ is given the path of files_, so files_ must stay
    // declared before it.
    ClientEnvironment client_;
    velde::test::TempDir files_;
    velde::test::NginxServer nginx_;
};

// At most thirty tasks run at a time, so the 31st has to wait for a slot. The hook reads the
// counts right after the first poll; the final checks then show that the waiting task ran as well.
TEST_F(DownloadManagerTest, ThirtyOneTasksStartThirtyAtOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 31; ++i) {
        names.push_back(fmt::format("assets/gamesource/f{0}_ab", i));
        Serve(names.back(), 100);
    }
    DownloadManager manager;
    size_t startedAfterFirstPoll = 0;
    int inProgressAfterFirstPoll = 0;
    auto result = RunList(manager, names, {}, [&] {
        for (const auto& task : manager.taskList()) startedAfterFirstPoll += task->IsStarted();
        inProgressAfterFirstPoll = manager.taskInProgress();
    });
    EXPECT_EQ(startedAfterFirstPoll, 30u);
    EXPECT_EQ(inProgressAfterFirstPoll, 30);
    EXPECT_EQ(result.completions, 1);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.progress.size(), 31u);
    // The first tuple field is the number of tasks done, so the last report must have reached the
    // full 31.
    EXPECT_EQ(std::get<0>(result.progress.back()), 31);
    for (const auto& name : names) EXPECT_EQ(ReadText(client_.local(name)).size(), 100u) << name;
}

// Failures in front of and behind the first thirty: the slots they free and the tries they
// take must still reach every task once the settled ones are no longer looked at.
TEST_F(DownloadManagerTest, FailuresInsideAndBeyondTheFirstThirtyStillRunEveryTask) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(fmt::format("assets/gamesource/f{0}_ab", i));
        // Files 2 and 35 are never served, which puts one failing task among the first thirty and
        // one among those that wait for a slot.
        if (i != 2 && i != 35) Serve(names.back(), 50);
    }
    velde::LogCapture log;
    DownloadManager manager;
    auto result = RunList(manager, names);
    EXPECT_EQ(result.completions, 1);
    // The code only says that something failed; the number of failed files comes separately in
    // errorCount.
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.errorCount, 2);
    std::map<int, int> tries;
    // The progress callback runs once per try, so counting reports by index gives the tries each
    // task used.
    for (auto& [done, count, code, index] : result.progress) ++tries[index];
    EXPECT_EQ(result.progress.size(), 48u) << "38 successes and five tries of each missing file";
    EXPECT_EQ(tries[2], 5);
    EXPECT_EQ(tries[35], 5);
    for (int i = 0; i < 40; ++i) {
        if (i == 2 || i == 35) continue;
        EXPECT_EQ(tries[i], 1) << i;
        EXPECT_EQ(ReadText(client_.local(names[static_cast<size_t>(i)])).size(), 50u)
            << names[static_cast<size_t>(i)];
    }
}

TEST_F(DownloadManagerTest, ATaskFailingFiveTimesIsReportedOnceAllOthersAreDone) {
    Serve("assets/gamesource/ok_ab", 10);
    // The bytes a failing task already holds survive its error answers (nginx sends a body).
    fs::create_directories(client_.local("assets/gamesource"));
    // The directory has to exist first, since ofstream does not create it. The temporary stream
    // closes at the end of the statement, so the bytes are on disk before the download starts.
    std::ofstream(client_.local("assets/gamesource/missing_ab.temp"), std::ios::binary) << "partial";
    velde::LogCapture log;
    DownloadManager manager;
    auto result = RunList(manager, {"assets/gamesource/ok_ab", "assets/gamesource/missing_ab"});
    EXPECT_EQ(ReadText(client_.local("assets/gamesource/missing_ab.temp")), "partial");
    EXPECT_FALSE(Exists(client_.local("assets/gamesource/missing_ab")));
    int missingTries = 0;
    for (auto& [done, count, code, index] : result.progress) {
        if (index == 1) {
            ++missingTries;
            // Each failed try is reported through the progress callback, not just the last one.
            EXPECT_EQ(code, static_cast<int>(DownloadStatus::ERROR));
        }
    }
    EXPECT_EQ(missingTries, 5);
    // One report for the file that succeeds and five for the missing one.
    EXPECT_EQ(result.progress.size(), 6u);
    EXPECT_EQ(result.completions, 1);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.errorCount, 1);
    // Five tries fail but a single line is logged, so the log does not fill up with retries.
    EXPECT_EQ(log.Count("[HotUpdate] error = "), 1u);
    EXPECT_TRUE(log.Contains(velde::LogLevel::Error,
                             "[HotUpdate] error = HTTP/1.1 404 Not Found, responseCode = 404, result = ProtocolError, url = " +
                                 nginx_.Url("Android/assets/gamesource/missing_ab")));
    EXPECT_EQ(manager.errorMaps().size(), 1u);
    // Tasks keep the order of the requested names, so index 1 is the missing file, and its tries
    // are used up.
    EXPECT_EQ(manager.taskList()[1]->RemainCount(), 0);
}

TEST_F(DownloadManagerTest, AResumedTaskAsksForTheRemainingBytes) {
    std::string data = Serve("assets/gamesource/big_ab", 1500);
    // The proxy stands between client and nginx so that the test can read the headers of the
    // request actually sent.
    velde::test::FaultProxy proxy(nginx_.port());
    fs::create_directories(client_.local("assets/gamesource"));
    // The side file holds the first 1000 of 1500 bytes, leaving 500 to fetch.
    std::ofstream(client_.local("assets/gamesource/big_ab.temp"), std::ios::binary) << data.substr(0, 1000);

    int64_t total = 0;
    HotUpdateManager::Register(
        MakeEventHandler<DownloadTaskProgressEvent>([&](const auto& e) { total = e.totalLength; }));
    DownloadManager manager;
    bool done = false;
    DownloadStatus status{};
    // This call takes a complete address and target path, so no server template is set.
    manager.DownloadSchedule(proxy.Url("Android/assets/gamesource/big_ab"), client_.local("assets/gamesource/big_ab"),
                             [&](DownloadStatus s, const std::string&) {
                                 done = true;
                                 status = s;
                             });
    ASSERT_TRUE(client_.RunUntil([&] {
        manager.DoUpdate();
        return done;
    }));
    EXPECT_EQ(status, DownloadStatus::SUCCESS);
    // Byte offsets start at 0, so with bytes 0 to 999 on disk the first one missing is 1000. The
    // open end asks for everything after it.
    EXPECT_EQ(proxy.LastRequestHeader("range"), "bytes=1000-");
    // The progress event must give the length of the whole file, not the 500 bytes that this
    // answer carries.
    EXPECT_EQ(total, 1500);
    EXPECT_EQ(ReadText(client_.local("assets/gamesource/big_ab")), data);
    EXPECT_FALSE(Exists(client_.local("assets/gamesource/big_ab.temp")));
}

TEST_F(DownloadManagerTest, SideFileRulesKeepTheFinishedFileRight) {
    struct Case {
        const char* what;
        std::string sideFile;  // bytes already on disk; "FULL" for the whole file
        std::string dir;       // server location
        int tries;             // tries used until success
    };
    // A complete side file of 4000 bytes leaves nothing to ask for, as the last offset is 3999.
    // The 416 answer uses up a try, hence 2. In the third case the server sends the whole file
    // despite the range; adding it behind the 8 bytes of "garbage!" would give 4008 wrong bytes.
    std::vector<Case> cases = {
        {"no side file asks from byte 0", "", "Android", 1},
        {"complete side file: 416 drops it, next try from 0", "FULL", "Android", 2},
        {"full answer to a range restarts the side file", "garbage!", "norange/Android", 1},
    };
    for (const auto& c : cases) {
        std::string name = "assets/gamesource/side_ab";
        std::string data = Serve(name, 4000);
        files_.Write("norange/Android/" + name, data);
        // The cases share one file name, so the previous result is removed; otherwise the content
        // check could pass on an old file.
        fs::remove(client_.local(name));
        fs::create_directories(client_.local("assets/gamesource"));
        if (!c.sideFile.empty())
            std::ofstream(client_.local(name + ".temp"), std::ios::binary) << (c.sideFile == "FULL" ? data : c.sideFile);
        DownloadManager manager;
        std::vector<TemporaryFixItemConfig> none;
        ListResult result;
        // Keeps what stands before "Android": nothing for the plain directory, "norange/" for the
        // other, which gives "norange/{0}/{1}". RunList always uses the plain template, so the
        // list is started by hand here.
        manager.SetServerUpdatUrl(nginx_.Url(c.dir.substr(0, c.dir.find("Android")) + "{0}/{1}"));
        manager.DownloadList({name}, none,
                             [&](int32_t code, const std::string&, int32_t, const OrderedMap<DownloadStatus>&) {
                                 ++result.completions;
                                 result.code = code;
                             },
                             [&](int32_t a, int32_t b, int32_t code, int32_t i) { result.progress.emplace_back(a, b, code, i); });
        ASSERT_TRUE(client_.RunUntil([&] {
            manager.DoUpdate();
            return result.completions > 0;
        })) << c.what;
        EXPECT_EQ(result.code, 0) << c.what;
        // With a single file in the list, the number of progress reports equals the number of
        // tries.
        EXPECT_EQ(static_cast<int>(result.progress.size()), c.tries) << c.what;
        EXPECT_EQ(ReadText(client_.local(name)), data) << c.what;
        EXPECT_FALSE(Exists(client_.local(name + ".temp"))) << c.what;
    }
}

TEST_F(DownloadManagerTest, TextDownloadGetsOneTry) {
    DownloadManager manager;
    // Results are collected in a vector so that an unwanted second callback would be seen.
    std::vector<std::pair<DownloadStatus, std::optional<std::string>>> results;
    manager.DownloadText(nginx_.Url("nothing-here.json"), [&](DownloadStatus s, const std::string&, const auto& text) {
        results.emplace_back(s, text);
    });
    ASSERT_TRUE(client_.RunUntil([&] {
        manager.DoUpdate();
        return !results.empty();
    }));
    // Polling on after the failure gives a retry the chance to show; the list must still hold one
    // result.
    for (int i = 0; i < 3; ++i) manager.DoUpdate();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, DownloadStatus::ERROR);
    // A failed download hands over no text at all, which callers can tell apart from an empty
    // file.
    EXPECT_FALSE(results[0].second.has_value());

    // A second request while one is pending replaces it.
    files_.Write("v.json", "{}");
    velde::LogCapture log;
    results.clear();
    // No poll comes between the two calls, so the first request is still pending when the second
    // arrives.
    manager.DownloadText(nginx_.Url("nothing-here.json"), [&](auto s, const auto&, const auto& t) { results.emplace_back(s, t); });
    manager.DownloadText(nginx_.Url("v.json"), [&](auto s, const auto&, const auto& t) { results.emplace_back(s, t); });
    // Replacing a pending request is logged as an error, with the address of the new request.
    EXPECT_TRUE(log.Contains(velde::LogLevel::Error, "[HotUpdate] DownloadText Error " + nginx_.Url("v.json")));
    ASSERT_TRUE(client_.RunUntil([&] {
        manager.DoUpdate();
        return !results.empty();
    }));
    // One result holding "{}" shows that the replaced request never called back; its own answer
    // would have been an error.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second, "{}");
}

TEST(DownloadSpeedTest, KibPerSecondTruncatedToTwoDecimals) {
    EXPECT_FLOAT_EQ(DownloadHandlerContinuingly::SpeedOf(2048, 1.0), 2.00f);
    // 1500 / 1024 is 1.4648..., cut to 1.46.
    EXPECT_FLOAT_EQ(DownloadHandlerContinuingly::SpeedOf(1500, 1.0), 1.46f);
}

}  // namespace
}  // namespace Framework::HotUpdate::test
