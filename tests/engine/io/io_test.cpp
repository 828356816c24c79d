#include "engine/core/engine.h"
#include "engine/io/files.h"
#include "engine/io/worker_pool.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velde::io {
namespace {

TEST(FilesTest, ReadWriteAndQueries) {
    test::TempDir dir;
    const std::string file = dir.str() + "/a/b/c.bin";
    const std::string bytes("x\0y", 3);
    ASSERT_TRUE(WriteFileAtomic(file, bytes));
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(FileSize(file), 3);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.str() + "/a"));
    EXPECT_TRUE(DirectoryExists(dir.str() + "/a"));
    ASSERT_TRUE(AppendFile(file, "z"));
    EXPECT_EQ(ReadFile(file)->size(), 4u);
    ASSERT_TRUE(CopyFile(file, dir.str() + "/copy"));
    ASSERT_TRUE(MoveFile(dir.str() + "/copy", dir.str() + "/a/moved"));
    EXPECT_EQ(ListFiles(dir.str()), (std::vector<std::string>{"a/b/c.bin", "a/moved"}));
    EXPECT_EQ(ListFiles(dir.str() + "/a", false), (std::vector<std::string>{"moved"}));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_TRUE(DeleteFile(file)) << "already gone counts as deleted";

    EXPECT_EQ(ReadFile(dir.str() + "/missing"), std::nullopt);
    EXPECT_EQ(ReadFile(dir.str()), std::nullopt) << "a directory is not a file";
    EXPECT_EQ(FileSize(dir.str() + "/missing"), -1);
    EXPECT_FALSE(WriteFileAtomic(dir.str() + "/a/moved/under-a-file", "x"));
    EXPECT_EQ(NormalizeSlashes("a\\b\\c"), "a/b/c");
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST(WorkerPoolTest, CompletionsRunOnTheMainThreadInTheNextFramesPump) {
    test::TempDir dir;
    dir.Write("data.txt", "hello");
    Engine engine(std::make_unique<ManualClock>());
    WorkerPool pool(2);
    const auto mainThread = std::this_thread::get_id();
    std::optional<std::string> read;
    std::thread::id completedOn;
    std::thread::id jobRanOn;
    pool.ReadFileAsync(dir.str() + "/data.txt", [&](std::optional<std::string> text) {
        read = std::move(text);
        completedOn = std::this_thread::get_id();
    });
    pool.Submit<int>(
        [&] {
            jobRanOn = std::this_thread::get_id();
            return 41;
        },
        [&](int v) { EXPECT_EQ(v, 41); });
    bool missingReported = false;
    pool.ReadFileAsync(dir.str() + "/missing", [&](std::optional<std::string> text) { missingReported = !text; });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pool.pending() > 0 && std::chrono::steady_clock::now() < deadline) {
        engine.RunFrame();
        std::this_thread::yield();
    }
    ASSERT_EQ(pool.pending(), 0u);
    EXPECT_EQ(read, "hello");
    EXPECT_EQ(completedOn, mainThread);
    EXPECT_NE(jobRanOn, mainThread);
    EXPECT_TRUE(missingReported);

    // Nothing completes outside the pump.
    bool done = false;
    pool.Submit([] {}, [&] { done = true; });
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(done);
        engine.RunFrame();
    }
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace velde::io
