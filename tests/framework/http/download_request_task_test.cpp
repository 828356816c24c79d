/*
 * Runs single downloads against a local nginx, directly or through a proxy that can cut the body,
 * and checks which bytes reach the target and which stay in the .temp file beside it. A FileCustom
 * task prepares that file and its range header when it is constructed, appends what arrives, and
 * replaces the target only once the body is complete. The tests build a configuration, construct
 * the task, send the request and run frames until it ends; they then call the retry methods by
 * hand. The server and source bytes are shared by the suite, while the output directory belongs to
 * one test. The last test drives the download handler without a request.
 */
#include "framework/http/download_request_task.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "tests/framework/http/http_test_env.h"

namespace Framework {
namespace {

namespace fs = std::filesystem;
using velde::LogCapture;
using velde::WebRequestResult;
using velde::test::FaultProxy;
using velde::test::Pattern;
using velde::test::ReadFile;
using velde::test::TempDir;

class DownloadRequestTaskTest : public velde::test::EngineTest {
protected:
    // The server and the two million source bytes are made once for the suite. Tests must treat
    // them as read-only, and the byte counts and progress values below depend on this size.
    static void SetUpTestSuite() {
        env_ = new velde::test::HttpServerEnv();
        source_ = Pattern(2'000'000);
        env_->Add("file.bin", source_);
        env_->Add("hello.txt", "hello text");
    }
    static void TearDownTestSuite() { delete env_; }

    // Leaves totalFileSize at its default; a test that needs an expected size sets it afterwards.
    // Passing another name changes the file written, but Target() and Temp() still point at
    // file.bin.
    DownloadTaskConfig Config(const std::string& url, DownloadType type, const std::string& name = "file.bin") {
        DownloadTaskConfig config;
        config.downloadURL = url;
        config.localFilePath = (out_ / name).string();
        config.downloadType = type;
        config.maxReDownloadCount = 10;
        config.maxReDownloadWaitTime = 3;
        return config;
    }
    // True says only that the task has ended, in success or in error, so callers must still assert
    // which of the two it was.
    bool RunToEnd(DownloadRequestTask& task) {
        return RunUntil([&] { return task.IsSuccess() || task.IsError(); });
    }
    std::string Target() const { return (out_ / "file.bin").string(); }
    std::string Temp() const { return (out_ / "file.bin.temp").string(); }

    static velde::test::HttpServerEnv* env_;
    static std::string source_;
    TempDir out_;
};

velde::test::HttpServerEnv* DownloadRequestTaskTest::env_ = nullptr;
std::string DownloadRequestTaskTest::source_;

TEST_F(DownloadRequestTaskTest, InterruptedFileCustomResumesFromTheTemporaryFile) {
    FaultProxy proxy(env_->nginx->port());
    // The cut happens once: the resumed transfer carries 1,200,000 bytes, more than this limit,
    // and still completes.
    proxy.DropAfterBodyBytes(800'000);  // 40%
    DownloadRequestTask task(Config(proxy.Url("file.bin"), DownloadType::FileCustom));
    EXPECT_TRUE(task.IsReady());
    // Even with no temporary file a range is requested, starting at byte zero.
    EXPECT_EQ(task.webRequest()->GetRequestHeader("range"), "bytes=0-");
    task.SendRequest();
    EXPECT_TRUE(task.IsStart());
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_TRUE(task.IsError());
    EXPECT_EQ(task.GetResult(), WebRequestResult::ConnectionError);
    EXPECT_EQ(fs::file_size(Temp()), 800'000u);
    EXPECT_EQ(task.GetDownloadedLength(), 800'000u);
    // Progress is counted in thousandths: 800,000 of 2,000,000 bytes gives 400.
    EXPECT_EQ(task.GetProgress(), 400);
    EXPECT_FALSE(fs::exists(Target()));

    LogCapture log;
    task.ReConnectDownload();
    EXPECT_TRUE(log.Contains(velde::LogLevel::Warning, "ReConnectDownload: 1 " + proxy.Url("file.bin")));
    EXPECT_EQ(task.reDownloadCount(), 1);
    EXPECT_TRUE(task.IsStart());
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_TRUE(task.IsSuccess()) << task.GetErrorMessage();
    // Read from what the proxy received, so this proves the resumed range went over the wire and
    // was not just set on the request object.
    EXPECT_EQ(proxy.LastRequestHeader("range"), "bytes=800000-");
    // The comparison sits inside EXPECT_TRUE so that a mismatch does not print megabytes of
    // content.
    EXPECT_TRUE(ReadFile(Target()) == source_);
    EXPECT_FALSE(fs::exists(Temp()));
    EXPECT_EQ(task.GetProgress(), 1000);
}

TEST_F(DownloadRequestTaskTest, TemporaryFileAgainstTheExpectedSize) {
    struct Case {
        size_t tempBytes;
        uint64_t expected;
        std::string range;
    } cases[] = {
        {0, 0, "bytes=0-"},
        {120, 100, "bytes=0-"},    // longer than the whole file: emptied
        {120, 0, "bytes=120-"},    // no expected size: never cut
        {100, 100, "bytes=100-"},  // exactly complete is not "longer"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range + " expected " + std::to_string(c.expected));
        fs::remove(Temp());
        if (c.tempBytes) out_.Write("file.bin.temp", source_.substr(0, c.tempBytes));
        auto config = Config(env_->nginx->Url("file.bin"), DownloadType::FileCustom);
        config.totalFileSize = c.expected;
        // Nothing is sent here: construction alone inspects the temporary file, empties it if it
        // is too long, and sets the range.
        DownloadRequestTask task(config);
        EXPECT_EQ(task.webRequest()->GetRequestHeader("range"), c.range);
        // Mirrors the rule for cutting: 120 bytes against an expected 100 count as 0, but 120
        // against an expected 0 stay 120, because zero means the size is unknown.
        EXPECT_EQ(task.GetDownloadedLength(), c.tempBytes > c.expected && c.expected ? 0 : c.tempBytes);
    }
}

TEST_F(DownloadRequestTaskTest, UnsatisfiableRangeRestartsFromByteZero) {
    // The temporary file already holds the whole file, so "bytes=<size>-" is past the end.
    out_.Write("file.bin.temp", source_);
    // No expected size is set, so the full temporary file is kept and the request asks for
    // bytes=2000000-, while the last valid offset is 1999999.
    DownloadRequestTask task(Config(env_->nginx->Url("file.bin"), DownloadType::FileCustom));
    task.SendRequest();
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_TRUE(task.IsError());
    EXPECT_EQ(task.GetResult(), WebRequestResult::ProtocolError);
    EXPECT_EQ(task.GetErrorMessage(),
              "Download Error " + env_->nginx->Url("file.bin") + " :HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_EQ(fs::file_size(Temp()), source_.size());  // the error page did not reach it

    task.AutoSetLastErrorMessge();
    LogCapture log;
    // A plain resume would ask for the same range and get 416 again, so the reconnect has to
    // discard the temporary bytes. It also sends the new request itself, which is why no
    // SendRequest follows.
    task.ReConnectDownload();
    EXPECT_TRUE(log.Contains(velde::LogLevel::Warning,
                             "range overflow!! or file error need redownload " + env_->nginx->Url("file.bin")));
    EXPECT_EQ(task.lastErrorMessage(), "");
    EXPECT_EQ(task.webRequest()->GetRequestHeader("range"), "bytes=0-");
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_TRUE(task.IsSuccess()) << task.GetErrorMessage();
    EXPECT_TRUE(ReadFile(Target()) == source_);
}

TEST_F(DownloadRequestTaskTest, FullAnswerToARangeRequestRestartsTheTemporaryFile) {
    out_.Write("file.bin.temp", std::string(5000, 'x'));
    // This location ignores the range and answers 200 with the whole body. Appending it to the
    // 5000 bytes already there would give a file of 2,005,000 bytes, so the handler has to start
    // the temporary file over.
    DownloadRequestTask task(Config(env_->nginx->Url("norange/file.bin"), DownloadType::FileCustom));
    EXPECT_EQ(task.webRequest()->GetRequestHeader("range"), "bytes=5000-");
    task.SendRequest();
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_TRUE(task.IsSuccess()) << task.GetErrorMessage();
    EXPECT_EQ(task.webRequest()->responseCode(), 200);
    EXPECT_TRUE(ReadFile(Target()) == source_);
}

TEST_F(DownloadRequestTaskTest, BodyWithoutALengthIsRefusedAndTheTemporaryFileKept) {
    // A chunked answer announces no length: it cannot be size-checked, so it never replaces the
    // target, and the temporary file keeps the bytes it had for a later try.
    out_.Write("file.bin.temp", std::string(5000, 'x'));
    DownloadRequestTask task(Config(env_->nginx->Url("chunked/file.bin"), DownloadType::FileCustom));
    EXPECT_EQ(task.webRequest()->GetRequestHeader("range"), "bytes=5000-");
    task.SendRequest();
    ASSERT_TRUE(RunToEnd(task));
    ASSERT_TRUE(task.IsError());
    EXPECT_EQ(task.GetResult(), WebRequestResult::DataProcessingError);
    EXPECT_NE(task.GetErrorMessage().find("no content length announced"), std::string::npos) << task.GetErrorMessage();
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(ReadFile(Temp()), std::string(5000, 'x'));
}

TEST_F(DownloadRequestTaskTest, RetriesRunOutIntoInterrupt) {
    auto config = Config(env_->nginx->Url("missing.bin"), DownloadType::FileCustom);
    // A limit of two allows three requests in all: the first one and two reconnects. The third
    // call to ReConnectDownload finds the count used up and interrupts the task without sending
    // again.
    config.maxReDownloadCount = 2;
    DownloadRequestTask task(config);
    task.SendRequest();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        ASSERT_TRUE(RunToEnd(task));
        ASSERT_TRUE(task.IsError());
        task.StartReDownloadWait();
        EXPECT_TRUE(task.IsWaiting());
        // The reconnect goes ahead although no game time has passed since the wait began. Holding
        // back until IsWaitingFinish() is therefore the caller's job.
        task.ReConnectDownload();
        EXPECT_EQ(task.reDownloadCount(), attempt);
    }
    ASSERT_TRUE(RunToEnd(task));
    task.ReConnectDownload();
    EXPECT_TRUE(task.IsNetWorkInterrupt());
    // The failed request stays, so its error can still be read.
    EXPECT_TRUE(task.IsError());
    EXPECT_EQ(task.GetErrorMessage(), "Download Error " + config.downloadURL + " :HTTP/1.1 404 Not Found");
}

TEST_F(DownloadRequestTaskTest, WaitIsMeasuredInGameTime) {
    DownloadRequestTask task(Config(env_->nginx->Url("file.bin"), DownloadType::FileCustom));
    // Moves the clock away from zero first. A wait measured from time zero instead of from the
    // call would already look finished at 12.9 seconds.
    Advance(10);
    task.StartReDownloadWait();
    Advance(2.9);
    EXPECT_FALSE(task.IsWaitingFinish());
    // Reaching the limit of three seconds is enough; it need not be exceeded.
    Advance(0.1);
    EXPECT_TRUE(task.IsWaitingFinish());
}

TEST_F(DownloadRequestTaskTest, FileErrorStartsOverWithAFreshRetryCount) {
    out_.Write("file.bin.temp", source_.substr(0, 1000));
    DownloadRequestTask task(Config(env_->nginx->Url("file.bin"), DownloadType::FileCustom));
    // Each reconnect counts against the limit, even though no earlier request was sent or failed
    // here.
    task.ReConnectDownload();
    task.ReConnectDownload();
    EXPECT_EQ(task.reDownloadCount(), 2);
    // Unlike a reconnect, this throws away the 1000 bytes already stored, resets the retry count
    // and sends the request again from byte zero.
    task.ReDownloadWithFileError();
    EXPECT_EQ(task.reDownloadCount(), 0);
    EXPECT_TRUE(task.IsStart());
    EXPECT_EQ(task.webRequest()->GetRequestHeader("range"), "bytes=0-");
    ASSERT_TRUE(RunToEnd(task));
    EXPECT_TRUE(ReadFile(Target()) == source_);
}

TEST_F(DownloadRequestTaskTest, DefaultAndFileKinds) {
    DownloadRequestTask text(Config(env_->nginx->Url("hello.txt"), DownloadType::Default));
    text.SendRequest();
    ASSERT_TRUE(RunToEnd(text));
    EXPECT_TRUE(text.IsSuccess());
    EXPECT_EQ(text.GetDownloadText(), "hello text");
    // A Default task keeps its answer in memory as text, and both progress and downloaded length
    // stay at zero even after success.
    EXPECT_EQ(text.GetProgress(), 0);
    EXPECT_EQ(text.GetDownloadedLength(), 0u);

    out_.Write("file.bin", "old");
    DownloadRequestTask file(Config(env_->nginx->Url("file.bin"), DownloadType::File));
    // The File kind never resumes: it sends no range header and overwrites the old target.
    EXPECT_EQ(file.webRequest()->GetRequestHeader("range"), "");
    file.SendRequest();
    ASSERT_TRUE(RunToEnd(file));
    EXPECT_TRUE(file.IsSuccess());
    EXPECT_EQ(file.GetDownloadText(), "");
    EXPECT_TRUE(ReadFile(Target()) == source_);

    // These kinds create no request. GetResult() reports ConnectionError although IsError() is
    // false, and since neither end state is ever reached, RunToEnd could not finish on such a
    // task.
    for (auto type : {DownloadType::None, DownloadType::Buffer, DownloadType::Texture}) {
        DownloadRequestTask none(Config(env_->nginx->Url("file.bin"), type));
        EXPECT_EQ(none.webRequest(), nullptr);
        EXPECT_FALSE(none.IsError());
        EXPECT_FALSE(none.IsSuccess());
        EXPECT_EQ(none.GetResult(), WebRequestResult::ConnectionError);
    }
}

TEST_F(DownloadRequestTaskTest, MissingTargetDirectoryIsRaisedToTheCaller) {
    auto config = Config(env_->nginx->Url("file.bin"), DownloadType::FileCustom);
    config.localFilePath = (out_ / "no" / "such" / "dir.bin").string();
    // The constructor throws because the temporary file cannot be created; missing parent
    // directories are not made for the caller.
    EXPECT_THROW(DownloadRequestTask task(config), std::runtime_error);
}

TEST(DownloadHandlerFileCustomTest, HooksKeepTheTargetUntilTheBodyIsComplete) {
    TempDir dir;
    auto target = dir.Write("a.bin", "old target");
    DownloadHandlerFileCustom handler(4096);
    // Backslashes are path separators too.
    std::string windowsy = dir.str() + "\\a.bin";
    handler.InitLocalFileInfo(windowsy, 0);
    EXPECT_EQ(handler.localFilePath(), dir.str() + "/a.bin");
    EXPECT_EQ(handler.GetDownProgress(), 0);

    // An announced length of 0 leaves the temporary file and the target alone.
    handler.ReceiveContentLengthHeader(0);
    EXPECT_TRUE(handler.CompleteContent());
    EXPECT_TRUE(fs::exists(dir / "a.bin.temp"));
    EXPECT_EQ(ReadFile(target), "old target");

    DownloadHandlerFileCustom second(4096);
    second.InitLocalFileInfo(target.string(), 0);
    second.ReceiveContentLengthHeader(3);
    LogCapture log;
    // A null buffer is refused even with a positive length, and a valid buffer with length zero is
    // refused as well. Neither adds to the progress checked below.
    EXPECT_FALSE(second.ReceiveData(nullptr, 5));
    EXPECT_TRUE(log.Contains("DownloadHandler ReceiveData - received a null/empty buffer"));
    const uint8_t bytes[] = {'n', 'e', 'w'};
    EXPECT_FALSE(second.ReceiveData(bytes, 0));
    EXPECT_TRUE(second.ReceiveData(bytes, 1));
    // One of three announced bytes is 333 thousandths, rounded down.
    EXPECT_EQ(second.GetDownProgress(), 333);
    EXPECT_TRUE(second.ReceiveData(bytes + 1, 2));
    EXPECT_EQ(second.GetDownProgress(), 1000);
    // The bytes go to the temporary file, so the handler has no data in memory to return.
    EXPECT_EQ(second.GetData(), nullptr);
    EXPECT_TRUE(second.CompleteContent());
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(fs::exists(dir / "a.bin.temp"));

    // Completing after the temporary file vanished logs and fails; the target stays.
    DownloadHandlerFileCustom third(4096);
    third.InitLocalFileInfo(target.string(), 0);
    third.ReceiveContentLengthHeader(3);
    fs::remove(dir / "a.bin.temp");
    EXPECT_FALSE(third.CompleteContent());
    EXPECT_TRUE(log.Contains("Downlaod finish, but temp file not exist"));
    EXPECT_EQ(ReadFile(target), "new");
}

}  // namespace
}  // namespace Framework
