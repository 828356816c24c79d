// Animator costs beside the plain loop they stand in for: 1,000 animators, each playing a
// looping clip of nine Hermite curves (local position, rotation and scale) on its own
// object, advanced by one engine frame; against a loop that evaluates the same curves at the
// same time and writes the same transforms. The second pair does it mid cross-fade: two
// clips per animator, blended.

#include "engine/animation/animator.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace velde;

constexpr int kAnimators = 1000;
constexpr double kFrame = 1.0 / 60.0;
// The order matters: the plain loops turn index c into vector c / 3 and axis c % 3, so the names
// must stay in threes as position, rotation and scale.
const char* kProperties[] = {"position.x", "position.y", "position.z", "rotation.x", "rotation.y",
                             "rotation.z", "scale.x",    "scale.y",    "scale.z"};

std::unique_ptr<AnimationClip> MakeClip(const char* name, float phase) {
    auto clip = std::make_unique<AnimationClip>(name);
    clip->SetLength(1);
    clip->SetLoop(true);
    for (int c = 0; c < 9; ++c) {
        std::vector<Keyframe> keys;
        for (int k = 0; k <= 4; ++k) {
            // Five keys at 0, 0.25, 0.5, 0.75 and 1 span the one-second clip. 6.28 is about one
            // full turn, so the values at both ends nearly meet when the clip loops.
            const float t = k * 0.25f;
            keys.push_back({t, std::sin(t * 6.28f + phase + c), std::cos(t * 6.28f + c), std::cos(t * 6.28f + c)});
        }
        clip->AddCurve("", kProperties[c], AnimationCurve(keys));
    }
    return clip;
}

// The engine owns the clock; the raw pointer is kept so that Frame can move it. clock must stay
// declared before engine, because members are initialised in that order and engine takes the
// pointer over.
struct Scene {
    ManualClock* clock = new ManualClock;
    Engine engine{std::unique_ptr<Clock>(clock)};
    std::unique_ptr<AnimationClip> walk = MakeClip("walk", 0);
    std::unique_ptr<AnimationClip> run = MakeClip("run", 1);
    std::unique_ptr<AnimatorController> controller = std::make_unique<AnimatorController>("bench");
    std::vector<Animator*> animators;

    Scene() {
        AnimatorLayer layer;
        layer.name = "Base";
        for (auto* clip : {walk.get(), run.get()}) {
            AnimatorState s;
            // The state takes the clip's name, which is how the cross-fade benchmark can ask for
            // "run".
            s.name = clip->name();
            s.clip = clip;
            layer.states.push_back(std::move(s));
        }
        controller->layers.push_back(std::move(layer));
        for (int i = 0; i < kAnimators; ++i) {
            auto* a = SceneObject::Create("a")->AddComponent<Animator>();
            a->SetController(controller.get());
            animators.push_back(a);
        }
        Frame();  // binds every animator
    }
    void Frame() {
        // The clock moves first, so that the frame sees a step of 1/60 s.
        clock->Advance(kFrame);
        engine.RunFrame();
    }
};

void Write(Transform* t, const glm::vec3& p, const glm::vec3& r, const glm::vec3& s) {
    t->SetLocalPosition(p);
    t->SetLocalEulerAngles(r);
    t->SetLocalScale(s);
}

void BM_AnimatorsFrame(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Frame();
    // Counts animators, not frames, so that the rate compares directly with the plain loop's
    // transforms.
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorsFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainCurveLoop(benchmark::State& state) {
    Scene scene;  // the same objects and clips; its animators are switched off
    std::vector<Transform*> transforms;
    for (auto* a : scene.animators) {
        a->SetEnabled(false);
        transforms.push_back(a->transform());
    }
    const auto& curves = scene.walk->curves();
    double time = 0;
    for (auto _ : state) {
        time += kFrame;
        // Wraps the time into the one-second clip: 1.25 becomes 0.25. The sum stays a double, so
        // the small steps are not lost to rounding as it grows.
        const float t = static_cast<float>(time - std::floor(time));
        for (Transform* tr : transforms) {
            glm::vec3 v[3];
            // Curve 5 (rotation.z) lands in v[1][2]. One pass makes 9,000 evaluations, nine for
            // each of the 1,000 transforms.
            for (int c = 0; c < 9; ++c) v[c / 3][c % 3] = curves[static_cast<size_t>(c)].curve.Evaluate(t);
            Write(tr, v[0], v[1], v[2]);
        }
        // Reading a result back keeps the compiler from treating the writes as unused.
        benchmark::DoNotOptimize(transforms.back()->localPosition());
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_PlainCurveLoop)->Unit(benchmark::kMicrosecond);

void BM_AnimatorsFrameMidFade(benchmark::State& state) {
    Scene scene;
    // A fade that never ends: one the length of a million loops.
    for (auto* a : scene.animators) a->CrossFadeInFixedTime("run", 1e6f);
    // One untimed frame lets the requested fade begin before the measurement.
    scene.Frame();
    for (auto _ : state) scene.Frame();
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorsFrameMidFade)->Unit(benchmark::kMicrosecond);

void BM_PlainBlendLoop(benchmark::State& state) {
    Scene scene;
    std::vector<Transform*> transforms;
    for (auto* a : scene.animators) {
        a->SetEnabled(false);
        transforms.push_back(a->transform());
    }
    const auto& from = scene.walk->curves();
    const auto& to = scene.run->curves();
    double time = 0;
    for (auto _ : state) {
        time += kFrame;
        const float t = static_cast<float>(time - std::floor(time));
        // The weight does not alter this loop's work: both clips are evaluated whatever it is, 18
        // curves per transform.
        const float w = 0.5f;
        for (Transform* tr : transforms) {
            glm::vec3 v[3];
            // Index 7 (scale.y) goes to v[2][1], mixed from the same curve index of both clips, so
            // the two must list their curves in the same order.
            for (size_t c = 0; c < 9; ++c)
                v[c / 3][c % 3] = (1 - w) * from[c].curve.Evaluate(t) + w * to[c].curve.Evaluate(t);
            Write(tr, v[0], v[1], v[2]);
        }
        benchmark::DoNotOptimize(transforms.back()->localPosition());
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_PlainBlendLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
