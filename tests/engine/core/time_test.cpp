/*
 * Drives an engine from a clock the test moves by hand and checks what each frame yields: scaled
 * and unscaled time, the number of fixed steps and the order of callbacks. A test builds the
 * engine, adds its scene objects or hooks, then alternates Advance with RunFrame, so results do
 * not depend on the machine's speed. Behaviours and hooks note what they saw in counters or a
 * list, which the test compares afterwards. Time is read through static calls and shows the state
 * of the frame just run.
 */
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

#include <gtest/gtest.h>

namespace velde {
namespace {

struct FixedCounter : Behaviour {
    int fixed = 0;
    int frames = 0;
    double lastFixedTime = 0;
    double lastDelta = 0;
    void FixedUpdate() override {
        ++fixed;
        lastFixedTime = Time::time();
        EXPECT_TRUE(Time::inFixedTimeStep());
        // Inside a fixed step deltaTime is the step length, whatever the length of the frame that
        // triggered it.
        EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.02);
    }
    void Update() override {
        ++frames;
        lastDelta = Time::deltaTime();
    }
};

struct ClockedEngine {
    // Borrowed: the engine's unique_ptr owns the clock. It must stay declared before engine,
    // because members are initialised in declaration order and engine's initialiser reads it.
    ManualClock* clock = new ManualClock;
    Engine engine{std::unique_ptr<Clock>(clock)};
};

// 100 s of manual time drives exactly 5000 fixed steps, whatever the frame length.
TEST(TimeTest, HundredSecondsMakeExactlyFiveThousandFixedSteps) {
    for (double frame : {0.02, 1.0 / 60.0, 1.0 / 30.0, 0.1, 0.007}) {
        ClockedEngine e;
        auto* counter = SceneObject::Create("c")->AddComponent<FixedCounter>();
        // Rounding matters for 0.007: 100 / 0.007 = 14285.7 gives 14286 frames, or 100.002 s,
        // enough for 5000 steps. Truncating to 14285 would stop at 99.995 s, one step short.
        const int frames = static_cast<int>(std::llround(100.0 / frame));
        for (int i = 0; i < frames; ++i) {
            e.clock->Advance(frame);
            e.engine.RunFrame();
        }
        EXPECT_EQ(counter->fixed, 5000) << "frame length " << frame;
        EXPECT_NEAR(Time::fixedTime(), 100.0, 1e-9);
        EXPECT_EQ(Time::frameCount(), frames);
        EXPECT_NEAR(Time::time(), frames * frame, 1e-6);
    }
}

TEST(TimeTest, ALongStallIsCappedAndTimeScaleApplies) {
    ClockedEngine e;
    auto* counter = SceneObject::Create("c")->AddComponent<FixedCounter>();
    e.clock->Advance(10.0);
    e.engine.RunFrame();
    EXPECT_NEAR(counter->lastDelta, Time::maximumDeltaTime(), 1e-9);
    // 0.333 / 0.02 = 16.65, so 16 whole steps run and about 0.013 s is left over.
    EXPECT_EQ(counter->fixed, 16);  // 0.333 s of game time
    EXPECT_NEAR(Time::unscaledDeltaTime(), 10.0, 1e-9);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 10.0, 1e-9);

    Time::SetTimeScale(0.5);
    counter->fixed = 0;
    e.clock->Advance(0.04);
    e.engine.RunFrame();
    EXPECT_NEAR(counter->lastDelta, 0.02, 1e-9);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.04, 1e-9);

    Time::SetTimeScale(0);
    const double frozen = Time::time();
    counter->fixed = 0;
    // The remainder from the earlier frames is less than one step, so with no scaled time added no
    // step falls due.
    e.clock->Advance(1.0);
    e.engine.RunFrame();
    EXPECT_EQ(counter->fixed, 0);
    EXPECT_EQ(Time::time(), frozen);
    Time::SetTimeScale(-3);
    EXPECT_EQ(Time::timeScale(), 0.0);
}

TEST(TimeTest, PumpsAndFixedHooksRunInFrameOrder) {
    ClockedEngine e;
    std::vector<std::string> order;
    struct Probe : Behaviour {
        std::vector<std::string>* order;
        void FixedUpdate() override { order->push_back("FixedUpdate"); }
        void Update() override { order->push_back("Update"); }
    };
    SceneObject::Create("p")->AddComponent<Probe>()->order = &order;
    int removeMe = 0;
    e.engine.AddPump([&] { order.push_back("pump"); });
    // This pump removes itself while the pumps are running. The id is captured by reference, since
    // it is known only after AddPump returns.
    removeMe = e.engine.AddPump([&] {
        order.push_back("once");
        e.engine.RemovePump(removeMe);
    });
    e.engine.AddFixedStepHook([&] { order.push_back("fixed hook"); });
    // 0.04 s holds two fixed steps, each followed by the hook, before the single Update. The 0.001
    // s frame after it holds none, so only the pump and Update run.
    e.clock->Advance(0.04);
    e.engine.RunFrame();
    e.clock->Advance(0.001);
    e.engine.RunFrame();
    EXPECT_EQ(order, (std::vector<std::string>{"pump", "once", "FixedUpdate", "fixed hook", "FixedUpdate",
                                               "fixed hook", "Update", "pump", "Update"}));
}

// Fixed-step hooks run by phase whichever module came first: physics before the agents that
// read its bodies, tweens after both; a hook added while the step runs takes its place from
// the next step on.
TEST(TimeTest, FixedStepHooksRunByPhase) {
    using Phase = Engine::FixedStepPhase;
    ClockedEngine e;
    std::vector<std::string> order;
    // No phase is given: this hook is registered first yet runs last, after Tweens.
    e.engine.AddFixedStepHook([&] { order.push_back("other"); });
    e.engine.AddFixedStepHook([&] { order.push_back("tweens"); }, Phase::Tweens);
    bool added = false;
    e.engine.AddFixedStepHook([&] {
        order.push_back("navigation");
        // Without this guard every step would register another "physics 2".
        if (added) return;
        added = true;
        e.engine.AddFixedStepHook([&] { order.push_back("physics 2"); }, Phase::Physics);
    }, Phase::Navigation);
    e.engine.AddFixedStepHook([&] { order.push_back("physics"); }, Phase::Physics);
    e.clock->Advance(0.02);
    e.engine.RunFrame();
    e.clock->Advance(0.02);
    e.engine.RunFrame();
    EXPECT_EQ(order, (std::vector<std::string>{"physics", "navigation", "tweens", "other", "physics 2",  //
                                               "physics", "physics 2", "navigation", "tweens", "other"}));
}

}  // namespace
}  // namespace velde
