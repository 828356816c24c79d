// `velde run --project --watch`: a changed script is packed and running within a few frames,
// in the same process, and a script that does not compile is reported while the game goes on.

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

extern char** environ;

namespace velde::test {
namespace {

using ::testing::HasSubstr;

// The velde executable in the background, its output read as it comes.
class Background {
public:
    explicit Background(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        std::vector<char*> argv{const_cast<char*>(VELDE_EXECUTABLE)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, VELDE_EXECUTABLE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }

    // Reads until the output holds `text` after `from` (true), the process ends or 30 s pass.
    bool WaitFor(const std::string& text, size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (output_.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, size_t(n));
        }
        return true;
    }

    // Ctrl-C, then the exit code.
    int Stop() {
        ::kill(pid_, SIGINT);
        WaitFor("\x01");  // drains the output until the process closes it
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool started() const { return pid_ > 0; }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

int FrameAfter(const std::string& output, const std::string& pattern, size_t from) {
    std::smatch m;
    const std::string tail = output.substr(from);
    if (!std::regex_search(tail, m, std::regex(pattern))) return -1;
    return std::stoi(m[1]);
}

TEST(VeldeWatch, AChangedScriptRunsWithinFramesAndABrokenOneLeavesTheGameRunning) {
    TempDir dir;
    const std::string project = dir.str() + "/watched";
    ASSERT_EQ(RunCommand(VELDE_EXECUTABLE, "new '" + project + "'").code, 0);
    const std::string greeting = "Assets/Lua/Game/Greeting.lua";
    auto version = [](const std::string& word) {
        return "local G = {}\nfunction G.Text() return '[Test] " + word +
               " at frame ' .. Time.frameCount end\nfunction G.Start() end\nreturn G\n";
    };
    dir.Write("watched/" + greeting, version("first"));
    Background game({"run", "--project", project, "--watch", "--fps", "60", "--frames", "6000"});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.WaitFor("[Game] scene loaded")) << game.output();

    // The new script runs a few frames after the watch re-initialised the game.
    size_t mark = game.output().size();
    dir.Write("watched/" + greeting, version("second"));
    ASSERT_TRUE(game.WaitFor("[Test] second at frame", mark)) << game.output().substr(mark);
    const int reinit = FrameAfter(game.output(), R"(Changed lua_game_ab at frame (\d+);)", mark);
    const int running = FrameAfter(game.output(), R"(\[Test\] second at frame (\d+))", mark);
    ASSERT_GT(reinit, 0) << game.output().substr(mark);
    EXPECT_GT(running, reinit);
    EXPECT_LE(running - reinit, 20) << "two waits of 0.066 s at 60 frames a second, and the start";
    EXPECT_THAT(game.output().substr(mark), HasSubstr("1 built again"));

    // A script that does not compile is named with its line; nothing restarts.
    mark = game.output().size();
    dir.Write("watched/" + greeting, "local G = {}\nfunction G.Text( return 'x' end\nreturn G\n");
    ASSERT_TRUE(game.WaitFor("the game goes on with what it had", mark)) << game.output().substr(mark);
    EXPECT_THAT(game.output().substr(mark),
                HasSubstr("Lua source does not compile: Assets/Lua/Game/Greeting.lua:2:"));
    EXPECT_THAT(game.output().substr(mark), ::testing::Not(HasSubstr("re-initialising")));

    // A script that raises in Main is reported with its source line, and the watch waits for the fix.
    mark = game.output().size();
    dir.Write("watched/" + greeting, version("fixed"));
    dir.Write("watched/Assets/Lua/Main.lua", "function Main()\n  error('broken on purpose')\nend\n");
    ASSERT_TRUE(game.WaitFor("the watch starts it again", mark)) << game.output().substr(mark);
    EXPECT_THAT(game.output().substr(mark), HasSubstr("Assets/Lua/Main.lua:2: broken on purpose"));

    mark = game.output().size();
    dir.Write("watched/Assets/Lua/Main.lua",
              "local G = require('Game.Greeting')\nfunction Main() print(G.Text()) end\n");
    ASSERT_TRUE(game.WaitFor("[Test] fixed at frame", mark)) << game.output().substr(mark);
    EXPECT_EQ(game.Stop(), 0) << game.output();
}

}  // namespace
}  // namespace velde::test
