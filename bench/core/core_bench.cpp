// Engine core costs, each beside the plain C++ it stands in for:
//   - a frame of 10,000 behaviours (both passes, Update and LateUpdate) against a loop of
//     virtual Update calls on them, for behaviours that define Update only; and against a
//     loop of virtual Update and LateUpdate calls, for behaviours that define both;
//   - resuming 10,000 frame tasks waiting on the next frame against 10,000 std::functions;
//   - instantiating a 100-object template against building the same tree by hand.

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace velde;

constexpr int kCount = 10'000;

struct Ticker : Behaviour {
    int64_t ticks = 0;
    void Update() override { ++ticks; }
};

struct LateTicker : Ticker {
    void LateUpdate() override { ++ticks; }
};

// An engine whose clock never moves, so frames run no fixed steps.
struct Frozen {
    Engine engine{std::make_unique<ManualClock>()};
};

template <typename T = Ticker>
std::vector<Behaviour*> MakeTickers(int count) {
    std::vector<Behaviour*> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out.push_back(SceneObject::Create("t")->AddComponent<T>());
    return out;
}

void BM_FrameOf10kBehaviours(benchmark::State& state) {
    Frozen f;
    MakeTickers(kCount);
    f.engine.RunFrame();  // Start runs once, outside the measurement
    for (auto _ : state) f.engine.RunFrame();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FrameOf10kBehaviours);

void BM_VirtualUpdateLoopOver10k(benchmark::State& state) {
    Frozen f;
    std::vector<Behaviour*> all = MakeTickers(kCount);
    for (auto _ : state) {
        for (Behaviour* b : all) b->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VirtualUpdateLoopOver10k);

void BM_FrameOf10kBehavioursWithLateUpdate(benchmark::State& state) {
    Frozen f;
    MakeTickers<LateTicker>(kCount);
    f.engine.RunFrame();
    for (auto _ : state) f.engine.RunFrame();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FrameOf10kBehavioursWithLateUpdate);

void BM_VirtualUpdateAndLateUpdateLoopOver10k(benchmark::State& state) {
    Frozen f;
    std::vector<Behaviour*> all = MakeTickers<LateTicker>(kCount);
    for (auto _ : state) {
        for (Behaviour* b : all) b->Update();
        for (Behaviour* b : all) b->LateUpdate();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VirtualUpdateAndLateUpdateLoopOver10k);

Task EveryFrame(int64_t* resumes) {
    for (;;) {
        ++*resumes;
        co_await NextFrame();
    }
}

void BM_Resume10kWaitingTasks(benchmark::State& state) {
    Frozen f;
    int64_t resumes = 0;
    for (int i = 0; i < kCount; ++i) StartTask(EveryFrame(&resumes));
    f.engine.RunFrame();
    for (auto _ : state) f.engine.RunFrame();
    benchmark::DoNotOptimize(resumes);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Resume10kWaitingTasks);

void BM_Call10kStdFunctions(benchmark::State& state) {
    int64_t calls = 0;
    std::vector<std::function<void()>> all(kCount, [&calls] { ++calls; });
    for (auto _ : state) {
        for (auto& fn : all) fn();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Call10kStdFunctions);

// A root with 9 branches of 11 objects each (100 objects), every one with a behaviour.
SceneObject* BuildTree(SceneObject* root) {
    root->AddComponent<Ticker>();
    for (int branch = 0; branch < 9; ++branch) {
        SceneObject* b = SceneObject::Create("branch", root->transform());
        b->AddComponent<Ticker>();
        for (int leaf = 0; leaf < 10; ++leaf)
            SceneObject::Create("leaf", b->transform())->AddComponent<Ticker>();
    }
    return root;
}

void BM_Instantiate100ObjectTemplate(benchmark::State& state) {
    Frozen f;
    SceneObject* tpl = BuildTree(SceneObject::CreateDetached("template"));
    for (auto _ : state) {
        SceneObject* copy = Instantiate(*tpl);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        DestroyImmediate(copy);
        state.ResumeTiming();
    }
    DestroyImmediate(tpl);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Instantiate100ObjectTemplate);

void BM_Build100ObjectsByHand(benchmark::State& state) {
    Frozen f;
    for (auto _ : state) {
        SceneObject* tree = BuildTree(SceneObject::Create("tree"));
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        DestroyImmediate(tree);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Build100ObjectsByHand);

}  // namespace
