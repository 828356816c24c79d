/*
 * Runs a download manager, attached as a component to a scene object, against a real nginx and
 * checks the events it raises, its task states, its log lines and the files it leaves on disk.
 * Where a test needs a slow or broken transfer, a FaultProxy sits between the two. Tests queue
 * tasks, call TryStartDownloadRequestTask and then pump frames. RunUntil lets real I/O progress
 * while game time stands still, and Advance moves game time so that retry waits and speed windows
 * elapse. The server and its source files are shared by the suite, while the manager and its
 * directories are new for each test.
 */
#include "framework/http/http_request_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/web/web_request_queue.h"
#include "framework/base/util.h"
#include "tests/framework/http/http_test_env.h"
#include "tests/framework/http/recording_manager.h"

namespace Framework {
namespace {

namespace fs = std::filesystem;
using test::RecordingHttpRequestManager;
using velde::LogCapture;
using velde::LogLevel;
using velde::test::FaultProxy;
using velde::test::Pattern;
using velde::test::ReadFile;
using velde::test::TempDir;

// The static members live for the whole suite because starting nginx and generating the sources
// once is enough. The temporary directories and the manager belong to one test, so task ids start
// at 1 again and no file is left over from a neighbour.
class HttpRequestManagerTest : public velde::test::EngineTest {
protected:
    static void SetUpTestSuite() {
        env_ = new velde::test::HttpServerEnv();
        for (int i = 0; i < 6; ++i) {
            // Sizes run from 300,000 to 305,000 bytes and seeds from 1 to 6, so the files differ
            // in both length and content and a download saved under the wrong name fails the
            // comparison.
            sources_.push_back(Pattern(300'000 + i * 1000, i + 1));
            env_->Add("f" + std::to_string(i) + ".bin", sources_.back());
        }
        env_->Add("hello.txt", "hello manager");
        env_->Add("empty.bin", "");
    }
    static void TearDownTestSuite() {
        delete env_;
        sources_.clear();
    }

    HttpRequestManagerTest() {
        // Set before the component is created, so the manager never sees a data path outside this
        // test's temporary directory.
        velde::Application::SetPersistentDataPath(data_.str());
        auto* object = velde::SceneObject::Create("App");
        manager_ = object->AddComponent<RecordingHttpRequestManager>();
    }

    // Target path i carries the same file name as source i, which lets the tests compare Local(i)
    // with sources_[i].
    std::string Local(int i) const { return (out_ / ("f" + std::to_string(i) + ".bin")).string(); }
    std::string Md5(int i) const { return Util::GetMd5(sources_[i]); }
    // Counts accumulate over the whole test, so waiting for a second occurrence takes a count of
    // 2, not another call with 1.
    bool RunUntilEvent(const std::string& name, size_t count = 1) {
        return RunUntil([&] { return manager_->Count(name) >= count; });
    }

    static velde::test::HttpServerEnv* env_;
    static std::vector<std::string> sources_;
    TempDir data_, out_;
    // Not owned here: it points at the component on the scene object and dangles once a test
    // destroys that component.
    RecordingHttpRequestManager* manager_;
};

velde::test::HttpServerEnv* HttpRequestManagerTest::env_ = nullptr;
std::vector<std::string> HttpRequestManagerTest::sources_;

TEST_F(HttpRequestManagerTest, SixTasksRunFourAtATime) {
    FaultProxy proxy(env_->nginx->port());
    // The delay keeps the first four transfers in flight long enough for the state after a single
    // frame to be observed.
    proxy.SetResponseDelay(std::chrono::milliseconds(300));
    for (int i = 0; i < 6; ++i) {
        manager_->AddDownloadRequestTask(proxy.Url("f" + std::to_string(i) + ".bin"), Local(i), "", 0,
                                         DownloadType::FileCustom);
    }
    manager_->TryStartDownloadRequestTask();
    EXPECT_EQ(manager_->totalTaskCount(), 6u);
    engine_->RunFrame();
    // Ids are handed out from 1 in the order of adding, so the first four tasks take the four
    // slots and 5 and 6 stay ready.
    EXPECT_EQ(manager_->taskRunningList(), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(manager_->FindTask(5)->IsReady());
    EXPECT_TRUE(manager_->FindTask(6)->IsReady());

    // The frame in which tasks leave the running list does not refill it; the next one does.
    size_t finished = 0;
    while (finished < 6) {
        size_t before = manager_->Count("OnDownloadFinish");
        // Waits for any increase rather than exactly one more, because several tasks may finish
        // within the same frame.
        ASSERT_TRUE(RunUntil([&] { return manager_->Count("OnDownloadFinish") > before; }));
        finished = manager_->Count("OnDownloadFinish");
        size_t queued_ready = 0;
        // Only 5 and 6 can still be waiting for a slot, since 1 to 4 started in the first frame.
        // FindTask gives null for a task that has already left the queue.
        for (int64_t id = 5; id <= 6; ++id)
            if (manager_->FindTask(id) && manager_->FindTask(id)->IsReady()) ++queued_ready;
        size_t running = manager_->taskRunningList().size();
        EXPECT_LE(running, 4u);
        if (finished < 6) {
            // The refill comes first in the frame; a task may also finish later in that frame.
            size_t finished_before = manager_->Count("OnDownloadFinish");
            engine_->RunFrame();
            size_t finished_now = manager_->Count("OnDownloadFinish") - finished_before;
            // Tasks that finished during this frame are added back to get the size right after the
            // refill. With one of four gone, running is 3 and queued_ready 2, so min(4, 5) expects
            // 4; with all four gone at once, min(4, 0 + 2) expects 2.
            EXPECT_EQ(manager_->taskRunningList().size() + finished_now,
                      std::min<size_t>(4, running + queued_ready));
            finished = manager_->Count("OnDownloadFinish");
        }
    }
    // Compared inside EXPECT_TRUE so that a mismatch prints the index and not some 300,000 bytes
    // of binary data.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(ReadFile(Local(i)) == sources_[i]) << i;
    // Without hashes nothing advances the progress.
    EXPECT_EQ(manager_->Count("OnDownloadProgressChange"), 0u);
    ASSERT_TRUE(RunUntilEvent("OnDownloadAllFinish"));
    EXPECT_EQ(manager_->downloadStatus(), DownloadStatus::Finish);
    EXPECT_EQ(manager_->queuedTaskCount(), 0u);
    // Which task finishes first depends on the network, so only the common prefixes of the URL and
    // the path are checked.
    auto first = manager_->Named("OnDownloadFinish").front();
    EXPECT_TRUE(first.Str(0).starts_with(proxy.Url("f")));
    EXPECT_TRUE(first.Str(1).starts_with(out_.str()));
}

TEST_F(HttpRequestManagerTest, VerifiedCompletionsReportProgressPerMille) {
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        manager_->AddDownloadRequestTask(env_->nginx->Url("f" + std::to_string(i) + ".bin"), Local(i), Md5(i), 0,
                                         DownloadType::FileCustom);
    }
    manager_->TryStartDownloadRequestTask();
    ASSERT_TRUE(RunUntilEvent("OnDownloadAllFinish"));
    std::vector<int64_t> progress;
    for (const auto& e : manager_->Named("OnDownloadProgressChange")) progress.push_back(e.Int(0));
    // Integer division of completed * 1000 by the total of 3: 1000 / 3 = 333, 2000 / 3 = 666, 3000
    // / 3 = 1000.
    EXPECT_EQ(progress, (std::vector<int64_t>{333, 666, 1000}));
    EXPECT_EQ(manager_->Count("OnDownloadFinish"), 3u);
    // Progress comes before the finish of the same task.
    EXPECT_EQ(manager_->events.front().name, "OnDownloadProgressChange");
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Download Success localFilePath is " + Local(0) + " md5String is " + Md5(0)));

    // A batch size of 0 reports a verified completion as 1000, not a division by zero.
    manager_->AddDownloadRequestTask(env_->nginx->Url("f3.bin"), Local(3), Md5(3), 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    // Forced to zero after the start call but before the first frame, so the batch is already
    // under way when its completion is reported.
    manager_->SetTotalTaskCount(0);
    // The first batch has already raised this event once, so the second batch is done at a count
    // of 2.
    ASSERT_TRUE(RunUntilEvent("OnDownloadAllFinish", 2));
    EXPECT_EQ(manager_->Named("OnDownloadProgressChange").back().Int(0), 1000);
}

TEST_F(HttpRequestManagerTest, Md5MismatchDownloadsTheWholeFileAgainWithAFreshRetryCount) {
    FaultProxy proxy(env_->nginx->port());
    // The cut applies to the first response only: the resumed one carries the remaining 180,000
    // bytes, more than this limit, and still arrives whole.
    proxy.DropAfterBodyBytes(120'000);
    LogCapture log;
    // Upper-case digits never match the lower-case digest.
    std::string upper = Md5(0);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    manager_->AddDownloadRequestTask(proxy.Url("f0.bin"), Local(0), upper, 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    // The pointer can be kept across the failures below because a hash mismatch leaves the task in
    // the queue.
    DownloadRequestTask* task = manager_->FindTask(1);

    // The first transfer breaks; the retry resumes and completes, then fails the check.
    ASSERT_TRUE(RunUntil([&] { return task->IsWaiting(); }));
    // Three seconds of game time is the retry wait; RunUntil alone would never end it, since it
    // leaves the clock standing.
    Advance(3);
    EXPECT_EQ(task->reDownloadCount(), 1);
    // The resume offset is the number of bytes already saved: the 120,000 received run from 0 to
    // 119,999, so the next one wanted is 120000.
    EXPECT_EQ(task->webRequest()->GetRequestHeader("range"), "bytes=120000-");
    // The retry is on the wire only once the web request queue has polled again.
    ASSERT_TRUE(RunUntil([&] { return proxy.requestHeads().size() >= 2; }));
    EXPECT_EQ(proxy.LastRequestHeader("range"), "bytes=120000-");
    ASSERT_TRUE(RunUntilEvent("OnDownloadError"));
    // The message names both digests: first the one computed from the downloaded file, then the
    // one the caller expected.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Download Fail localFilePath is " + Local(0) + " md5String is " +
                                                    Md5(0) + ", serverFileHash " + upper));
    EXPECT_EQ(manager_->Named("OnDownloadError")[0].Str(0), proxy.Url("f0.bin"));
    // A mismatch restarts the task within the same frame, with no 3 s wait. The count goes back
    // from 1 to 0 and the range starts at 0, because bytes that failed the check can't be resumed.
    EXPECT_EQ(task->reDownloadCount(), 0);
    EXPECT_TRUE(task->IsStart());
    EXPECT_EQ(task->webRequest()->GetRequestHeader("range"), "bytes=0-");

    // ... and again, as often as the mismatch repeats; the task never finishes.
    ASSERT_TRUE(RunUntilEvent("OnDownloadError", 2));
    EXPECT_EQ(proxy.LastRequestHeader("range"), "bytes=0-");
    EXPECT_EQ(manager_->Count("OnDownloadFinish"), 0u);
    EXPECT_EQ(manager_->Count("OnDownloadProgressChange"), 0u);
    // Ends the endless cycle while the proxy, a local of this test, still exists.
    manager_->ClearAllTask();
}

TEST_F(HttpRequestManagerTest, UnsatisfiableRangeDeletesTheTemporaryFileAtTheNextRetry) {
    // The temporary file holds all 301,000 bytes, so the resume asks for bytes=301000- although
    // the last offset is 300999, and nginx answers 416.
    out_.Write("f1.bin.temp", sources_[1]);  // already the whole file
    LogCapture log;
    manager_->AddDownloadRequestTask(env_->nginx->Url("f1.bin"), Local(1), Md5(1), 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    DownloadRequestTask* task = manager_->FindTask(1);
    ASSERT_TRUE(RunUntil([&] { return task->IsWaiting(); }));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ReDownload Wait ErrorMessage is Download Error " +
                                                    env_->nginx->Url("f1.bin") +
                                                    " :HTTP/1.1 416 Range Not Satisfiable"));
    // The failure alone doesn't remove the file. It goes only when the wait is over and the retry
    // is prepared, which is why it is checked on both sides of the Advance.
    EXPECT_TRUE(fs::exists(Local(1) + ".temp"));
    Advance(3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "range overflow!! or file error need redownload " +
                                                    env_->nginx->Url("f1.bin")));
    EXPECT_EQ(task->webRequest()->GetRequestHeader("range"), "bytes=0-");
    ASSERT_TRUE(RunUntilEvent("OnDownloadFinish"));
    EXPECT_TRUE(ReadFile(Local(1)) == sources_[1]);
    EXPECT_FALSE(fs::exists(Local(1) + ".temp"));
}

TEST_F(HttpRequestManagerTest, RetryWaitsFollowGameTimeUntilTheTaskGivesUp) {
    // Two retries make three requests in all, and each failure, the last one included, is followed
    // by a 3 s wait.
    manager_->SetMaxReDownloadCount(2);
    std::string url = env_->nginx->Url("missing.bin");
    manager_->AddDownloadRequestTask(url, Local(0), "", 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    DownloadRequestTask* task = manager_->FindTask(1);
    LogCapture log;
    for (int retry = 1; retry <= 2; ++retry) {
        ASSERT_TRUE(RunUntil([&] { return task->IsWaiting(); }));
        // 2.9 s and then 0.1 s bracket the 3 s wait: the task must still be waiting just before
        // the limit and reconnect exactly on it.
        Advance(2.9);
        EXPECT_TRUE(task->IsWaiting());
        EXPECT_EQ(log.Count("ReConnectDownload: "), static_cast<size_t>(retry - 1));
        Advance(0.1);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "ReConnectDownload: " + std::to_string(retry) + " " + url));
    }
    ASSERT_TRUE(RunUntil([&] { return task->IsWaiting(); }));
    Advance(3);  // no retry left: interrupted, removed on the next frame
    EXPECT_EQ(manager_->Count("OnDownloadInterrupt"), 0u);
    engine_->RunFrame();
    ASSERT_EQ(manager_->Count("OnDownloadInterrupt"), 1u);
    EXPECT_EQ(manager_->Named("OnDownloadInterrupt")[0].Str(0), url);
    EXPECT_EQ(manager_->Named("OnDownloadInterrupt")[0].Str(1), Local(0));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Download ErrorMessage is Download Error " + url + " :HTTP/1.1 404 Not Found"));
    EXPECT_EQ(log.Count("ReConnectDownload: "), 2u);
    // The batch end is noticed one frame after the last task was removed, and an interrupted task
    // counts towards it just as a finished one does.
    engine_->RunFrame();
    EXPECT_EQ(manager_->Count("OnDownloadAllFinish"), 1u);
}

TEST_F(HttpRequestManagerTest, StalledTransferIsRetriedAndTheBatchFinishes) {
    // A peer that accepts and then says nothing must not hold a slot of the queue for good.
    auto& queue = velde::WebRequestQueue::Default();
    // The queue is the shared default one, so its timeout has to be put back for later tests. A
    // destructor does this even when a failing ASSERT leaves the test early.
    struct Restore {
        velde::WebRequestQueue& queue;
        std::chrono::seconds timeout;
        ~Restore() { queue.SetStallTimeout(timeout); }
    } restore{queue, queue.stallTimeout()};
    queue.SetStallTimeout(std::chrono::seconds(2));
    FaultProxy proxy(env_->nginx->port());
    proxy.SetResponseDelay(std::chrono::seconds(30));
    LogCapture log;
    std::string url = proxy.Url("f0.bin");
    manager_->AddDownloadRequestTask(url, Local(0), Md5(0), 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    DownloadRequestTask* task = manager_->FindTask(1);
    // The request has to reach the proxy before game time moves, or the 2 s would not measure a
    // peer that has gone silent.
    ASSERT_TRUE(RunUntil([&] { return proxy.requestHeads().size() == 1; }));
    Advance(1.5);
    EXPECT_TRUE(task->IsStart());
    // 1.5 s plus 0.6 s makes 2.1 s of silence, just over the 2 s limit, while the check above sat
    // below it.
    Advance(0.6);
    ASSERT_TRUE(task->IsWaiting());
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "ReDownload Wait ErrorMessage is Download Error " + url + " :stalled: no data for 2 s"));

    // Lifted before the retry wait ends, so the second request is answered at once.
    proxy.SetResponseDelay(std::chrono::milliseconds(0));
    Advance(3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ReConnectDownload: 1 " + url));
    ASSERT_TRUE(RunUntilEvent("OnDownloadAllFinish"));
    EXPECT_EQ(manager_->Count("OnDownloadFinish"), 1u);
    EXPECT_EQ(manager_->Count("OnDownloadInterrupt"), 0u);
    EXPECT_TRUE(ReadFile(Local(0)) == sources_[0]);
}

TEST_F(HttpRequestManagerTest, KindsWithoutARequestEndAsInterrupted) {
    // Default needs no local path: the body is kept as text and handed over as the second argument
    // of OnDownloadDefaultFinish.
    manager_->AddDownloadRequestTask(env_->nginx->Url("hello.txt"), "", "", 0, DownloadType::Default);
    for (auto type : {DownloadType::None, DownloadType::Buffer, DownloadType::Texture}) {
        manager_->AddDownloadRequestTask(env_->nginx->Url("f0.bin"), Local(0), "", 0, type);
    }
    manager_->TryStartDownloadRequestTask();
    ASSERT_TRUE(RunUntilEvent("OnDownloadAllFinish"));
    ASSERT_EQ(manager_->Count("OnDownloadDefaultFinish"), 1u);
    EXPECT_EQ(manager_->Named("OnDownloadDefaultFinish")[0].Str(1), "hello manager");
    // The three other kinds end without an answer from the server, yet they still leave the queue,
    // so the batch can finish.
    EXPECT_EQ(manager_->Count("OnDownloadInterrupt"), 3u);
    EXPECT_FALSE(fs::exists(Local(0)));
}

TEST_F(HttpRequestManagerTest, FinishedFileThatCannotBeVerifiedIsRetriedThenInterrupted) {
    // An empty file answers with no body: the target never appears, so there is nothing to hash.
    manager_->SetMaxReDownloadCount(1);
    manager_->AddDownloadRequestTask(env_->nginx->Url("empty.bin"), Local(0), Md5(0), 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    // Each pass takes the task through one attempt and its wait. The first attempt and the single
    // retry need two passes; the bound stops the loop if the interrupt never comes.
    for (int i = 0; i < 3 && manager_->Count("OnDownloadInterrupt") == 0; ++i) {
        ASSERT_TRUE(RunUntil([&] {
            // Looked up again on each check because the task is removed once it is interrupted,
            // and a kept pointer would then dangle.
            auto* task = manager_->FindTask(1);
            return !task || task->IsWaiting() || task->IsNetWorkInterrupt();
        }));
        Advance(3);
        // The interrupt event is raised a frame after the task gives up, so one more frame is
        // needed before the loop condition looks for it.
        engine_->RunFrame();
    }
    EXPECT_EQ(manager_->Count("OnDownloadInterrupt"), 1u);
    EXPECT_EQ(manager_->Count("OnDownloadFinish"), 0u);
    EXPECT_EQ(manager_->queuedTaskCount(), 0u);
}

TEST_F(HttpRequestManagerTest, StopAllTaskFreezesTheQueueUntilClearAllTask) {
    FaultProxy proxy(env_->nginx->port());
    proxy.SetResponseDelay(std::chrono::seconds(2));
    // The first task fails at once and waits for its retry; the others are held on the wire.
    manager_->AddDownloadRequestTask(env_->nginx->Url("missing.bin"), Local(5), "", 0, DownloadType::FileCustom);
    for (int i = 0; i < 5; ++i) {
        manager_->AddDownloadRequestTask(proxy.Url("f" + std::to_string(i) + ".bin"), Local(i), "", 0,
                                         DownloadType::FileCustom);
    }
    manager_->TryStartDownloadRequestTask();
    ASSERT_TRUE(RunUntil([&] { return manager_->FindTask(1)->IsWaiting(); }));
    LogCapture log;
    manager_->StopAllTask();
    // Both clocks have to move: 800 ms of real time gives the sockets a chance to deliver
    // something, and each pass adds 1 s of game time to carry task 1 past its 3 s wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < deadline) Advance(1);
    EXPECT_TRUE(manager_->events.empty());
    // A waiting task does not come back when its wait is over.
    EXPECT_EQ(log.Count("ReConnectDownload: "), 0u);
    // Stopping releases the request but keeps the task itself in the queue.
    EXPECT_EQ(manager_->FindTask(1)->webRequest(), nullptr);
    EXPECT_EQ(manager_->downloadStatus(), DownloadStatus::Start);
    // The bookkeeping stays as it was: four tasks still hold their slots, and the queue count of 6
    // includes them. With the slots never freed, the remaining two can't start.
    EXPECT_EQ(manager_->taskRunningList().size(), 4u);
    EXPECT_EQ(manager_->queuedTaskCount(), 6u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(fs::exists(Local(i)));

    manager_->ClearAllTask();
    EXPECT_EQ(manager_->queuedTaskCount(), 0u);
    EXPECT_TRUE(manager_->taskRunningList().empty());
    // Clearing raises nothing by itself. The next frame finds an empty queue in a batch that had
    // started and reports its end.
    engine_->RunFrame();
    EXPECT_EQ(manager_->Count("OnDownloadAllFinish"), 1u);
    EXPECT_EQ(manager_->downloadStatus(), DownloadStatus::Finish);
}

TEST_F(HttpRequestManagerTest, EmptyQueueDoesNotStart) {
    manager_->TryStartDownloadRequestTask();
    EXPECT_EQ(manager_->downloadStatus(), DownloadStatus::Ready);
    engine_->RunFrames(3);
    EXPECT_TRUE(manager_->events.empty());
    // The call hands out an id as well as showing it, so 1 is used up here and the task added
    // below becomes number 2.
    EXPECT_EQ(manager_->GetAutoTaskId(), 1);
    // The local root directory is made on demand.
    manager_->AddDownloadRequestTask(env_->nginx->Url("f0.bin"), Local(0), "", 0, DownloadType::FileCustom);
    EXPECT_TRUE(fs::is_directory(Util::GetPersidentAssetsRootPath()));
    EXPECT_NE(manager_->FindTask(2), nullptr);
}

TEST_F(HttpRequestManagerTest, TaskIdsAreNotReusedWhileQueued) {
    manager_->AddDownloadRequestTask(env_->nginx->Url("f0.bin"), Local(0), "", 0, DownloadType::FileCustom);
    // The reset neither empties the queue nor restarts the numbering. If ids began at 1 again, the
    // second task would collide with the one still queued.
    manager_->ResetAllData();
    manager_->AddDownloadRequestTask(env_->nginx->Url("f1.bin"), Local(1), "", 0, DownloadType::FileCustom);
    EXPECT_EQ(manager_->queuedTaskCount(), 2u);
    EXPECT_EQ(manager_->FindTask(1)->GetDownloadURL(), env_->nginx->Url("f0.bin"));
    EXPECT_EQ(manager_->FindTask(2)->GetDownloadURL(), env_->nginx->Url("f1.bin"));
}

TEST_F(HttpRequestManagerTest, SpeedIsReportedPerWindowOfGameTime) {
    // 100,000 bytes are already in the temporary file (the first pass takes them as the window's
    // base); the resumed answer brings 100,000 more and is then cut, so the task waits holding
    // 200,000 bytes.
    out_.Write("f0.bin.temp", sources_[0].substr(0, 100'000));
    FaultProxy proxy(env_->nginx->port());
    proxy.DropAfterBodyBytes(100'000);
    manager_->AddDownloadRequestTask(proxy.Url("f0.bin"), Local(0), "", 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    DownloadRequestTask* task = manager_->FindTask(1);
    ASSERT_TRUE(RunUntil([&] { return task->IsWaiting(); }));
    // 100,000 bytes from the prepared file plus the 100,000 received before the cut.
    EXPECT_EQ(task->GetDownloadedLength(), 200'000u);
    // Game time stood still: no window closed, nothing divided by zero.
    EXPECT_EQ(manager_->Count("OnDownloadSpeedChange"), 0u);

    // Frames of 0.1 s: the first window closes at 0.3 s with the 100,000 bytes it saw; the next
    // one opens at 0.4 s and closes at 0.7 s having seen nothing.
    Advance(0.2);
    EXPECT_EQ(manager_->Count("OnDownloadSpeedChange"), 0u);
    Advance(0.5);
    auto speeds = manager_->Named("OnDownloadSpeedChange");
    ASSERT_EQ(speeds.size(), 2u);
    // 100,000 / 1024 is 97.66 KB, and over 0.3 s that gives about 325.5 KB/s. The bytes found in
    // the temporary file at the start are not counted as speed.
    EXPECT_NEAR(speeds[0].Num(0), 100'000 / 1024.0 / 0.3, 0.01);
    EXPECT_EQ(speeds[1].Num(0), 0.0);
    EXPECT_EQ(manager_->downloadSpeedKB(), 0.0);
    manager_->ClearAllTask();
}

TEST_F(HttpRequestManagerTest, GetRequestsReportThroughTheCallback) {
    LogCapture log;
    velde::test::RefusingPort refusing;
    std::string refused = refusing.Url("x");

    // These requests run on their own, outside the download queue, so no start call is needed.
    manager_->GenerateGetRequest(env_->nginx->Url("hello.txt"));
    manager_->GenerateGetRequest(env_->nginx->Url("missing.txt"));
    manager_->GenerateGetRequest(refused);
    ASSERT_TRUE(RunUntilEvent("OnHttpRequestComplete", 3));
    auto events = manager_->Named("OnHttpRequestComplete");
    // The three answers arrive in no fixed order, so each is looked up by its URL. The URL must be
    // among the recorded events.
    auto find = [&](const std::string& url) {
        return *std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.Str(0) == url; });
    };
    auto ok = find(env_->nginx->Url("hello.txt"));
    EXPECT_EQ(ok.Int(1), 0);
    EXPECT_EQ(ok.Str(2), "hello manager");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "request response: hello manager"));
    auto missing = find(env_->nginx->Url("missing.txt"));
    // An HTTP error status is reported like a failed connection, with code -1, and the status line
    // takes the place of the body.
    EXPECT_EQ(missing.Int(1), -1);
    EXPECT_EQ(missing.Str(2), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "HTTP/1.1 404 Not Found"));
    auto unreachable = find(refused);
    EXPECT_EQ(unreachable.Int(1), -1);
    // The text of a refused connection is left open; it only has to say something.
    EXPECT_NE(unreachable.Str(2), "");
}

TEST_F(HttpRequestManagerTest, DestroyingTheManagerClearsTheQueue) {
    manager_->AddDownloadRequestTask(env_->nginx->Url("f0.bin"), Local(0), "", 0, DownloadType::FileCustom);
    manager_->TryStartDownloadRequestTask();
    // One frame puts the task under way, so the manager is destroyed with a transfer pending and
    // not merely queued.
    engine_->RunFrame();
    velde::DestroyImmediate(manager_);
    // Further frames give a late completion the chance to show itself by writing the file.
    // manager_ must not be used from here on.
    engine_->RunFrames(2);
    EXPECT_FALSE(fs::exists(Local(0)));
}

}  // namespace
}  // namespace Framework
