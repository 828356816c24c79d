// The game developer's loop, two figures measured side by side in one run:
//
// - BM_RepackAfterOneScript: a 10,000-asset project (200 resource folders of 48 files, 40
//   script folders of 10 scripts) packed again with its state file after one script changed,
//   against a full pack of it (counter "vs_full": incremental time / full time; the aim is at
//   most 0.1).
// - BM_WatchedChange: from writing a changed script to the new script's first line under
//   `velde run --project --watch`, against a cold `velde run --project` start that runs the
//   same change (counter "vs_cold": watched / cold). Both at --fps 60, the cache primed.
//
// Files stay in the page cache; pack output is fsynced, as the tool always does.

#include "engine/core/log.h"
#include "tests/support/background_process.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/packer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Quiet logs: the pack's info lines would swamp the figures.
struct QuietLog {
    QuietLog() { velde::Log::SetMinimumLevel(velde::LogLevel::Warning); }
};

void RepackAfterOneScript(benchmark::State& state) {
    QuietLog quiet;
    velde::test::TempDir dir;
    const fs::path project = dir / "project";
    WriteFile(project / "app_info.json", R"({"app_version": "1.0.0"})");
    WriteFile(project / "velde_pack.json", R"({"lua": "directory"})");
    size_t assets = 0;
    for (int d = 0; d < 200; ++d)
        for (int f = 0; f < 48; ++f, ++assets)
            WriteFile(project / ("Assets/GameResources/Folder" + std::to_string(d) + "/item" + std::to_string(f) + ".txt"),
                      std::string(400, char('a' + (d + f) % 26)));
    for (int d = 0; d < 40; ++d)
        for (int f = 0; f < 10; ++f, ++assets)
            WriteFile(project / ("Assets/Lua/Module" + std::to_string(d) + "/Script" + std::to_string(f) + ".lua"),
                      "local M = {}\nfunction M.Value() return " + std::to_string(d * 10 + f) + " end\nreturn M\n");
    const fs::path script = project / "Assets/Lua/Module7/Script3.lua";
    velde::pack::PackOptions options;
    options.project = project;
    options.out = dir / "packaged";
    options.statePath = dir / "state.json";
    // Primed twice: the second pack knows every source by its times.
    if (!velde::pack::PackProject(options) || !velde::pack::PackProject(options)) {
        state.SkipWithError("the project did not pack");
        return;
    }
    double full = 0, incremental = 0;
    int round = 0;
    for (auto _ : state) {
        velde::pack::PackOptions fresh = options;
        fresh.out = dir / "full";
        fresh.statePath.clear();
        fs::remove_all(fresh.out);
        auto start = Clock::now();
        auto fullSummary = velde::pack::PackProject(fresh);
        full += Seconds(Clock::now() - start);

        WriteFile(script, "return " + std::to_string(++round) + "\n");
        start = Clock::now();
        auto summary = velde::pack::PackProject(options);
        const double took = Seconds(Clock::now() - start);
        incremental += took;
        if (!fullSummary || !summary || summary->bundlesRebuilt != 1) {
            state.SkipWithError("the incremental pack built more than the script's bundle");
            return;
        }
        state.SetIterationTime(took);
    }
    state.counters["assets"] = double(assets);
    state.counters["full_ms"] = benchmark::Counter(1000 * full / double(state.iterations()));
    state.counters["vs_full"] = incremental / full;
}
BENCHMARK(RepackAfterOneScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void WatchedChange(benchmark::State& state) {
    velde::test::TempDir dir;
    const std::string project = (dir / "game").string();
    {
        velde::test::BackgroundProcess made(VELDE_EXECUTABLE, {"new", project});
        if (!made.WaitForNext("created")) {
            state.SkipWithError("velde new failed");
            return;
        }
    }
    const fs::path greeting = fs::path(project) / "Assets/Lua/Game/Greeting.lua";
    auto version = [](int n) {
        return "local G = {}\nfunction G.Text() return '[Bench] version " + std::to_string(n) +
               "' end\nfunction G.Start() end\nreturn G\n";
    };
    const std::vector<std::string> run{"run", "--project", project, "--fps", "60"};
    int n = 0;
    WriteFile(greeting, version(++n));
    {
        // Primes the cache.
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--frames", "5"});
        velde::test::BackgroundProcess prime(VELDE_EXECUTABLE, args);
        prime.WaitForNext("[Bench] version 1");
    }
    const std::string coldCache = (dir / "cold-cache").string();
    {
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--cache", coldCache, "--frames", "5"});
        velde::test::BackgroundProcess prime(VELDE_EXECUTABLE, args);
        prime.WaitForNext("[Bench] version 1");
    }
    std::vector<std::string> watchArgs = run;
    watchArgs.insert(watchArgs.end(), {"--watch", "--frames", "100000"});
    velde::test::BackgroundProcess watched(VELDE_EXECUTABLE, watchArgs);
    if (!watched.WaitForNext("[Bench] version 1")) {
        state.SkipWithError("the watched run did not start");
        return;
    }
    double watch = 0, cold = 0;
    for (auto _ : state) {
        // The cache beside the project is the watched run's; the cold start packs into its own.
        WriteFile(greeting, version(++n));
        auto start = Clock::now();
        if (!watched.WaitForNext("[Bench] version " + std::to_string(n))) {
            state.SkipWithError("the watched run did not pick the change up");
            return;
        }
        const double took = Seconds(Clock::now() - start);
        watch += took;
        state.SetIterationTime(took);

        std::vector<std::string> coldArgs = run;
        coldArgs.insert(coldArgs.end(), {"--cache", coldCache, "--frames", "1000"});
        start = Clock::now();
        velde::test::BackgroundProcess coldRun(VELDE_EXECUTABLE, coldArgs);
        if (!coldRun.WaitForNext("[Bench] version " + std::to_string(n))) {
            state.SkipWithError("the cold run did not start");
            return;
        }
        cold += Seconds(Clock::now() - start);
    }
    state.counters["cold_ms"] = benchmark::Counter(1000 * cold / double(state.iterations()));
    state.counters["vs_cold"] = watch / cold;
}
BENCHMARK(WatchedChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
