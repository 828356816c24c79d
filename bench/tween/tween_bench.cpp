// 10,000 running tweens per frame against a plain loop of the same eased interpolations and
// setter calls; a 60-step sequence against the same steps as separate tweens.
#include "engine/tween/sequence.h"
#include "engine/tween/tweeners.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

using namespace velde::tween;

constexpr int kTweens = 10000;
// Simulated time is a fixed 1/60 s per Update, independent of how long the iteration really took,
// so runs on fast and slow machines do the same work.
constexpr float kFrame = 1.0f / 60;

// Each tween keeps a raw pointer into values, so the vector gets its full size first and must not
// grow afterwards.
void BM_TenThousandTweensPerFrame(benchmark::State& bench) {
    std::vector<float> values(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        float* v = &values[i];
        To<float>([v] { return *v; }, [v](const float& x) { *v = x; }, 1.0f + i, 2.0f)
            ->SetEase(Ease::OutQuad)
            .SetLoops(-1, LoopType::Yoyo);
    }
    for (auto _ : bench) TweenManager::Instance().Update(UpdateType::Normal, kFrame, kFrame);
    benchmark::DoNotOptimize(values.data());
    // The manager is a shared instance that outlives this function, while its tweens point into
    // values. They are killed before the vector goes, and so that the next benchmark does not
    // measure them too.
    TweenManager::Instance().KillAll();
    TweenManager::Instance().Update(UpdateType::Normal, 0, 0);
}

void BM_PlainEasedLoop(benchmark::State& bench) {
    std::vector<float> values(kTweens), starts(kTweens), ends(kTweens), times(kTweens);
    // Calls go through std::function so that the loop also pays for an indirect setter call per
    // value.
    std::vector<std::function<void(const float&)>> setters;
    setters.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        ends[i] = 1.0f + i;
        float* v = &values[i];
        setters.emplace_back([v](const float& x) { *v = x; });
    }
    for (auto _ : bench) {
        for (int i = 0; i < kTweens; ++i) {
            times[i] += kFrame;
            // Subtracting the duration instead of resetting to 0 keeps the overshoot: 2.01 becomes
            // 0.01.
            if (times[i] > 2.0f) times[i] -= 2.0f;
            // For i = 9 the end is 10; halfway through, at 1 s, OutQuad gives 0.75 and the setter
            // receives 7.5.
            const float e = Evaluate(Ease::OutQuad, times[i] / 2.0f);
            setters[i](starts[i] + (ends[i] - starts[i]) * e);
        }
    }
    benchmark::DoNotOptimize(values.data());
}

constexpr int kSteps = 60;

// The steps last 0.1 s each, so one round of 60 takes 6 s, or about 360 updates.
void BM_SixtyStepSequence(benchmark::State& bench) {
    float value = 0;
    auto sequence = MakeSequence();
    for (int i = 0; i < kSteps; ++i)
        sequence->Append(To<float>([&] { return value; }, [&](const float& x) { value = x; }, float(i), 0.1f));
    sequence->SetLoops(-1);
    for (auto _ : bench) TweenManager::Instance().Update(UpdateType::Normal, kFrame, kFrame);
    benchmark::DoNotOptimize(value);
    TweenManager::Instance().KillAll();
    TweenManager::Instance().Update(UpdateType::Normal, 0, 0);
}

// The growing delay staggers the starts as in the sequence: tween 10 waits 1 s. All of them write
// the same local, so they must be killed before it goes out of scope.
void BM_SixtySeparateTweens(benchmark::State& bench) {
    float value = 0;
    for (int i = 0; i < kSteps; ++i)
        To<float>([&] { return value; }, [&](const float& x) { value = x; }, float(i), 0.1f)
            ->SetDelay(0.1f * i)
            .SetLoops(-1);
    for (auto _ : bench) TweenManager::Instance().Update(UpdateType::Normal, kFrame, kFrame);
    benchmark::DoNotOptimize(value);
    TweenManager::Instance().KillAll();
    TweenManager::Instance().Update(UpdateType::Normal, 0, 0);
}

BENCHMARK(BM_TenThousandTweensPerFrame);
BENCHMARK(BM_PlainEasedLoop);
BENCHMARK(BM_SixtyStepSequence);
BENCHMARK(BM_SixtySeparateTweens);

}  // namespace
