// Tweens on the manual clock: loops and loop types, callbacks in order, kill / complete /
// restart from inside callbacks, update phases and unscaled time, and the special tweeners.
#include "engine/tween/sequence.h"
#include "engine/tween/tweeners.h"

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velde::tween {
namespace {

// Drives tweens through a whole engine on a hand-moved clock, or by jumping them to a time with
// Goto, and checks the values, callbacks and counts that result. The fixture keeps a raw pointer
// to the clock that it hands to the engine; each frame moves that clock first and then runs the
// engine, so frame lengths are exact. Tweens read and write through small getter and setter
// functions over the fixture's float or a test's locals. Callbacks append to a shared log, whose
// order is then compared.
class TweenTest : public testing::Test {
protected:
    TweenTest() : engine_(MakeClock()) {
        // A first frame, so the next ones last exactly what the clock says.
        clock_->Advance(1.0);
        engine_.RunFrame();
    }
    // The body runs before any member is destroyed. value_ and log_ are declared after engine_ and
    // so go before it; shutting down here ends the engine's work while both still exist.
    ~TweenTest() override { engine_.Shutdown(); }

    // Runs while engine_ is being initialised, so clock_ must stay declared above engine_. Members
    // are set up in declaration order, and a later clock_ would have its nullptr initialiser wipe
    // out the pointer stored here.
    std::unique_ptr<Clock> MakeClock() {
        auto clock = std::make_unique<ManualClock>();
        clock_ = clock.get();
        return clock;
    }
    // Frames of exactly `step` seconds each.
    void Frames(int count, double step = 0.05) {
        for (int i = 0; i < count; ++i) {
            clock_->Advance(step);
            engine_.RunFrame();
        }
    }
    // Every tween made here shares value_, so when two run at once the last to write in a frame
    // decides what a test sees.
    std::shared_ptr<ValueTweener<float>> FloatTo(float end, float duration) {
        return To<float>([this] { return value_; }, [this](const float& v) { value_ = v; }, end, duration);
    }

    ManualClock* clock_ = nullptr;
    Engine engine_;
    float value_ = 0;
    std::vector<std::string> log_;
};

TEST_F(TweenTest, LoopTypesRestartTurnRoundOrCarryOn) {
    struct Case {
        LoopType type;
        int loops;
        float at, expected;
    };
    // Each tween goes from 0 to 10 in one second. At 1.25 s the second run is a quarter done:
    // Restart gives 2.5, Yoyo is on its way back at 7.5, and Incremental adds 2.5 to the first
    // run's 10. Yoyo ends at 10 after three runs but at 0 after two. With -1 loops, 5.5 s falls
    // halfway through the sixth run.
    const std::vector<Case> cases = {
        {LoopType::Restart, 3, 1.25f, 2.5f},     {LoopType::Yoyo, 3, 1.25f, 7.5f},
        {LoopType::Incremental, 3, 1.25f, 12.5f}, {LoopType::Restart, 3, 3, 10},
        {LoopType::Yoyo, 3, 3, 10},               {LoopType::Yoyo, 2, 2, 0},
        {LoopType::Incremental, 3, 3, 30},        {LoopType::Yoyo, -1, 5.5f, 5},
    };
    for (const Case& c : cases) {
        value_ = 0;
        auto tween = FloatTo(10, 1);
        tween->SetEase(Ease::Linear).SetLoops(c.loops, c.type);
        tween->Goto(c.at);
        EXPECT_NEAR(value_, c.expected, 1e-4f) << static_cast<int>(c.type) << " x" << c.loops << " at " << c.at;
        // Tweens stopped partway, such as the one with -1 loops, are still active here and must
        // not carry over into the next case.
        tween->Kill();
    }
}

TEST_F(TweenTest, CallbacksComeInOrderOncePerEventOnTheEngineClock) {
    auto tween = FloatTo(1, 0.2f);
    // The callbacks capture the shared pointer by reference. A copy stored inside the tween would
    // make it keep itself alive.
    tween->SetLoops(2)
        .SetDelay(0.1f)
        .OnStart([&] { log_.push_back("start"); })
        .OnStepComplete([&] { log_.push_back("step " + std::to_string(tween->CompletedLoops())); })
        .OnComplete([&] { log_.push_back("complete"); })
        .OnKill([&] { log_.push_back("kill"); });
    int updates = 0;
    tween->OnUpdate([&] { ++updates; });
    Frames(2);  // the delay: nothing yet
    EXPECT_TRUE(log_.empty());
    // The two runs need 8 of these 20 frames; the other 12 would expose a callback or update that
    // came after the end.
    Frames(20);
    EXPECT_EQ(log_, (std::vector<std::string>{"start", "step 1", "step 2", "complete", "kill"}));
    EXPECT_FLOAT_EQ(value_, 1);
    EXPECT_EQ(updates, 8);  // 0.4 s of runs at 0.05 s a frame
    EXPECT_EQ(TweenManager::Instance().ActiveCount(), 0u);
}

TEST_F(TweenTest, KillCompleteAndRestartFromInsideCallbacks) {
    // Killed at the end of its first run: no completion.
    auto killed = FloatTo(10, 0.1f);
    // Left alone, this tween would write to value_ for 0.3 s, longer than the two 0.1 s runs of
    // the restarted one. The final value of 1 therefore also shows that the kill held.
    killed->SetLoops(3).OnStepComplete([&] { killed->Kill(); }).OnComplete([&] { log_.push_back("never"); });
    // Completed from its first update: at its end value, completion once.
    auto completed = To<float>([] { return 0.0f; }, [&](const float& v) { log_.push_back("c " + std::to_string(int(v))); },
                               5.0f, 1);
    completed->OnUpdate([&] { completed->Complete(); }).OnComplete([&] { log_.push_back("completed"); });
    // Restarted once from its completion: it runs twice.
    int runs = 0;
    auto restarted = FloatTo(1, 0.1f);
    // Completion normally leads to a kill, so auto-kill is off to keep the tween for its second
    // run. The counter stops it from restarting for ever.
    restarted->SetAutoKill(false).OnComplete([&] {
        if (++runs == 1) restarted->Restart();
    });
    Frames(10);
    EXPECT_FALSE(killed->IsActive());
    EXPECT_FLOAT_EQ(value_, 1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "completed"), 1);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "never"), 0);
    EXPECT_EQ(log_.back(), "completed");
    EXPECT_EQ(log_[log_.size() - 2], "c 5");
}

// Reads the tweened value in Update and LateUpdate.
class Reader : public Behaviour {
public:
    // Must be set before the first frame, since both methods dereference it unchecked.
    float* value = nullptr;
    std::vector<float> inUpdate, inLate;
    void Update() override { inUpdate.push_back(*value); }
    void LateUpdate() override { inLate.push_back(*value); }
};

TEST_F(TweenTest, PhasesNormalAfterUpdateLateAfterLateUpdateFixedPerStepAndUnscaledTime) {
    float normal = 0, late = 0, fixed = 0, unscaled = 0;
    // The pointer that To returns is dropped, yet the tweens keep running, so they do not depend
    // on the caller holding them. They refer to v directly, which must outlive the frames that
    // follow.
    auto make = [](float& v, UpdateType type, bool ignoreScale) {
        To<float>([&v] { return v; }, [&v](const float& x) { v = x; }, 1.0f, 1)
            ->SetEase(Ease::Linear)
            .SetUpdate(type, ignoreScale);
    };
    make(normal, UpdateType::Normal, false);
    make(late, UpdateType::Late, false);
    make(fixed, UpdateType::Fixed, false);
    make(unscaled, UpdateType::Normal, true);
    auto* reader = SceneObject::Create("Reader")->AddComponent<Reader>();
    reader->value = &normal;
    Frames(1, 0.1);
    Frames(1, 0.1);
    EXPECT_FLOAT_EQ(reader->inUpdate.back(), 0.1f);  // last frame's change, before this one's
    EXPECT_FLOAT_EQ(reader->inLate.back(), 0.2f);
    EXPECT_FLOAT_EQ(normal, 0.2f);
    EXPECT_FLOAT_EQ(late, 0.2f);
    EXPECT_NEAR(fixed, 0.2f, 1e-5f);  // ten fixed steps of 0.02
    // At scale 0 only the tween that ignores the scale advances: 0.2 from before plus two frames
    // of 0.1 gives 0.4.
    Time::SetTimeScale(0);
    Frames(2, 0.1);
    EXPECT_FLOAT_EQ(normal, 0.2f);
    EXPECT_NEAR(unscaled, 0.4f, 1e-5f);
    Time::SetTimeScale(1);
    // Manual tweens move only when asked.
    float manual = 0;
    make(manual, UpdateType::Manual, false);
    Frames(2);
    EXPECT_FLOAT_EQ(manual, 0);
    TweenManager::Instance().ManualUpdate(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(manual, 0.5f);
}

TEST_F(TweenTest, SequencesPlaceTweensIntervalsAndCallbacksOnOneTimeline) {
    float a = 0, b = 0, c = 0;
    auto tweenOf = [](float& v, float end, float duration) {
        return To<float>([&v] { return v; }, [&v](const float& x) { v = x; }, end, duration);
    };
    auto sequence = MakeSequence();
    auto ta = tweenOf(a, 10, 1);
    ta->SetEase(Ease::Linear);
    auto tb = tweenOf(b, 10, 1);
    tb->SetEase(Ease::Linear).OnComplete([&] { log_.push_back("b done"); });
    auto tc = tweenOf(c, 4, 0.5f);
    tc->SetEase(Ease::Linear);
    // One run is laid out as a from 0 to 1 s, a gap to 1.5 s, the callback there, then b until 2.5
    // s. Inserting c at 0.25 s puts it over a, from 0.25 to 0.75 s, without lengthening the run.
    sequence->Append(ta)
        .AppendInterval(0.5f)
        .AppendCallback([&] { log_.push_back("cb at " + std::to_string(a)); })
        .Append(tb)
        .Insert(0.25f, tc);
    sequence->SetLoops(2).OnStepComplete([&] { log_.push_back("run"); });
    EXPECT_FLOAT_EQ(sequence->Duration(), 2.5f);
    sequence->Goto(0.5f);
    EXPECT_FLOAT_EQ(a, 5);
    EXPECT_FLOAT_EQ(c, 2);
    EXPECT_FLOAT_EQ(b, 0);
    // This jump passes the callback at 1.5 s. The log shows a at 10 by then, so entries are played
    // in timeline order rather than all set to their state at 2 s.
    sequence->Goto(2.0f);
    EXPECT_FLOAT_EQ(a, 10);
    EXPECT_FLOAT_EQ(b, 5);
    sequence->Goto(3.0f);  // into the second run: restarted from the start
    EXPECT_FLOAT_EQ(a, 5);
    EXPECT_FLOAT_EQ(b, 0);
    // Children belong to the sequence: the manager does not count them.
    EXPECT_EQ(TweenManager::Instance().ActiveCount(), 1u);
    // The end of the second run, so the callback, b's completion and the step are each logged
    // again.
    sequence->Goto(5.0f);
    EXPECT_EQ(log_, (std::vector<std::string>{"cb at 10.000000", "b done", "run", "cb at 10.000000", "b done", "run"}));
    EXPECT_FALSE(sequence->IsActive());  // complete, so killed
}

TEST_F(TweenTest, RotationModesShakeAndText) {
    auto* t = SceneObject::Create("Spinner")->transform();
    auto get = [t] { return t->localRotation(); };
    auto set = [t](const glm::quat& q) { t->SetLocalRotation(q); };
    auto beyond = ToRotation(get, set, {0, 0, 360}, 1, RotateMode::FastBeyond360);
    beyond->SetEase(Ease::Linear).Goto(0.5f);
    EXPECT_NEAR(t->localEulerAngles().z, 180, 1e-3f);
    beyond->Kill();
    t->SetLocalRotation(glm::quat(1, 0, 0, 0));
    auto fast = ToRotation(get, set, {0, 0, 360}, 1, RotateMode::Fast);  // the shortest way: no turn
    fast->SetEase(Ease::Linear).Goto(0.5f);
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(glm::abs(glm::dot(t->localRotation(), glm::quat(1, 0, 0, 0))), 1, 1e-5f);
    fast->Kill();
    t->SetLocalEulerAngles({90, 0, 0});
    auto local = ToRotation(get, set, {0, 0, 90}, 1, RotateMode::LocalAxisAdd);
    local->Complete();
    // Multiplying on the right turns about the object's own z axis, already tilted by the 90
    // degrees about x. The other order would turn about the parent's z.
    const glm::quat expected = FromEulerDegrees({90, 0, 0}) * FromEulerDegrees({0, 0, 90});
    EXPECT_NEAR(glm::abs(glm::dot(t->localRotation(), expected)), 1, 1e-5f);

    // A shake stays within its strength, moves, and ends where it began; the same seed gives
    // the same path.
    auto path = [&] {
        // Seeding has to come before the shake is made, so that both calls of path draw the same
        // random numbers.
        Random::InitState(7);
        glm::vec3 p(1, 2, 3);
        std::vector<glm::vec3> seen;
        auto shake = Shake([&] { return p; }, [&](const glm::vec3& v) { p = v; }, 1, {0.5f, 0.5f, 0.5f}, 10, 90);
        for (int i = 1; i <= 20; ++i) {
            shake->Goto(i * 0.05f);
            seen.push_back(p);
        }
        return seen;
    };
    std::vector<glm::vec3> first = path();
    float farthest = 0;
    for (const glm::vec3& p : first) farthest = std::max(farthest, glm::length(p - glm::vec3(1, 2, 3)));
    EXPECT_GT(farthest, 0.1f);
    // With up to 0.5 on each axis, the farthest point is a corner of the box, 0.5 times the square
    // root of 3, about 0.87 away.
    EXPECT_LE(farthest, 0.5f * std::sqrt(3.0f) + 1e-4f);
    EXPECT_EQ(first.back(), glm::vec3(1, 2, 3));
    EXPECT_EQ(path(), first);

    // Text typed out over the old one, characters not bytes, tags whole.
    std::string text = "abcdef";
    auto typed = ToText([&] { return text; }, [&](const std::string& s) { text = s; }, "Hé<b>llo</b>", 1, true);
    // The new text has five characters outside its tags, so 0.4 types two of them and leaves the
    // old text from its third character on. At 0.6 the third comes in, bringing the opening tag
    // with it.
    typed->Goto(0.4f);
    EXPECT_EQ(text, "Hécdef");
    typed->Goto(0.6f);
    EXPECT_EQ(text, "Hé<b>ldef");
    typed->Goto(1);
    EXPECT_EQ(text, "Hé<b>llo</b>");
}

}  // namespace
}  // namespace velde::tween
