/*
 * Tests frame tasks, which are coroutines that the engine resumes once their wait is over. The
 * tests move a manual clock, run frames one at a time and compare what the tasks wrote with the
 * frame in which it should happen. They also check who may end a task, namely its handle, its
 * owner or an error, and that the coroutine's frame is then destroyed along with its locals. Tasks
 * are written as lambdas that capture by reference, so these lambdas are kept in named locals for
 * as long as their tasks may resume.
 */
#include "engine/core/async_operation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velde {
namespace {

using ::testing::ElementsAre;

// Adds nothing to Behaviour and serves just as an owner for tasks.
struct Host : Behaviour {};

// Sets a flag when destroyed, to see a task frame go away.
struct Sentinel {
    bool* destroyed;
    // Runs when the coroutine's frame is destroyed, even if the body is suspended inside an
    // endless loop.
    ~Sentinel() { *destroyed = true; }
};

// Provides an engine and one active host for tasks. The engine owns the clock, and the raw pointer
// is there for moving time on.
class TaskTest : public ::testing::Test {
protected:
    TaskTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {
        host_ = SceneObject::Create("host")->AddComponent<Host>();
    }
    void Frame(double seconds = 0.02) {
        clock_->Advance(seconds);
        engine_.RunFrame();
    }

    ManualClock* clock_;
    Engine engine_;
    Host* host_;
    std::vector<std::string> log_;
};

struct Flag : CustomWait {
    bool waiting = true;
    // Asked again on later frames, so changing the flag from the test is enough to let the task go
    // on.
    bool keepWaiting() const override { return waiting; }
};

TEST_F(TaskTest, EachAwaitableResumesWhenItsConditionHolds) {
    bool gate = false;
    auto flag = std::make_shared<Flag>();
    auto op = std::make_shared<AsyncOperation>();
    // The coroutine reaches its captures through this lambda object, so it has to stay alive until
    // the task has ended.
    auto body = [&]() -> Task {
        log_.push_back("start");
        co_await NextFrame();
        log_.push_back("next frame " + std::to_string(Time::frameCount()));
        co_await WaitSeconds(0.1);
        log_.push_back("game seconds " + std::to_string(Time::frameCount()));
        co_await WaitUntil([&] { return gate; });
        log_.push_back("until");
        co_await WaitWhile([&] { return gate; });
        log_.push_back("while");
        co_await flag;
        log_.push_back("custom wait");
        co_await op;
        log_.push_back("async operation");
        co_await WaitUntil([] { return true; });  // already true: no suspension
        log_.push_back("no wait " + std::to_string(Time::frameCount()));
    };
    host_->StartTask(body());
    // Nothing has run a frame yet, so the line can only come from the StartTask call.
    EXPECT_THAT(log_, ElementsAre("start")) << "a task runs at once up to its first wait";
    Frame();
    Frame();  // time 0.04
    Frame();
    Frame();
    Frame();  // 0.10: not yet due (waited from 0.02)
    EXPECT_THAT(log_, ElementsAre("start", "next frame 1"));
    Frame();  // 0.12
    // The wait began in frame 1 at 0.02 seconds, so it is due at 0.12, which is frame 6. Measured
    // from the start of the test, it would have ended one frame earlier.
    EXPECT_EQ(log_.back(), "game seconds 6");
    Frame();
    gate = true;
    Frame();
    EXPECT_EQ(log_.back(), "until");
    Frame();
    // The gate is still open, and WaitWhile holds the task for as long as its condition is true.
    EXPECT_EQ(log_.back(), "until");
    gate = false;
    Frame();
    EXPECT_EQ(log_.back(), "while");
    flag->waiting = false;
    Frame();
    EXPECT_EQ(log_.back(), "custom wait");
    Frame();
    op->Complete();
    Frame();
    // This is the thirteenth frame. The last wait's condition already holds, so the task goes
    // straight on and both final lines are written in the frame that sees the operation complete.
    EXPECT_EQ(log_.back(), "no wait 13");
}

TEST_F(TaskTest, RealSecondsIgnoreTimeScaleFixedStepAndEndOfFrame) {
    Time::SetTimeScale(0);
    std::vector<std::string> order;
    auto real = [&]() -> Task {
        co_await WaitRealSeconds(0.5);
        order.push_back("real");
    };
    auto game = [&]() -> Task {
        co_await WaitSeconds(0.01);
        order.push_back("game");
    };
    host_->StartTask(real());
    host_->StartTask(game());
    // 0.4 real seconds are short of the 0.5 waited for; the next frame brings them to 0.6.
    Frame(0.4);
    EXPECT_TRUE(order.empty());
    Frame(0.2);
    EXPECT_THAT(order, ElementsAre("real")) << "game time stands still at time scale 0";
    // The game task is still waiting, because no game time has passed. From here on it can finish,
    // which is why "game" turns up in the next list.
    Time::SetTimeScale(1);
    order.clear();

    auto phases = [&]() -> Task {
        co_await WaitFixedStep();
        order.push_back(Time::inFixedTimeStep() ? "fixed" : "not fixed");
        co_await WaitEndOfFrame();
        order.push_back("end of frame");
    };
    host_->StartTask(phases());
    Frame(0.02);
    // With game time running again, the 0.02 seconds of this frame cover both a fixed step and the
    // 0.01 seconds left over from the earlier task.
    EXPECT_THAT(order, ElementsAre("fixed", "game", "end of frame")) << "fixed steps come before frame tasks";
}

TEST_F(TaskTest, StopsWithItsBehaviourOrHandleAndDestroysTheFrame) {
    bool stoppedByHandle = false, stoppedWithOwner = false, stoppedByDeactivation = false;
    int ticks = 0;
    // The flag is passed as a parameter, so tasks made from the same lambda can each report their
    // own destruction.
    auto forever = [&](bool* destroyed) -> Task {
        Sentinel s{destroyed};
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    };
    TaskHandle h = host_->StartTask(forever(&stoppedByHandle));
    EXPECT_TRUE(h.running());
    Frame();
    host_->StopTask(h);
    // The frame is destroyed inside StopTask, with no need to run the engine first.
    EXPECT_TRUE(stoppedByHandle);
    EXPECT_FALSE(h.running());

    SceneObject* other = SceneObject::Create("other");
    other->AddComponent<Host>()->StartTask(forever(&stoppedWithOwner));
    Frame();
    Destroy(other);
    // Destroy only marks the object, so the task is still there until the next frame has run.
    EXPECT_FALSE(stoppedWithOwner);
    Frame();
    EXPECT_TRUE(stoppedWithOwner);

    Host* third = SceneObject::Create("third")->AddComponent<Host>();
    third->StartTask(forever(&stoppedByDeactivation));
    third->SetEnabled(false);
    // Reset after StartTask, which already ran the body once. The other tasks are stopped by now,
    // so only this one is counted.
    ticks = 0;
    Frame();
    EXPECT_EQ(ticks, 1) << "a disabled behaviour's tasks keep running";
    third->sceneObject()->SetActive(false);
    // Deactivating the object stops the task at once, unlike disabling the behaviour, which left
    // it running.
    EXPECT_TRUE(stoppedByDeactivation);
    Frame();
    EXPECT_EQ(ticks, 1);

    LogCapture log;
    // No task can be started on an inactive object: the returned handle tests as false and an
    // error is logged.
    EXPECT_FALSE(third->StartTask(forever(&stoppedByDeactivation)));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Task couldn't be started because 'third' is inactive or destroyed"));
}

TEST_F(TaskTest, ATaskThatDestroysItsOwnBehaviourEndsCleanly) {
    bool destroyed = false;
    // The host comes in as a parameter and is not read from the fixture, so the pointer is stored
    // in the coroutine's own frame.
    auto suicide = [&](Host* self) -> Task {
        Sentinel s{&destroyed};
        co_await NextFrame();
        // Ends the owner while its task is executing. The frame cannot be freed at this point,
        // since the code is still running in it and uses its locals.
        DestroyImmediate(self->sceneObject());
        log_.push_back("after destroy");  // still running: the frame goes at its next wait
        co_await NextFrame();
        log_.push_back("never");
    };
    host_->StartTask(suicide(host_));
    Frame();
    // A second frame would show "never" if the task were still waiting to be resumed.
    Frame();
    EXPECT_THAT(log_, ElementsAre("after destroy"));
    EXPECT_TRUE(destroyed);
}

TEST_F(TaskTest, NestedTasksRunToCompletionAndPassErrorsUp) {
    // Waits n frames before it writes its line. With 0 it does not suspend at all and throws, so
    // an error is raised without a wait before it.
    auto leaf = [&](int n) -> Task {
        for (int i = 0; i < n; ++i) co_await NextFrame();
        log_.push_back("leaf " + std::to_string(n) + " at " + std::to_string(Time::frameCount()));
        if (n == 0) throw std::runtime_error("leaf failed");
    };
    auto middle = [&]() -> Task {
        // A task can be awaited as a temporary, as here, or from a named variable, as in the next
        // two lines.
        co_await leaf(2);
        Task t = leaf(1);
        co_await t;
        log_.push_back("middle done");
    };
    auto top = [&]() -> Task {
        co_await middle();
        try {
            co_await leaf(0);
        } catch (const std::exception& e) {
            log_.push_back(std::string("caught ") + e.what());
        }
        co_await leaf(0);  // uncaught: logged, ends the task
        log_.push_back("never");
    };
    LogCapture log;
    TaskHandle h = host_->StartTask(top());
    for (int i = 0; i < 4; ++i) Frame();
    // The two inner waits end in frames 2 and 3. A finished inner task hands control straight back
    // to the one that awaits it, so "middle done" and both calls of leaf(0) still fall in frame 3.
    EXPECT_THAT(log_, ElementsAre("leaf 2 at 2", "leaf 1 at 3", "middle done", "leaf 0 at 3", "caught leaf failed",
                                  "leaf 0 at 3"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "A frame task failed: leaf failed"));
    // The uncaught error ended the task but did not get out of the engine, so the fourth frame ran
    // normally.
    EXPECT_FALSE(h.running());

    // Stopping the outer task destroys the inner frames too.
    bool innerGone = false;
    auto inner = [&]() -> Task {
        Sentinel s{&innerGone};
        // Far longer than the test lasts, so the sentinel can only fire because the frame is
        // destroyed while waiting.
        co_await WaitSeconds(100);
    };
    auto outer = [&]() -> Task { co_await inner(); };
    TaskHandle o = host_->StartTask(outer());
    Frame();
    host_->StopAllTasks();
    // The stopped task is the outer one. Its frame holds the inner task it awaits, so both go
    // together.
    EXPECT_TRUE(innerGone);
    EXPECT_FALSE(o.running());
}

TEST_F(TaskTest, EngineOwnedTasksAndManyWaitersEachResumeOncePerFrame) {
    int resumes = 0;
    auto counter = [&]() -> Task {
        for (;;) {
            ++resumes;
            co_await NextFrame();
        }
    };
    // The free function needs no behaviour; these tasks belong to the engine itself.
    for (int i = 0; i < 1000; ++i) StartTask(counter());
    EXPECT_EQ(resumes, 1000);
    Frame();
    Frame();
    // 1000 from starting and 1000 from each of two frames. A task that waits again while being
    // resumed must not get a second turn in the same frame, or the sum would be higher.
    EXPECT_EQ(resumes, 3000);
}

}  // namespace
}  // namespace velde
