/*
 * Spawns a child whose stdout and stderr share one pipe and searches the collected text for
 * markers. The pipe is read only inside WaitFor, which WaitForNext and Stop both go through, so
 * output_ shows what the waits so far have read.
 */
#include "tests/support/background_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velde::test {

BackgroundProcess::BackgroundProcess(const std::string& executable, const std::vector<std::string>& args) {
    int fds[2];
    // O_CLOEXEC keeps both original descriptors out of the child. The copies dup2 puts on 1 and 2
    // lose the flag and survive the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now, so read can return 0 once the child's copies are
    // gone.
    fd_ = fds[0];
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
}

bool BackgroundProcess::WaitFor(const std::string& text, size_t from, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole text from `from` is searched again after each read, so a marker split over two
    // reads is still found.
    while (output_.find(text, from) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool BackgroundProcess::WaitForNext(const std::string& text, std::chrono::milliseconds timeout) {
    if (!WaitFor(text, next_, timeout)) return false;
    // With "ab ready" and text "ready", found at 3, next_ becomes 8.
    next_ = output_.find(text, next_) + text.size();
    return true;
}

int BackgroundProcess::Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGINT);
    // Draining comes before waitpid because a child blocked on a full pipe could not exit.
    WaitFor(std::string(1, '\x01'));  // drains the output until the process closes it
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velde::test
