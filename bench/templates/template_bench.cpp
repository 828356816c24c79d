// Copies of object templates, in one run so the figures compare:
//  - a copy from the pool (spawn, give back) against a plain copy (instantiate, destroy), for
//    a 10-object template;
//  - instantiating a 100-object template against building the same tree in code;
//  - one trim pass over 1,000 pooled templates: nothing due (the steady per-frame cost of a
//    pass), and every template halved (4 idle copies -> 2).
#include "framework/resource/asset_wrap.h"
#include "framework/resource/reference_collector.h"
#include "framework/resource/template_pool_manager.h"

#include "engine/content/serialized_object.h"
#include "engine/core/destroy.h"
#include "engine/core/engine.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using Framework::TemplatePoolManager;
using Framework::Resource::AssetWrap;
using velde::SceneObject;

// A tree of n objects: a root with rows of children, each with a collector holding two values.
nlohmann::json TreeJson(int n) {
    auto node = [](const std::string& name, float x) {
        return nlohmann::json{{"name", name},
                              {"position", {x, 0, 0}},
                              {"components",
                               {{{"type", "ReferenceCollector"},
                                 {"fields",
                                  {{"Variables",
                                    {{{"name", "count"}, {"type", "Integer"}, {"data", "AQAAAA=="}},
                                     {{"name", "tint"}, {"type", "Color"}, {"data", ""}}}}}}}}}};
    };
    nlohmann::json root = node("Root", 0);
    const int rows = 10;
    for (int r = 0; r < rows && 1 + r * (n / rows) < n; ++r) {
        nlohmann::json row = node("Row" + std::to_string(r), float(r));
        for (int c = 1; c < n / rows && 1 + r * (n / rows) + c < n; ++c)
            row["children"].push_back(node("Cell" + std::to_string(c), float(c)));
        root["children"].push_back(std::move(row));
    }
    return root;
}

struct World {
    velde::ManualClock* clock = nullptr;
    std::unique_ptr<velde::Engine> engine;
    velde::LogCapture quiet;  // keeps log lines out of the figures
    TemplatePoolManager* pool = nullptr;

    World() {
        auto c = std::make_unique<velde::ManualClock>();
        clock = c.get();
        engine = std::make_unique<velde::Engine>(std::move(c));
        clock->Advance(1);
        ReferenceCollector::Register();
        pool = SceneObject::Create("Pool")->AddComponent<TemplatePoolManager>();
    }

    std::shared_ptr<AssetWrap> Template(int objects, const std::string& name) {
        SceneObject* root = velde::ReadObjectTemplate(TreeJson(objects), name, name);
        auto handle = std::make_shared<AssetWrap>(root, nullptr, name, "Velde.SceneObject");
        handle->Retain();  // the resource cache's reference: copies come and go, the template stays
        return handle;
    }
};

void BM_SpawnFromPool(benchmark::State& state) {
    World world;
    auto handle = world.Template(10, "Coin");
    world.pool->Despawn(world.pool->Spawn(handle));
    for (auto _ : state) {
        SceneObject* copy = world.pool->Spawn(handle);
        benchmark::DoNotOptimize(copy);
        world.pool->Despawn(copy);
    }
}
BENCHMARK(BM_SpawnFromPool);

void BM_InstantiateTemplate(benchmark::State& state) {
    World world;
    auto handle = world.Template(10, "Coin");
    int64_t failed = 0;
    for (auto _ : state) {
        SceneObject* copy = handle->Instantiate();
        failed += copy == nullptr;
        benchmark::DoNotOptimize(copy);
        velde::DestroyImmediate(copy);
    }
    if (failed) state.SkipWithError("the template cannot be copied");
}
BENCHMARK(BM_InstantiateTemplate);

void BM_Instantiate100ObjectTemplate(benchmark::State& state) {
    World world;
    auto handle = world.Template(100, "Board");
    auto* original = static_cast<SceneObject*>(handle->asset());
    for (auto _ : state) {
        SceneObject* copy = velde::Instantiate(*original);
        benchmark::DoNotOptimize(copy);
        velde::DestroyImmediate(copy);
    }
}
BENCHMARK(BM_Instantiate100ObjectTemplate);

// The same 100 objects, placed and given the same two variables, by hand.
void BM_Build100ObjectTreeInCode(benchmark::State& state) {
    World world;
    using Game::Variables::Variable;
    using Game::Variables::VariableType;
    auto addNode = [](const std::string& name, float x, velde::Transform* parent) {
        SceneObject* obj = SceneObject::Create(name, parent);
        obj->transform()->SetLocalPosition(glm::vec3(x, 0, 0));
        std::vector<Variable> vars;
        vars.push_back(Variable::FromStored("count", VariableType::Integer, "AQAAAA=="));
        vars.push_back(Variable::FromStored("tint", VariableType::Color, ""));
        obj->AddComponent<ReferenceCollector>()->SetVariables(std::move(vars));
        return obj;
    };
    for (auto _ : state) {
        SceneObject* root = addNode("Root", 0, nullptr);
        for (int r = 0; r < 10; ++r) {
            SceneObject* row = addNode("Row" + std::to_string(r), float(r), root->transform());
            // The same shape as TreeJson(100): 100 objects in all.
            for (int c = 1; c < 10 && 1 + r * 10 + c < 100; ++c)
                addNode("Cell" + std::to_string(c), float(c), row->transform());
        }
        benchmark::DoNotOptimize(root);
        velde::DestroyImmediate(root);
    }
}
BENCHMARK(BM_Build100ObjectTreeInCode);

constexpr int kTemplates = 1000;
constexpr int kIdleCopies = 4;

struct TrimWorld : World {
    std::vector<std::shared_ptr<AssetWrap>> handles;
    TrimWorld() {
        for (int i = 0; i < kTemplates; ++i) handles.push_back(Template(1, "T" + std::to_string(i)));
        Fill();
        pool->CheckUnusedGo();  // the first pass starts the clock
    }
    // Every template spawned kIdleCopies times and given back: kIdleCopies idle copies each,
    // all just used.
    void Fill() {
        std::vector<SceneObject*> out;
        for (auto& h : handles) {
            for (int k = 0; k < kIdleCopies; ++k) out.push_back(pool->Spawn(h));
            for (SceneObject* o : out) pool->Despawn(o);
            out.clear();
        }
    }
};

void BM_TrimPass1000TemplatesNothingDue(benchmark::State& state) {
    TrimWorld world;
    for (auto _ : state) {
        // Idle for exactly the half-cache time: not yet due.
        world.clock->Advance(TemplatePoolManager::DEFAULT_CHECK_INTERVAL);
        world.pool->CheckUnusedGo();
        state.PauseTiming();
        // Spawning again keeps every template fresh, so the next pass finds nothing due.
        world.Fill();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrimPass1000TemplatesNothingDue)->Unit(benchmark::kMicrosecond);

void BM_TrimPass1000TemplatesHalving(benchmark::State& state) {
    TrimWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        world.engine->RunFrame();  // the copies the last pass destroyed go at the end of a frame
        world.Fill();
        // Idle for 25 s at the pass: past the half-cache time, short of the max-cache time.
        world.clock->Advance(25);
        state.ResumeTiming();
        world.pool->CheckUnusedGo();
        benchmark::DoNotOptimize(world.pool->templateCount());
    }
}
BENCHMARK(BM_TrimPass1000TemplatesHalving)->Unit(benchmark::kMicrosecond);

}  // namespace
