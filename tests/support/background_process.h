#pragma once
// A program running beside a test or a benchmark (the velde executable, mostly), its output and
// errors read as they come, so the caller can wait for a line before acting.
//
//   BackgroundProcess game(VELDE_EXECUTABLE, {"run", "--project", dir});
//   ASSERT_TRUE(game.WaitFor("[Game] scene loaded")) << game.output();
//   EXPECT_EQ(game.Stop(), 0);

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velde::test {

class BackgroundProcess {
public:
    BackgroundProcess(const std::string& executable, const std::vector<std::string>& args);
    // A process still running is killed.
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Reads until the output holds `text` at or after `from` (true), the output ends or the
    // timeout passes (false).
    bool WaitFor(const std::string& text, size_t from = 0,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // WaitFor from the end of the text the last WaitForNext found: the next occurrence.
    bool WaitForNext(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Ctrl-C, the rest of the output, then the exit code (-1 when it did not exit by itself).
    int Stop();

    bool started() const { return pid_ > 0; }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
    size_t next_ = 0;
};

}  // namespace velde::test
