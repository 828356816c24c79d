// Boot time: from starting the velde host process until the scripts' "Main" runs, against
// starting bare luajit on a script that only prints. Both are timed until their marker
// line arrives on the child's output. "velde version" shows what the process start alone
// (loading the host and its shared libraries) costs.

#include "bench/lua/bench_content.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kMarker = "main reached";

// Starts argv[0] (searched on PATH) with its output on a pipe; waits for the marker, then
// (untimed) for the exit. False when the marker never came.
bool RunUntilMarker(benchmark::State& bench, std::vector<std::string> args, const char* marker = kMarker) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    std::string output;
    char buffer[4096];
    bool found = false;
    while (!found) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
        found = output.find(marker) != std::string::npos;
    }
    bench.PauseTiming();
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    bench.ResumeTiming();
    return found;
}

void BM_BootToMain(benchmark::State& bench) {
    velde::bench::PackedScripts content(velde::bench::Scripts{
        {"Main.lua", std::string("function Main() print('") + kMarker + "') Util.ApplicationQuit() end"}});
    const std::vector<std::string> args = {VELDE_BINARY_DIR "/velde",   "run",    "--packaged",
                                           content.packaged().string(), "--persistent",
                                           content.persistent().string(), "--frames", "2", "--fps", "0"};
    for (auto _ : bench)
        if (!RunUntilMarker(bench, args)) {
            bench.SkipWithError("velde run did not reach Main");
            break;
        }
}

void BM_BareLuajit(benchmark::State& bench) {
    velde::bench::PackedScripts content(velde::bench::Scripts{});
    content.Write("empty.lua", std::string("print('") + kMarker + "')");
    const std::vector<std::string> args = {"luajit", (content.root() / "empty.lua").string()};
    for (auto _ : bench)
        if (!RunUntilMarker(bench, args)) {
            bench.SkipWithError("luajit did not run");
            break;
        }
}

void BM_HostProcessOnly(benchmark::State& bench) {
    const std::vector<std::string> args = {VELDE_BINARY_DIR "/velde", "version"};
    for (auto _ : bench)
        if (!RunUntilMarker(bench, args, "velde")) {
            bench.SkipWithError("velde version did not run");
            break;
        }
}

BENCHMARK(BM_BootToMain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLuajit)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostProcessOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
