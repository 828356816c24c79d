// Download throughput of the HTTP manager against curl, over loopback from a real nginx, and
// the per-frame cost of a long download queue.
//
//   Curl/1GiB vs Manager/1GiB        one 1 GiB file, FileCustom task vs `curl -o`
//   Manager/1GiB_60fps               the same with frames paced at 60 per second
//   Curl/4x256MiB vs Manager/4x256MiB four files at once, four curls at once
//   Verified/256MiB vs Manager/256MiB  one 256 MiB FileCustom download with its MD5 checked
//                                    against the same without a hash: time to the verified file,
//                                    and (the _60fps pair) the longest frame
//   Md5/256MiB                       OpenSSL's MD5 of the same bytes in memory: on loopback the
//                                    download outruns the hash, which then bounds Verified
//   Verified/256MiB_paced vs Manager/256MiB_paced  the pair again from a server sending 400 MB/s
//                                    (still far above a phone's link), slower than the hash
//   QueueUpdate/1000: the per-frame hook with 1,000 queued tasks (4 in flight, held back
//   by the server) against QueueUpdate/4, the same hook with only the 4 in flight.
//
// The files are generated in a temporary directory when first needed and deleted at exit.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/web/web_request_queue.h"
#include "framework/base/util.h"
#include "framework/http/http_request_manager.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1024 * 1024;

class CountingManager : public Framework::HttpRequestManager {
public:
    int finished = 0;
    bool allFinished = false;

protected:
    void RaiseScriptEvent(const std::string& name, std::vector<ScriptArg>) override {
        if (name == "OnDownloadFinish") ++finished;
        if (name == "OnDownloadAllFinish") allFinished = true;
    }
};

struct Env {
    velde::test::TempDir files, out, data;
    std::unique_ptr<velde::test::NginxServer> nginx;

    Env() {
        velde::Log::SetMinimumLevel(velde::LogLevel::Error);
        velde::Application::SetPersistentDataPath(data.str());
        velde::test::NginxServer::Options options;
        options.serverConfig = "location /paced/ { alias " + files.str() + "/; limit_rate 400m; }";
        nginx = std::make_unique<velde::test::NginxServer>(files.path(), options);
    }
    // A file of pseudo-random bytes, written once.
    std::string File(const std::string& name, uint64_t size) {
        fs::path path = files / name;
        if (!fs::exists(path)) {
            std::vector<char> block(kMiB);
            std::mt19937_64 rng(size);
            std::ofstream stream(path, std::ios::binary);
            for (uint64_t written = 0; written < size; written += block.size()) {
                for (size_t i = 0; i < block.size(); i += 8) *reinterpret_cast<uint64_t*>(&block[i]) = rng();
                stream.write(block.data(), static_cast<std::streamsize>(std::min<uint64_t>(block.size(), size - written)));
            }
        }
        return nginx->Url(name);
    }
    void ClearOutput() {
        for (const auto& entry : fs::directory_iterator(out.path())) fs::remove(entry.path());
    }
};

Env& TheEnv() {
    static Env env;
    return env;
}

std::vector<std::string> Urls(int count, uint64_t size) {
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) urls.push_back(TheEnv().File("f" + std::to_string(count) + "_" + std::to_string(i) + ".bin", size));
    return urls;
}

void Curl(benchmark::State& state, int count, uint64_t size) {
    auto urls = Urls(count, size);
    auto& env = TheEnv();
    for (auto _ : state) {
        std::string command;
        for (int i = 0; i < count; ++i) {
            command += "curl -s -o " + (env.out / ("c" + std::to_string(i))).string() + " " + urls[i] + " & ";
        }
        command += "wait";
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
        state.PauseTiming();
        env.ClearOutput();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * size));
}

// fps 0: frames back to back, the frame loop is the only thing moving the bytes. Otherwise
// frames are paced like a game's, and the bytes move only when a frame polls.
void Manager(benchmark::State& state, int count, uint64_t size, int fps = 0, bool verify = false,
             bool paced = false) {
    auto urls = Urls(count, size);
    if (paced) {
        for (auto& url : urls) url = TheEnv().nginx->Url("paced/" + fs::path(url).filename().string());
    }
    std::vector<std::string> hashes(count);
    if (verify) {
        for (int i = 0; i < count; ++i)
            hashes[i] = Framework::Util::MD5SumFile((TheEnv().files / fs::path(urls[i]).filename().string()).string());
    }
    auto& env = TheEnv();
    double longest_frame_ms = 0;
    int64_t frames = 0;
    // range(0): the web poll budget in ms (0: none).
    auto& queue = velde::WebRequestQueue::Default();
    const auto budget = queue.pollBudget();
    queue.SetPollBudget(std::chrono::milliseconds(state.range(0)));
    for (auto _ : state) {
        velde::Engine engine;
        auto* manager = velde::SceneObject::Create("App")->AddComponent<CountingManager>();
        for (int i = 0; i < count; ++i) {
            manager->AddDownloadRequestTask(urls[i], (env.out / ("m" + std::to_string(i))).string(), hashes[i], 0,
                                            Framework::DownloadType::FileCustom);
        }
        manager->TryStartDownloadRequestTask();
        auto next = std::chrono::steady_clock::now();
        while (!manager->allFinished) {
            auto frame_start = std::chrono::steady_clock::now();
            engine.RunFrame();
            double frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
            longest_frame_ms = std::max(longest_frame_ms, frame_ms);
            ++frames;
            if (fps > 0) {
                next += std::chrono::microseconds(1'000'000 / fps);
                std::this_thread::sleep_until(next);
            }
        }
        if (manager->finished != count) state.SkipWithError("download failed");
        state.PauseTiming();
        env.ClearOutput();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * count * size));
    // How long the web poll can hold one frame: the bytes that arrived since the last frame are
    // all handled inside it.
    queue.SetPollBudget(budget);
    state.counters["longest_frame_ms"] = longest_frame_ms;
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_Curl_1GiB(benchmark::State& state) { Curl(state, 1, 1024 * kMiB); }
void BM_Manager_1GiB(benchmark::State& state) { Manager(state, 1, 1024 * kMiB); }
void BM_Manager_1GiB_60fps(benchmark::State& state) { Manager(state, 1, 1024 * kMiB, 60); }
void BM_Curl_4x256MiB(benchmark::State& state) { Curl(state, 4, 256 * kMiB); }
void BM_Manager_4x256MiB(benchmark::State& state) { Manager(state, 4, 256 * kMiB); }

void BM_Manager_256MiB(benchmark::State& state) { Manager(state, 1, 256 * kMiB); }
void BM_Verified_256MiB(benchmark::State& state) { Manager(state, 1, 256 * kMiB, 0, true); }
void BM_Manager_256MiB_60fps(benchmark::State& state) { Manager(state, 1, 256 * kMiB, 60); }
void BM_Verified_256MiB_60fps(benchmark::State& state) { Manager(state, 1, 256 * kMiB, 60, true); }

void BM_Manager_256MiB_paced(benchmark::State& state) {
    Manager(state, 1, 256 * kMiB, 0, false, true);
}
void BM_Verified_256MiB_paced(benchmark::State& state) {
    Manager(state, 1, 256 * kMiB, 0, true, true);
}

void BM_Md5_256MiB(benchmark::State& state) {
    auto url = Urls(1, 256 * kMiB)[0];
    std::ifstream in(TheEnv().files / fs::path(url).filename(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
        for (size_t at = 0; at < bytes.size(); at += kMiB)
            EVP_DigestUpdate(md5, bytes.data() + at, std::min<size_t>(kMiB, bytes.size() - at));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(md5, digest, &length);
        EVP_MD_CTX_free(md5);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_Md5_256MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager_256MiB)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verified_256MiB)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager_256MiB_paced)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verified_256MiB_paced)->Arg(8)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager_256MiB_60fps)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verified_256MiB_60fps)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl_1GiB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager_1GiB)->Arg(0)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager_1GiB_60fps)->Arg(0)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl_4x256MiB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manager_4x256MiB)->Arg(0)->Arg(8)->Arg(16)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The per-frame hook with `range(0)` queued tasks, four of them in flight and held back by the
// server, so every frame sees the same queue.
void BM_QueueUpdate(benchmark::State& state) {
    auto& env = TheEnv();
    velde::test::FaultProxy proxy(env.nginx->port());
    proxy.SetResponseDelay(std::chrono::hours(1));
    std::string url = proxy.Url(fs::path(Urls(1, kMiB)[0]).filename().string());
    velde::Engine engine;
    auto* manager = velde::SceneObject::Create("App")->AddComponent<CountingManager>();
    for (int64_t i = 0; i < state.range(0); ++i) {
        manager->AddDownloadRequestTask(url, (env.out / ("q" + std::to_string(i))).string(), "", 0,
                                        Framework::DownloadType::FileCustom);
    }
    manager->TryStartDownloadRequestTask();
    engine.RunFrame();
    for (auto _ : state) manager->Update();
    manager->ClearAllTask();
    env.ClearOutput();
}
BENCHMARK(BM_QueueUpdate)->Arg(4)->Arg(1000);

}  // namespace
