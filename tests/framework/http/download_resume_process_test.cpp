// A download survives the death of its process: killed with SIGKILL midway, the same task in a
// new process resumes from the temporary file and ends with a byte-identical file.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "framework/base/util.h"
#include "tests/framework/http/http_test_env.h"

extern char** environ;

namespace Framework {
namespace {

namespace fs = std::filesystem;
using velde::test::FaultProxy;
using velde::test::ReadFile;
using velde::test::TempDir;

pid_t StartHost(const std::vector<std::string>& args) {
    std::vector<std::string> all = {HTTP_DOWNLOAD_HOST};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, HTTP_DOWNLOAD_HOST, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Exit status of the process, or -1 when it is still running at the deadline (it is killed).
int WaitHost(pid_t pid, std::chrono::seconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DownloadResumeProcessTest, KilledHostResumesFromTheTemporaryFile) {
    TempDir files, out, data;
    const size_t size = 12 * 1024 * 1024;
    const std::string source = velde::test::Pattern(size, 7);
    files.Write("large.bin", source);
    velde::test::NginxServer::Options options;
    // Throttled so the first process is surely still downloading when it is killed.
    options.serverConfig = "location /slow/ { alias " + files.str() + "/; limit_rate 6m; }";
    velde::test::NginxServer nginx(files.path(), options);
    FaultProxy proxy(nginx.port());

    const std::string url = proxy.Url("slow/large.bin");
    const std::string target = (out / "large.bin").string();
    const std::string temp = target + ".temp";
    const std::vector<std::string> args = {url, target, Util::GetMd5(source), data.str()};

    pid_t first = StartHost(args);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (fs::file_size(temp, ec) < size / 4 || ec) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first host made no progress";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);

    const uint64_t kept = fs::file_size(temp);
    ASSERT_LT(kept, size);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(source.compare(0, kept, ReadFile(temp)) == 0);

    pid_t second = StartHost(args);
    ASSERT_EQ(WaitHost(second, std::chrono::seconds(120)), 0);
    EXPECT_TRUE(ReadFile(target) == source);
    EXPECT_FALSE(fs::exists(temp));
    auto heads = proxy.requestHeads();
    std::string resumed = "range: bytes=" + std::to_string(kept) + "-";
    EXPECT_TRUE(std::any_of(heads.begin(), heads.end(),
                            [&](const std::string& h) { return h.find(resumed) != std::string::npos; }))
        << "no request asked for " << resumed;
}

}  // namespace
}  // namespace Framework
