// The output tree is swapped in whole: a pack that fails, is stopped or is killed leaves the
// old tree exactly as it was, and nothing of its own beside it.

#include "pack_fixture.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

extern char** environ;

namespace velde::pack::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // relative path -> bytes ("<dir>" for folders)

Tree Snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        tree[rel] = e.is_directory() ? "<dir>" : ReadFile(e.path());
    }
    return tree;
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two versions of one project; the output lives alone in a folder of its own, so anything a
// pack leaves beside it shows.
struct TwoVersions {
    TempDir old, next, place;
    fs::path out = place / "packaged";

    explicit TwoVersions(int bundles = 12, size_t fileSize = 100) {
        old.Write("app_info.json", R"({"app_version": "1.0.0"})");
        old.Write("Assets/Lua/Main.lua", "return 'old'");
        old.Write("Assets/GameResources/Old/a.txt", "old text");
        next.Write("app_info.json", R"({"app_version": "2.0.0"})");
        next.Write("Assets/Lua/Main.lua", "return 'new'");
        for (int i = 0; i < bundles; ++i)
            next.Write(fmt::format("Assets/GameResources/Many{0:03}/f.txt", i), std::string(fileSize, char('a' + i % 26)));
    }

    bool Pack(const TempDir& project, const fs::path& to, std::function<bool()> stop = {},
              std::function<void(std::string_view, size_t, size_t)> progress = {}) const {
        PackOptions options;
        options.project = project.path();
        options.out = to;
        options.stopRequested = std::move(stop);
        options.progress = std::move(progress);
        return PackProject(options).has_value();
    }
};

TEST(PackOutputTest, AStoppedPackLeavesTheOldTreeAsItWas) {
    TwoVersions v;
    ASSERT_TRUE(v.Pack(v.old, v.out));
    const Tree old = Snapshot(v.out);
    // Stops at each point of the pack in turn: while reading, while writing, before the swap.
    std::vector<std::string> stages;
    ASSERT_TRUE(v.Pack(v.next, v.place / "probe", {}, [&](std::string_view stage, size_t done, size_t total) {
        stages.push_back(fmt::format("{0} {1}/{2}", stage, done, total));
    }));
    fs::remove_all(v.place / "probe");
    for (size_t at = 0; at <= stages.size(); ++at) {
        SCOPED_TRACE(at == stages.size() ? "after the last bundle" : "after " + stages[at]);
        size_t calls = 0;
        LogCapture capture;
        const size_t stopAfter = std::min(at + 1, stages.size());
        EXPECT_FALSE(v.Pack(v.next, v.out, [&] { return calls >= stopAfter; }, [&](std::string_view, size_t, size_t) {
            ++calls;
        }));
        EXPECT_EQ(capture.Count("Pack stopped before it finished; " + v.out.string() + " is left as it was"), 1u);
        EXPECT_EQ(Snapshot(v.out), old);
        EXPECT_EQ(Names(v.place.path()), std::vector<std::string>{"packaged"});
    }
    // Unstopped, the new tree replaces the old one whole: no bundle of the old tree is left.
    ASSERT_TRUE(v.Pack(v.next, v.out));
    ASSERT_TRUE(v.Pack(v.next, v.place / "fresh"));
    EXPECT_EQ(Snapshot(v.out), Snapshot(v.place / "fresh"));
    EXPECT_FALSE(fs::exists(v.out / "assets/gamesource/gameresources_old_ab"));
}

TEST(PackOutputTest, OnlyAnEarlierOutputIsReplaced) {
    TwoVersions v;
    // Anything else would be lost with the swap: a folder of other files, or the project's own.
    fs::create_directories(v.out);
    std::ofstream(v.out / "notes.txt") << "mine";
    {
        LogCapture capture;
        EXPECT_FALSE(v.Pack(v.old, v.out));
        EXPECT_EQ(capture.Count("Output folder " + v.out.string() +
                                " holds notes.txt and is not the output of an earlier pack"),
                  1u);
        EXPECT_EQ(Names(v.out), std::vector<std::string>{"notes.txt"});
    }
    {
        LogCapture capture;
        EXPECT_FALSE(v.Pack(v.old, v.old.path().parent_path()));
        EXPECT_EQ(capture.Count("holds the content project; the pack replaces the whole folder"), 1u);
    }
    // An empty folder, or one that does not exist yet below folders that do not either.
    fs::remove(v.out / "notes.txt");
    EXPECT_TRUE(v.Pack(v.old, v.out));
    EXPECT_TRUE(v.Pack(v.old, v.place / "a/b/c"));
    EXPECT_TRUE(fs::exists(v.place / "a/b/c/assets/cfg_bundle_ab.cfg"));
}

TEST(PackOutputTest, AnAbandonedStagingFolderIsRemoved) {
    TwoVersions v;
    ASSERT_TRUE(v.Pack(v.old, v.out));
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // What a pack killed outright leaves: its half-written tree, or the old tree it was removing.
    fs::path left = v.place / fmt::format(".packaged.packing-{0}", gone);
    fs::path leftOld = v.place / fmt::format(".packaged.packing-{0}-old", gone);
    for (const auto& dir : {left, leftOld}) {
        fs::create_directories(dir / "assets/gamesource");
        std::ofstream(dir / "assets/gamesource/x_ab.tmp") << "half";
    }
    LogCapture capture;
    ASSERT_TRUE(v.Pack(v.next, v.out));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Removed " + left.string() + ", left by a pack that did not finish"));
    EXPECT_EQ(Names(v.place.path()), std::vector<std::string>{"packaged"});
}

// --- the command ---------------------------------------------------------------------------

pid_t SpawnVelde(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv{const_cast<char*>(VELDE_EXECUTABLE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawn(&pid, VELDE_EXECUTABLE, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Files named like the new version's bundles anywhere below the folder (the output, or a
// staging folder beside it), finished or not.
size_t NewBundlesBelow(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with("gameresources_many") && name.ends_with("_ab")) ++n;
    }
    return n;
}

TEST(PackOutputTest, ACommandKilledMidPackLeavesTheOldTree) {
    constexpr int kBundles = 400;
    TwoVersions v(kBundles, 16 * 1024);
    ASSERT_TRUE(v.Pack(v.next, v.place / "expected"));
    const Tree fresh = Snapshot(v.place / "expected");
    fs::remove_all(v.place / "expected");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(v.out);
        ASSERT_TRUE(v.Pack(v.old, v.out));
        const Tree old = Snapshot(v.out);
        TempDir logs;
        pid_t pid = SpawnVelde({"pack", v.next.str(), v.out.string()}, logs / "pack.log");
        ASSERT_GT(pid, 0);
        // Waits for the first new bundle, then freezes the pack to know where it stands.
        size_t written = 0;
        for (int i = 0; i < 60'000 && written == 0; ++i) {
            written = NewBundlesBelow(v.place.path());
            if (written == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid, SIGSTOP);
        written = NewBundlesBelow(v.place.path());
        ASSERT_GT(written, 0u) << ReadFile(logs / "pack.log");
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << ReadFile(logs / "pack.log");
        Tree now = Snapshot(v.out);
        if (written < size_t(kBundles)) {
            EXPECT_TRUE(now == old) << "stopped with " << written << " of " << kBundles << " bundles written";
        } else {
            EXPECT_TRUE(now == old || now == fresh) << "a mix of the old and the new tree";
        }
        EXPECT_EQ(Names(v.place.path()), std::vector<std::string>{"packaged"}) << "nothing left beside the output";
    }
}

TEST(PackOutputTest, TheCommandRefusesANameItCannotCarry) {
    TwoVersions v;
    ASSERT_TRUE(v.Pack(v.old, v.out));
    const Tree old = Snapshot(v.out);
    v.next.Write("Assets/GameResources/UI/caf\xE9.png", "x");
    TempDir logs;
    pid_t pid = SpawnVelde({"pack", v.next.str(), v.out.string()}, logs / "pack.log");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::string output = ReadFile(logs / "pack.log");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(output,
              "[Error] Cannot pack Assets/GameResources/UI/caf\\xE9.png: the name is not UTF-8, and bundles and "
              "their records carry UTF-8 names only\nvelde pack: failed\n");
    EXPECT_EQ(Snapshot(v.out), old);
}

}  // namespace
}  // namespace velde::pack::test
