// The updater's two heavy paths, each beside a baseline measured in the same run:
//
//   Update/1000 vs Curl30/1000     a whole update run that fetches 1,000 small bundles from a real
//                                  nginx on loopback (30 transfers at once), against 30 parallel
//                                  curl processes fetching the same 1,000 files
//   SignedUpdate/1000 vs Update/1000
//                                  the same run with the client verifying the signed manifest and
//                                  every bundle's SHA-256
//   Flush/1000                     the one file-system flush an update makes before installing,
//                                  after 1,000 freshly written small files (part of Update/1000)
//   ClearResources/10000 vs Walk/10000
//                                  the stale-file scan over 10,000 local files (none stale, half
//                                  listed by the server), against a bare recursive directory walk
//
// Files are generated in temporary directories and deleted at exit.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/asset.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/web/reachability.h"
#include "framework/base/path_helper.h"
#include "framework/hotupdate/file_install.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/hot_update_manager.h"
#include "framework/hotupdate/update_manifest.h"
#include "tests/support/nginx_server.h"
#include "tests/framework/hotupdate/run_to_completion.h"
#include "tests/support/temp_dir.h"
#include "tools/keygen/update_keys.h"

namespace {

namespace fs = std::filesystem;
using namespace Framework::HotUpdate;

constexpr int kBundles = 1000;
// Shared by the served bundles, the size given for each in the configuration, and the files
// BM_Flush writes, so the flush is measured on the same amount of data an update installs.
constexpr size_t kBundleSize = 4096;
// The 1,000 URLs don't divide evenly by 30: slices 0 to 9 get 34 files each and slices 10 to 29
// get 33.
constexpr int kCurls = 30;
constexpr int kLocalFiles = 10000;

std::string BundleName(int i) { return fmt::format("b{0}_ab", i); }

// An update server with one version whose configuration lists kBundles small bundles, signed.
struct Server {
    // Declared before nginx so that it is destroyed after it; the served directory outlives the
    // process serving it.
    velde::test::TempDir www;
    std::unique_ptr<velde::test::NginxServer> nginx;
    std::vector<std::string> urls;
    std::string publicKey;

    Server() {
        nginx = std::make_unique<velde::test::NginxServer>(www.path());
        std::string base = nginx->Url("testGame");
        std::string payload(kBundleSize, 'x');
        std::vector<std::string> abs;
        for (int i = 0; i < kBundles; ++i) {
            abs.push_back(BundleName(i));
            std::string relative = "testGame/Android/assets/luabundle/" + BundleName(i);
            www.Write(relative, payload);
            urls.push_back(nginx->Url(relative));
        }
        nlohmann::json infos = nlohmann::json::object();
        // Each key is the bundle's position in abs written as a string, so both loops must number
        // the bundles alike.
        for (int i = 0; i < kBundles; ++i)
            infos[std::to_string(i)] = {{"size", kBundleSize}, {"fileHash", ""}, {"allDependencies", nlohmann::json::array()}};
        nlohmann::json record{{"BundleType", 0}, {"abs", abs}, {"paths", nlohmann::json::object()}, {"infos", infos}};
        velde::BundleWriter writer;
        writer.Add("luabundle_cfg.json", velde::TextAsset::kTypeName, record.dump());
        fs::create_directories(www.path() / "testGame/Android/assets");
        writer.WriteToFile((www.path() / "testGame/Android/assets/cfg_bundle_ab.cfg_2").string());
        // The braces are plain text here, since the string is concatenated and not formatted. The
        // "2" has to agree with the cfg_2 file name and with the version of the manifest below.
        std::string version = nlohmann::json{{"version", "2"}, {"updatUrl", base + "/{0}/{1}"}}.dump();
        www.Write("testGame/Android/version.json", version);

        UpdateManifest manifest;
        manifest.version = "2";
        // Records size and SHA-256 under a path relative to testGame/Android. The bytes passed in
        // must be exactly those on disk, or a verifying client would be given a wrong hash.
        auto note = [&](const std::string& path, std::string_view bytes) {
            manifest.files.Set(path, {bytes.size(), Sha256Hex(bytes)});
        };
        note("version.json", version);
        // The writer produced this file itself, so its bytes are read back from disk to hash what
        // nginx will serve.
        std::ifstream config(www.path() / "testGame/Android/assets/cfg_bundle_ab.cfg_2", std::ios::binary);
        note("assets/cfg_bundle_ab.cfg_2", std::string(std::istreambuf_iterator<char>(config), {}));
        for (int i = 0; i < kBundles; ++i) note("assets/luabundle/" + BundleName(i), payload);
        // The pair is made anew for each Server. Only the public half outlives the constructor,
        // for RunUpdates to hand to the client.
        auto key = velde::keygen::SigningKey::Generate();
        publicKey = key->PublicKeyBase64();
        www.Write("testGame/Android/" + UpdateManifest::FileName("2"), manifest.ToText());
        // The signature covers the same text as the manifest file written just above; any change
        // to the manifest has to come before both writes.
        www.Write("testGame/Android/" + UpdateManifest::SignatureFileName("2"), key->Sign(manifest.ToText()));
    }
};

// Built on the first call and then shared. Callers fetch it before their timing loop, which keeps
// generating and signing 1,000 files out of the results.
Server& TheServer() {
    static Server server;
    return server;
}

// A client whose local root is a temporary directory, with an update configuration in it.
struct Client {
    velde::test::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    fs::path root = dir.path() / "resources";

    // Points process-wide state at this client's directory, so two Clients must not be alive at
    // once. The configuration is disposed of here and in the destructor, so one benchmark's
    // settings don't carry over into the next.
    explicit Client(const std::string& centerUrl, int expireDay = 30) {
        velde::Log::SetMinimumLevel(velde::LogLevel::Error);
        velde::Application::SetPersistentDataPath(dir.str());
        velde::Application::SetStreamingAssetsPath((dir.path() / "no-package").string());
        Framework::PathHelper::Reset();
        Framework::HotUpdateConfig::Dispose();
        velde::Network::SetReachabilityOverride(velde::NetworkReachability::ReachableViaLocalAreaNetwork);
        fs::create_directories(root);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(root / "HotUpdateConfig.json")
            << nlohmann::json{{"CheckUpdate", true}, {"CenterUrl", centerUrl}, {"ExpireDay", expireDay}}.dump();
    }
    ~Client() { Framework::HotUpdateConfig::Dispose(); }
};

// Both update benchmarks run through here and differ only in whether a public key is set, so the
// gap between them is the price of verification.
void RunUpdates(benchmark::State& state, bool verify) {
    Server& server = TheServer();
    Client client(server.nginx->Url("testGame/{0}/{1}?t={2}"));
    if (verify) velde::Settings::Current().Set("hotupdate.publicKey", server.publicKey);
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removes what the last iteration installed, so that each run downloads everything again.
        // HotUpdateConfig.json stays, as the client needs it to find the server.
        fs::remove_all(client.root / "assets");
        fs::remove(client.root / "version.json");
        state.ResumeTiming();
        // Engine and manager are created and destroyed inside the timed region, so their setup and
        // teardown count towards each update.
        velde::Engine engine;
        HotUpdateManager manager;
        // Frames back to back: the frame loop is the only thing moving the bytes.
        HotUpdateStatus status =
            Framework::HotUpdate::test::RunToCompletion(engine, manager, [&frames] { ++frames; });
        if (status != HotUpdateStatus::SUCCEED) state.SkipWithError("the update did not succeed");
        manager.Dispose();
    }
    // The setting is global and the library may call a benchmark function several times, so a key
    // left here would turn later unsigned runs into signed ones.
    velde::Settings::Current().Set("hotupdate.publicKey", nullptr);
    state.SetItemsProcessed(state.iterations() * kBundles);
    // Divides the total by the iterations: 3,000 frames over 10 updates are reported as 300.
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_Update(benchmark::State& state) { RunUpdates(state, false); }
void BM_SignedUpdate(benchmark::State& state) { RunUpdates(state, true); }

void BM_Curl30(benchmark::State& state) {
    Server& server = TheServer();
    velde::test::TempDir out;
    // One curl per slice of the list, each reusing its connection, all 30 at once.
    std::string command;
    for (int c = 0; c < kCurls; ++c) {
        fs::path list = out.path() / fmt::format("list{0}.cfg", c);
        std::ofstream config(list);
        // Steps through the list by 30, so curl 0 takes bundles 0, 30, 60 up to 990 and curl 9
        // takes 9, 39 up to 999.
        for (int i = c; i < kBundles; i += kCurls)
            config << "url = \"" << server.urls[static_cast<size_t>(i)] << "\"\noutput = \""
                   << (out.path() / "files" / BundleName(i)).string() << "\"\n";
        command += "curl -s --create-dirs -K " + list.string() + " & ";
    }
    // Holds the shell until the background curls have exited; without it the command would return
    // at once and the time would mean nothing.
    command += "wait";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
        state.PauseTiming();
        if (!fs::exists(out.path() / "files" / BundleName(kBundles - 1))) state.SkipWithError("curl fetched nothing");
        // Clears the downloads untimed; --create-dirs makes the directory again in the next
        // iteration.
        fs::remove_all(out.path() / "files");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBundles);
}

void BM_Flush(benchmark::State& state) {
    velde::test::TempDir dir;
    std::string payload(kBundleSize, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        // Rewrites all the files before each flush, untimed. Otherwise later iterations would
        // flush a file system with nothing new from this benchmark.
        for (int i = 0; i < kBundles; ++i) std::ofstream(dir.path() / BundleName(i)) << payload;
        state.ResumeTiming();
        FlushFileSystemOf(dir.str());
    }
}

// kLocalFiles small files below the local root, in 100 directories.
void WriteLocalFiles(const fs::path& root) {
    for (int i = 0; i < kLocalFiles; ++i) {
        fs::path path = root / fmt::format("assets/gamesource/d{0}/f{1}_ab", i % 100, i);
        // The first 100 indices cover d0 to d99 once each, so later files find their directory in
        // place: f205_ab goes into d5, made when i was 5.
        if (i < 100) fs::create_directories(path.parent_path());
        std::ofstream(path) << 'x';
    }
}

void BM_ClearResources(benchmark::State& state) {
    Client client("http://127.0.0.1:9/{0}/{1}?t={2}");
    WriteLocalFiles(client.root);
    OrderedMap<bool> listed;
    // Lists the 5,000 even indices. As i % 100 keeps the parity of i, the listed files fill the
    // even directories and the odd ones hold only unlisted files.
    for (int i = 0; i < kLocalFiles; i += 2) listed.TryAdd(fmt::format("assets/gamesource/d{0}/f{1}_ab", i % 100, i), true);
    HotUpdateManager manager;
    for (auto _ : state) manager.ClearResources(listed);
    // The files were just written and the expiry is 30 days, so the scan should keep them.
    // Deletions would also shrink the tree and make later iterations cheaper than the walk they
    // are compared with.
    size_t left = 0;
    for (const auto& entry : fs::recursive_directory_iterator(client.root)) left += entry.is_regular_file();
    if (left < static_cast<size_t>(kLocalFiles)) state.SkipWithError("the scan deleted young files");
    state.SetItemsProcessed(state.iterations() * kLocalFiles);
}

void BM_Walk(benchmark::State& state) {
    Client client("http://127.0.0.1:9/{0}/{1}?t={2}");
    WriteLocalFiles(client.root);
    for (auto _ : state) {
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(client.root)) files += entry.is_regular_file();
        // Keeps the compiler from dropping the count as unused.
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * kLocalFiles);
}

// Real time is used because nginx and the curls work in other processes, whose CPU time would not
// be counted here. The Arg only puts the size in the benchmark's name; no body reads it.
BENCHMARK(BM_Update)->Arg(kBundles)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SignedUpdate)->Arg(kBundles)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Curl30)->Arg(kBundles)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Flush)->Arg(kBundles)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearResources)->Arg(kLocalFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Arg(kLocalFiles)->Unit(benchmark::kMillisecond);

}  // namespace
