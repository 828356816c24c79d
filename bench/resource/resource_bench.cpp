// The resource manager's hot paths, each beside the bare operation it is built on:
// - a cached LoadAssetByPath against one lookup in a plain hash map of the same keys;
// - reading a bundle configuration of 10,000 assets (open the configuration bundle, load
//   its record, parse, build the maps) against parsing the same JSON text alone;
// - one release pass over 100,000 cached assets against a plain loop over as many entries
//   doing the same count check and time stamp.
// Files stay in the page cache: this measures the code, not the disk.

#include "framework/base/path_helper.h"
#include "framework/resource/resource_manager.h"

#include "engine/content/asset.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Framework::ResourceManager;
using Framework::Resource::AssetWrap;

constexpr std::string_view kText = velde::TextAsset::kTypeName;

// A packaged tree: `bundles` bundles in assets/gamesource holding `assets` small text assets
// in all, each bundle depending on the one before it, and the configuration bundle.
struct PackagedTree {
    fs::path root;
    std::vector<std::string> paths;
    std::string recordJson;

    PackagedTree(int bundles, int assets) {
        std::string templ = (fs::temp_directory_path() / "velde-bench-XXXXXX").string();
        root = ::mkdtemp(templ.data());
        fs::create_directories(root / "assets/gamesource");
        nlohmann::json record{{"BundleType", 0}, {"abs", nlohmann::json::array()},
                              {"paths", nlohmann::json::object()}, {"infos", nlohmann::json::object()}};
        std::vector<velde::BundleWriter> writers(static_cast<size_t>(bundles));
        for (int a = 0; a < assets; ++a) {
            int b = a % bundles;
            std::string path = fmt::format("assets/gamesource/texts/group_{0}/text_{1}.txt", b, a);
            writers[static_cast<size_t>(b)].Add(path, kText, std::string(64, char('a' + a % 26)));
            record["paths"][path] = b;
            paths.push_back(path);
        }
        for (int b = 0; b < bundles; ++b) {
            std::string name = fmt::format("group_{0}_ab", b);
            writers[static_cast<size_t>(b)].WriteToFile((root / "assets/gamesource" / name).string());
            record["abs"].push_back(name);
            nlohmann::json depends = nlohmann::json::array();
            if (b > 0) depends.push_back(b - 1);
            record["infos"][std::to_string(b)] = {{"size", 1000}, {"fileHash", "0123456789abcdef"},
                                                  {"allDependencies", depends}};
        }
        recordJson = record.dump();
        velde::BundleWriter config;
        config.Add("gamesource_cfg.json", kText, recordJson);
        config.WriteToFile((root / "assets/cfg_bundle_ab.cfg").string());
    }
    ~PackagedTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// An engine on a manual clock with the packaged tree as its packaged assets directory.
struct World {
    PackagedTree tree;
    velde::ManualClock* clock = nullptr;
    std::unique_ptr<velde::Engine> engine;

    World(int bundles, int assets) : tree(bundles, assets) {
        velde::Log::SetMinimumLevel(velde::LogLevel::Warning);
        auto manual = std::make_unique<velde::ManualClock>();
        clock = manual.get();
        engine = std::make_unique<velde::Engine>(std::move(manual));
        velde::Application::SetStreamingAssetsPath(tree.root.string());
        velde::Application::SetPersistentDataPath((tree.root / "persistent").string());
        Framework::PathHelper::Reset();
        clock->Advance(1.0);
    }
    ~World() { engine->Shutdown(); }

    ResourceManager* NewManager() { return velde::SceneObject::Create("App")->AddComponent<ResourceManager>(); }
};

void BM_CachedLoadAssetByPath(benchmark::State& state) {
    World world(10, 1000);
    ResourceManager* mgr = world.NewManager();
    for (const auto& path : world.tree.paths) mgr->LoadAssetByPath(path, kText);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mgr->LoadAssetByPath(world.tree.paths[i], kText));
        if (++i == world.tree.paths.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedLoadAssetByPath);

void BM_BareHashMapLookup(benchmark::State& state) {
    PackagedTree tree(10, 1000);
    std::unordered_map<std::string, std::shared_ptr<AssetWrap>> map;
    for (const auto& path : tree.paths) map.emplace(path, std::make_shared<AssetWrap>(nullptr, nullptr, path, ""));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(tree.paths[i])->second);
        if (++i == tree.paths.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareHashMapLookup);

void BM_ReadConfiguration10k(benchmark::State& state) {
    World world(100, 10000);
    for (auto _ : state) {
        ResourceManager* mgr = world.NewManager();  // its creation hook reads the configuration
        benchmark::DoNotOptimize(mgr->config().assetCount());
        state.PauseTiming();
        velde::DestroyImmediate(mgr->sceneObject());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ReadConfiguration10k)->Unit(benchmark::kMillisecond);

void BM_ParseConfigurationJsonAlone(benchmark::State& state) {
    PackagedTree tree(100, 10000);
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(tree.recordJson));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParseConfigurationJsonAlone)->Unit(benchmark::kMillisecond);

constexpr int kCached = 100000;

// A manager whose cache holds kCached asset handles of one bundle, each also held by a user,
// so a pass walks every entry and releases none (the heaviest pass short of releasing).
void BM_ReleasePass100k(benchmark::State& state) {
    World world(1, 1);
    ResourceManager* mgr = world.NewManager();
    auto bundle = mgr->LoadAssetBundle("assets/gamesource/group_0_ab");
    std::vector<std::shared_ptr<AssetWrap>> handles;
    handles.reserve(kCached);
    for (int i = 0; i < kCached; ++i) {
        std::string path = fmt::format("assets/gamesource/cached/asset_{0}.txt", i);
        auto handle = std::make_shared<AssetWrap>(nullptr, bundle, path, std::string(kText));
        mgr->AddAssetToCache(path, handle, kText);
        handle->Retain();  // a user's reference
        handles.push_back(std::move(handle));
    }
    mgr->SetCheckInterval(0);
    mgr->CheckUnusedAssets();  // starts the clock
    for (auto _ : state) {
        world.clock->Advance(0.001);
        mgr->CheckUnusedAssets();
    }
    if (mgr->loadedAssetCount() != static_cast<size_t>(kCached)) state.SkipWithError("the pass released entries");
    state.SetItemsProcessed(state.iterations() * kCached);
}
BENCHMARK(BM_ReleasePass100k)->Unit(benchmark::kMillisecond);

void BM_PlainLoopOver100k(benchmark::State& state) {
    struct Entry {
        std::shared_ptr<AssetWrap> handle;
        float lastUse = 0;
    };
    std::unordered_map<std::string, Entry> map;
    map.reserve(kCached);
    for (int i = 0; i < kCached; ++i) {
        std::string path = fmt::format("assets/gamesource/cached/asset_{0}.txt", i);
        auto handle = std::make_shared<AssetWrap>(nullptr, nullptr, path, std::string(kText));
        handle->Retain();
        handle->Retain();
        map.emplace(std::string(kText) + "|" + path, Entry{std::move(handle), 0});
    }
    float now = 1;
    for (auto _ : state) {
        now += 0.001f;
        for (auto& [key, entry] : map)
            if (entry.handle->GetRetainCount() > 1) entry.lastUse = now;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCached);
}
BENCHMARK(BM_PlainLoopOver100k)->Unit(benchmark::kMillisecond);

}  // namespace
