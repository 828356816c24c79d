/*
 * Exercises the file helpers against a real temporary directory, then the worker pool together
 * with an engine. The file tests build on their own earlier steps: a file written first is
 * appended to, copied, moved, listed and deleted, so reordering the calls changes the later
 * expectations. The pool test splits the work in two: jobs run on worker threads, while their
 * completions wait until the main thread runs a frame. One shared vector records the completions
 * and a component's update, which lets the test compare their order.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/io/files.h"
#include "engine/io/worker_pool.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace velde::io {
namespace {

TEST(FilesTest, ReadWriteAndQueries) {
    test::TempDir dir;
    const std::string file = dir.str() + "/a/b/c.bin";
    // The explicit length keeps the zero byte inside the string; built from the literal alone it
    // would stop after "x" and hold 1 byte instead of 3.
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
    // Paths come back relative to the listed directory, and comparing vectors makes their order
    // count too.
    EXPECT_EQ(ListFiles(dir.str()), (std::vector<std::string>{"a/b/c.bin", "a/moved"}));
    EXPECT_EQ(ListFiles(dir.str() + "/a", false), (std::vector<std::string>{"moved"}));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_TRUE(DeleteFile(file)) << "already gone counts as deleted";

    EXPECT_EQ(ReadFile(dir.str() + "/missing"), std::nullopt);
    EXPECT_EQ(ReadFile(dir.str()), std::nullopt) << "a directory is not a file";
    EXPECT_EQ(FileSize(dir.str() + "/missing"), -1);
    // "a/moved" is a regular file by now, so no directory can be made of it to hold the new file.
    EXPECT_FALSE(WriteFileAtomic(dir.str() + "/a/moved/under-a-file", "x"));
    EXPECT_EQ(NormalizeSlashes("a\\b\\c"), "a/b/c");
    EXPECT_EQ(JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

TEST(FilesTest, AtomicWritesReplaceWholeOrNotAtAll) {
    test::TempDir dir;
    const std::string file = dir.str() + "/state.json";
    ASSERT_TRUE(WriteFileAtomic(file, "old"));
    ASSERT_TRUE(WriteFileAtomic(file, "new content"));
    EXPECT_EQ(ReadFile(file), "new content");
    // A rename onto a non-empty directory fails: the directory is untouched and the
    // temporary file is cleaned up.
    dir.Write("busy/inside", "x");
    EXPECT_FALSE(WriteFileAtomic(dir.str() + "/busy", "data"));
    EXPECT_EQ(ReadFile(dir.str() + "/busy/inside"), "x");
    // The exact listing would also show a temporary file left behind by the failed write.
    EXPECT_EQ(ListFiles(dir.str()), (std::vector<std::string>{"busy/inside", "state.json"}));
}

TEST(WorkerPoolTest, CompletionsRunOnTheMainThreadInTheNextFramesIoStep) {
    test::TempDir dir;
    dir.Write("data.txt", "hello");
    Engine engine(std::make_unique<ManualClock>());
    WorkerPool pool(2);
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> order;
    std::thread::id completedOn, jobRanOn;
    struct Probe : Behaviour {
        std::vector<std::string>* order;
        void Update() override { order->push_back("Update"); }
    };
    // The pointer must be set before the first frame, because Update dereferences it unchecked.
    SceneObject::Create("probe")->AddComponent<Probe>()->order = &order;

    pool.ReadFileAsync(dir.str() + "/data.txt", [&](std::optional<std::string> text) {
        order.push_back("read " + text.value_or("nothing"));
        completedOn = std::this_thread::get_id();
    });
    pool.Submit<int>(
        [&] {
            jobRanOn = std::this_thread::get_id();
            return 41;
        },
        [&](int v) { order.push_back("computed " + std::to_string(v)); });
    pool.ReadFileAsync(dir.str() + "/missing", [&](std::optional<std::string> text) {
        order.push_back(text ? "missing read" : "missing reported");
    });
    pool.WaitUntilIdle();
    EXPECT_TRUE(order.empty()) << "finished jobs wait for the main thread";
    // A job counts as pending until its completion has run, so all three remain after the workers
    // are idle.
    EXPECT_EQ(pool.pending(), 3u);
    engine.RunFrame();
    EXPECT_EQ(pool.pending(), 0u);
    EXPECT_EQ(order.back(), "Update") << "completions run in the IO step, before Update";
    // Dropping "Update" leaves just the three completions, compared in any order since two workers
    // may finish them in any order.
    order.pop_back();
    EXPECT_THAT(order, ::testing::UnorderedElementsAre("read hello", "computed 41", "missing reported"));
    EXPECT_EQ(completedOn, mainThread);
    EXPECT_NE(jobRanOn, mainThread);

    // A failing job is reported on the main thread too.
    LogCapture log;
    pool.Submit([] { throw std::runtime_error("disk on fire"); }, [&] { order.push_back("never"); });
    pool.WaitUntilIdle();
    engine.RunFrame();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "A worker job failed: disk on fire"));
}

}  // namespace
}  // namespace velde::io
