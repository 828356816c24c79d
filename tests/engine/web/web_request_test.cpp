/*
 * Drives web requests against a local nginx, and against proxies that delay or cut the answer, and
 * checks the result, status, error text and handler calls of each. A request makes progress only
 * while the shared default queue is polled, so the tests send it and then poll until it is done. A
 * recording handler counts the hooks it receives, which shows whether a transfer ended in
 * completion or in failure. The stall tests replace real time with a manual clock. Queue settings
 * outlive a test, so whoever changes them puts the old values back.
 */
#include "engine/web/web_request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/web/http_status.h"
#include "engine/web/web_request_queue.h"
#include "tests/engine/web/web_test_util.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace velde {
namespace {

using test::PollUntil;

// Bytes whose position can be told from their neighbourhood. i * 131 alone repeats every 256
// bytes, and i / 251 shifts it: byte 256 is 0 + 1 = 1 where byte 0 is 0. A lost or repeated chunk
// therefore breaks the comparison.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return s;
}

// Records every hook call, refusing data once `refuseAfter` bytes arrived.
class RecordingHandler : public DownloadHandler {
public:
    // The default of SIZE_MAX means that no data is refused.
    explicit RecordingHandler(size_t bufferSize, size_t refuseAfter = SIZE_MAX)
        : DownloadHandler(bufferSize), refuse_after_(refuseAfter) {}
    void ReceiveContentLengthHeader(uint64_t length) override { content_length = static_cast<int64_t>(length); }
    bool ReceiveData(const uint8_t* data, size_t n) override {
        // Counted before the refusal below, so a refused chunk shows in chunks and largest_chunk
        // but not in body.
        largest_chunk = std::max(largest_chunk, n);
        ++chunks;
        // Refuses the whole chunk, not just the excess. With a limit of 100,000 and full chunks of
        // 65,536, the first is stored and the second would make 131,072, so it is turned away and
        // body stays at 65,536.
        if (body.size() + n > refuse_after_) return false;
        body.append(reinterpret_cast<const char*>(data), n);
        return true;
    }
    bool CompleteContent() override {
        ++completed;
        return true;
    }
    void OnTransferFailed() override { ++failed; }

    // -1 means that no length was announced, which keeps it apart from an announced length of 0.
    int64_t content_length = -1;
    std::string body;
    size_t largest_chunk = 0, chunks = 0;
    int completed = 0, failed = 0;

private:
    size_t refuse_after_;
};

class WebRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = new test::TempDir();
        files_->Write("hello.txt", "hello, web");
        // 3,145,745 bytes. The odd 17 leave a short last chunk for the power-of-two buffer sizes
        // used below.
        files_->Write("big.bin", Pattern(3 * 1024 * 1024 + 17));
        nginx_ = new test::NginxServer(files_->path());
    }
    static void TearDownTestSuite() {
        // Stops the server before removing the directory it serves.
        delete nginx_;
        delete files_;
    }

    // Sends the request and polls until it is done, then hands it back so that a test can build,
    // run and keep it in one expression. A timeout is recorded as a failure and the request is
    // returned unfinished.
    static std::shared_ptr<WebRequest> Run(std::shared_ptr<WebRequest> request) {
        request->Send();
        EXPECT_TRUE(PollUntil([&] { return request->isDone(); }));
        return request;
    }

    static test::TempDir* files_;
    static test::NginxServer* nginx_;
};

test::TempDir* WebRequestTest::files_ = nullptr;
test::NginxServer* WebRequestTest::nginx_ = nullptr;

TEST_F(WebRequestTest, GetKeepsTextInMemory) {
    auto request = Run(std::make_shared<WebRequest>(nginx_->Url("hello.txt")));
    EXPECT_EQ(request->result(), WebRequestResult::Success);
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->text(), "hello, web");
    EXPECT_EQ(request->downloadedBytes(), 10u);
    // The upper-case name checks that response headers are found whatever their case.
    EXPECT_EQ(request->GetResponseHeader("CONTENT-LENGTH"), "10");
}

TEST_F(WebRequestTest, HttpErrorStatusesAreProtocolErrorsWithStandardPhrases) {
    // The size serves as a range start one past the last byte: the last valid offset is 3,145,744,
    // so a range from 3,145,745 has nothing to send. That is what resuming an already complete
    // file would ask for.
    const std::string big_size = std::to_string(std::filesystem::file_size(files_->path() / "big.bin"));
    struct Case {
        std::string path, range;
        long code;
        std::string error;
    } cases[] = {
        {"missing.bin", "", 404, "HTTP/1.1 404 Not Found"},
        // nginx writes "Requested Range Not Satisfiable"; callers match the standard phrase.
        {"big.bin", "bytes=" + big_size + "-", 416, "HTTP/1.1 416 Range Not Satisfiable"},
        {"big.bin", "bytes=99999999-", 416, "HTTP/1.1 416 Range Not Satisfiable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.range);
        auto handler = std::make_shared<RecordingHandler>(64 * 1024);
        auto request = std::make_shared<WebRequest>(nginx_->Url(c.path), handler);
        if (!c.range.empty()) request->SetRequestHeader("range", c.range);
        Run(request);
        EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_EQ(request->error(), c.error);
        // The error page never reaches a stream handler.
        EXPECT_EQ(handler->body, "");
        EXPECT_EQ(handler->content_length, -1);
        EXPECT_EQ(handler->completed, 0);
        // A refused status ends in exactly one failure call and no completion, so a handler can
        // clean up there.
        EXPECT_EQ(handler->failed, 1);
    }
}

TEST_F(WebRequestTest, RangeRequestStreamsTheRemainingBytesInBufferSizedChunks) {
    const std::string full = test::ReadFile(files_->path() / "big.bin");
    auto handler = std::make_shared<RecordingHandler>(200 * 1024);
    auto request = std::make_shared<WebRequest>(nginx_->Url("big.bin"), handler);
    request->SetRequestHeader("Range", "bytes=1000-");
    request->SetRequestHeader("range", "bytes=1000000-");  // replaces, whatever the case
    EXPECT_EQ(request->GetRequestHeader("RANGE"), "bytes=1000000-");
    Run(request);
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_EQ(request->responseCode(), 206);
    // The announced length is that of the part, not of the file: 3,145,745 - 1,000,000 =
    // 2,145,745.
    EXPECT_EQ(handler->content_length, static_cast<int64_t>(full.size() - 1000000));
    EXPECT_TRUE(handler->body == full.substr(1000000));
    EXPECT_LE(handler->largest_chunk, 200u * 1024);
    EXPECT_EQ(handler->completed, 1);
}

TEST_F(WebRequestTest, PollBudgetHoldsBytesBackForTheNextPoll) {
    const std::string full = test::ReadFile(files_->path() / "big.bin");
    WebRequestQueue& queue = WebRequestQueue::Default();
    // The queue is shared by all tests in the process, so its budget is saved here and put back
    // below.
    const auto budget = queue.pollBudget();
    queue.SetPollBudget(std::chrono::microseconds(1));
    auto handler = std::make_shared<RecordingHandler>(16 * 1024);
    auto request = std::make_shared<WebRequest>(nginx_->Url("big.bin"), handler);
    request->Send();
    // With a budget this small, a poll hands over one chunk (the second finds the share used
    // up); the paused transfer resumes where it stopped, losing and repeating nothing.
    size_t most_in_a_poll = 0, polls = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls by hand because the chunks handed over have to be counted for each single poll.
    while (!request->isDone() && std::chrono::steady_clock::now() < end) {
        size_t before = handler->chunks;
        queue.Poll();
        most_in_a_poll = std::max(most_in_a_poll, handler->chunks - before);
        ++polls;
    }
    // Restored before the ASSERT, which would leave the test on failure and keep the tiny budget
    // for later tests.
    queue.SetPollBudget(budget);
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_TRUE(handler->body == full);
    EXPECT_LE(most_in_a_poll, 2u);
    // Follows from the bound above: at most two chunks of 16,384 bytes a poll, so 3,145,745 /
    // 32,768 gives at least 96 polls.
    EXPECT_GE(polls, full.size() / (2 * 16 * 1024));
}

TEST_F(WebRequestTest, HandlerRefusingDataIsADataProcessingError) {
    auto handler = std::make_shared<RecordingHandler>(64 * 1024, 100000);
    auto request = Run(std::make_shared<WebRequest>(nginx_->Url("big.bin"), handler));
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    // The server's status stays readable although the request failed on the receiving side.
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(handler->completed, 0);
    EXPECT_EQ(handler->failed, 1);
}

TEST_F(WebRequestTest, UnreachableServerIsAConnectionError) {
    test::RefusingPort refusing;
    auto request = Run(std::make_shared<WebRequest>(refusing.Url("hello.txt")));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    // No response ever arrived, so there is no status to report.
    EXPECT_EQ(request->responseCode(), 0);
    EXPECT_NE(request->error(), "");
}

TEST_F(WebRequestTest, DroppedConnectionFailsAndFileHandlerKeepsTheOldFile) {
    test::FaultProxy proxy(nginx_->port());
    proxy.DropAfterBodyBytes(500000);
    test::TempDir out;
    auto target = out.Write("big.bin", "previous content");
    auto handler = std::make_shared<FileDownloadHandler>(target);
    auto request = Run(std::make_shared<WebRequest>(proxy.Url("big.bin"), handler));
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    // The response head came through before the cut, so the status is 200 while the result is
    // still a failure. Callers have to look at the result, not only at the code.
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(test::ReadFile(target), "previous content");
    EXPECT_FALSE(std::filesystem::exists(out / "big.bin.part"));

    // The next response goes through whole and replaces the file.
    auto again = Run(std::make_shared<WebRequest>(proxy.Url("big.bin"), std::make_shared<FileDownloadHandler>(target)));
    ASSERT_EQ(again->result(), WebRequestResult::Success) << again->error();
    EXPECT_TRUE(test::ReadFile(target) == test::ReadFile(files_->path() / "big.bin"));
    EXPECT_FALSE(std::filesystem::exists(out / "big.bin.part"));
}

TEST_F(WebRequestTest, SlowResponseTimesOut) {
    test::FaultProxy proxy(nginx_->port());
    proxy.SetResponseDelay(std::chrono::seconds(20));
    auto request = std::make_shared<WebRequest>(proxy.Url("hello.txt"));
    request->SetTimeout(1);
    Run(request);
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    // The first letter is left out so that both "Timed out" and "timed out" match.
    EXPECT_NE(request->error().find("imed out"), std::string::npos) << request->error();
}

TEST_F(WebRequestTest, AbortStopsTheTransferAndRemovesThePartialFile) {
    test::FaultProxy proxy(nginx_->port());
    proxy.SetResponseDelay(std::chrono::seconds(20));
    test::TempDir out;
    auto handler = std::make_shared<RecordingHandler>(64 * 1024);
    auto request = std::make_shared<WebRequest>(proxy.Url("big.bin"), handler);
    request->Send();
    // One poll gets the transfer under way; with the answer held back for 20 seconds it can't have
    // finished.
    WebRequestQueue::Default().Poll();
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::InProgress);
    request->Abort();
    // Abort takes effect at once: the request is done, the handler told and the queue empty
    // without another poll.
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "Request aborted");
    EXPECT_EQ(handler->failed, 1);
    EXPECT_EQ(WebRequestQueue::Default().activeCount(), 0u);

    // A file download aborted midway leaves no file.
    auto target = out / "big.bin";
    auto file_request = std::make_shared<WebRequest>(nginx_->Url("big.bin"),
                                                     std::make_shared<FileDownloadHandler>(target, 16 * 1024));
    file_request->Send();
    // Waits for the first bytes so that the abort hits a transfer in progress; the second
    // condition ends the wait if the request finishes early.
    ASSERT_TRUE(PollUntil([&] { return file_request->downloadedBytes() > 0 || file_request->isDone(); }));
    file_request->Abort();
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(out / "big.bin.part"));
}

TEST_F(WebRequestTest, DestroyingOrDisposingARunningRequestIsSafe) {
    auto handler = std::make_shared<RecordingHandler>(16 * 1024);
    {
        // Lives on the stack, so leaving the block destroys it while the queue is still working on
        // it. The handler is shared and outlives it, which lets the test read the failure count
        // afterwards.
        WebRequest request(nginx_->Url("big.bin"), handler);
        request.Send();
        ASSERT_TRUE(PollUntil([&] { return !handler->body.empty(); }));
    }
    EXPECT_EQ(handler->failed, 1);
    EXPECT_EQ(WebRequestQueue::Default().activeCount(), 0u);

    auto request = std::make_shared<WebRequest>(nginx_->Url("big.bin"));
    request->Send();
    request->Dispose();
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->downloadHandler(), nullptr);
    EXPECT_EQ(request->text(), "");
    // A disposed request has given up its handler and can't be started again.
    EXPECT_THROW(request->Send(), std::logic_error);
    // Polls once more to show that the queue no longer reaches for the disposed request.
    WebRequestQueue::Default().Poll();

    auto twice = Run(std::make_shared<WebRequest>(nginx_->Url("hello.txt")));
    // A request is good for one send, even after it succeeded.
    EXPECT_THROW(twice->Send(), std::logic_error);
}

TEST_F(WebRequestTest, FileUrlsReadLocalFiles) {
    std::string base = "file://" + files_->str() + "/";
    auto handler = std::make_shared<RecordingHandler>(64 * 1024);
    auto request = Run(std::make_shared<WebRequest>(base + "hello.txt", handler));
    EXPECT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_EQ(handler->body, "hello, web");
    // The length is announced for local files as well, so handlers relying on it work with both
    // kinds of URL.
    EXPECT_EQ(handler->content_length, 10);

    auto missing = Run(std::make_shared<WebRequest>(base + "nothing.txt"));
    // There is no HTTP status for a missing local file, so it counts as a connection error and not
    // as a protocol error.
    EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
    EXPECT_NE(missing->error(), "");
}

// An unsupported scheme, or text that is no URL, is reported through the result like other
// failures; Send doesn't throw for it.
TEST_F(WebRequestTest, OnlyWebAndFileSchemesAreAccepted) {
    for (std::string url : {"ftp://127.0.0.1/x", "gopher://127.0.0.1/x", "not a url"}) {
        auto request = Run(std::make_shared<WebRequest>(url));
        EXPECT_EQ(request->result(), WebRequestResult::ConnectionError) << url;
    }
}

TEST_F(WebRequestTest, HttpsRefusesAServerItCannotVerify) {
    test::NginxServer::Options options;
    options.tls = true;
    test::NginxServer https(files_->path(), options);
    // Makes sure that the server really speaks TLS, so the failure below can't come from a plain
    // connection.
    ASSERT_TRUE(https.Url("hello.txt").starts_with("https://"));
    auto request = Run(std::make_shared<WebRequest>(https.Url("hello.txt")));
    // The handshake took place and failed on the self-signed certificate: nothing was read.
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_NE(request->error().find("certificate"), std::string::npos) << request->error();
    EXPECT_EQ(request->text(), "");
}

// Silence is measured on the engine's clock: these tests run an engine on a manual clock and
// poll the queue themselves.
class StallTest : public WebRequestTest {
protected:
    StallTest() {
        auto clock = std::make_unique<ManualClock>();
        // The raw pointer is taken before the clock moves into the engine, which owns it from then
        // on. It stays valid only as long as engine_ lives.
        clock_ = clock.get();
        engine_ = std::make_unique<Engine>(std::move(clock));
        queue_.SetStallTimeout(std::chrono::seconds(2));
    }
    // Putting the values back here covers tests that leave early through a failed ASSERT too.
    ~StallTest() override {
        queue_.SetStallTimeout(saved_timeout_);
        queue_.SetPollBudget(saved_budget_);
    }

    WebRequestQueue& queue_ = WebRequestQueue::Default();
    // Members are initialized in declaration order, so queue_ has to stay above the saved values,
    // and these are read before the constructor body sets the 2 second cutoff.
    const std::chrono::seconds saved_timeout_ = queue_.stallTimeout();
    const std::chrono::microseconds saved_budget_ = queue_.pollBudget();
    ManualClock* clock_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(StallTest, SilentPeerFailsAsAConnectionErrorAtTheCutoff) {
    test::FaultProxy proxy(nginx_->port());
    proxy.SetResponseDelay(std::chrono::seconds(30));
    auto handler = std::make_shared<RecordingHandler>(16 * 1024);
    auto request = std::make_shared<WebRequest>(proxy.Url("hello.txt"), handler);
    request->Send();
    // Connected and asked; the answer is held back.
    ASSERT_TRUE(PollUntil([&] { return proxy.requestHeads().size() == 1; }));
    // 1.9 seconds of silence is still below the cutoff; the 0.1 added next reaches exactly 2,
    // which already counts as stalled. Real time spent polling doesn't matter, since this clock
    // moves only when advanced.
    clock_->Advance(1.9);
    queue_.Poll();
    EXPECT_FALSE(request->isDone());
    clock_->Advance(0.1);
    queue_.Poll();
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->error(), "stalled: no data for 2 s");
    EXPECT_EQ(handler->failed, 1);
    EXPECT_EQ(handler->completed, 0);
    EXPECT_EQ(queue_.activeCount(), 0u);
}

TEST_F(StallTest, ZeroDisablesTheCutoff) {
    queue_.SetStallTimeout(std::chrono::seconds(0));
    test::FaultProxy proxy(nginx_->port());
    proxy.SetResponseDelay(std::chrono::seconds(30));
    auto request = std::make_shared<WebRequest>(proxy.Url("hello.txt"));
    request->Send();
    ASSERT_TRUE(PollUntil([&] { return proxy.requestHeads().size() == 1; }));
    // An hour without data, far beyond the 2 seconds that the fixture had set.
    clock_->Advance(3600);
    queue_.Poll();
    EXPECT_FALSE(request->isDone());
    // Ends the transfer, which would otherwise still be waiting for its delayed answer.
    request->Abort();
}

TEST_F(StallTest, TimeSpentPausedByThePollBudgetDoesNotCount) {
    const std::string full = test::ReadFile(files_->path() / "big.bin");
    // A poll hands over one chunk and pauses the transfer at the second.
    queue_.SetPollBudget(std::chrono::microseconds(1));
    auto handler = std::make_shared<RecordingHandler>(64 * 1024);
    auto request = std::make_shared<WebRequest>(nginx_->Url("big.bin"), handler);
    request->Send();
    // Each time a poll ends with the transfer paused, far more than the cutoff passes before the
    // next poll; after a poll that got bytes without pausing, less than the cutoff.
    int long_pauses = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!request->isDone() && std::chrono::steady_clock::now() < end) {
        size_t before = handler->chunks;
        queue_.Poll();
        size_t got = handler->chunks - before;
        // A pause of 5 seconds exceeds the 2 second cutoff and must be forgiven, while 1.5 seconds
        // after received data stays below it. A poll that neither paused nor got data leaves the
        // clock alone, because two steps of 1.5 in a row would make 3 seconds of real silence and
        // fail the request.
        if (request->pausedByPollBudget()) {
            clock_->Advance(5);
            ++long_pauses;
        } else if (got >= 1) {
            clock_->Advance(1.5);
        }
    }
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_TRUE(handler->body == full);
    // Guards against a run that hardly paused and so proved nothing. The file needs at least 49
    // chunks of 65,536 bytes, which leaves ample room for more than 10 pauses.
    EXPECT_GT(long_pauses, 10);
}

TEST(HttpStatusTest, TextUsesTheStandardPhrase) {
    EXPECT_EQ(HttpStatusText("HTTP/1.1", 416), "HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_EQ(HttpStatusText("HTTP/2", 503), "HTTP/2 503 Service Unavailable");
    // A code without a standard phrase gives just protocol and number, with no trailing space.
    EXPECT_EQ(HttpStatusText("HTTP/1.1", 599), "HTTP/1.1 599");
}

}  // namespace
}  // namespace velde
