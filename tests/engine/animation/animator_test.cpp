/*
 * Builds small controllers from JSON, steps animators by hand and checks what they report after
 * each step: state, fade progress, clip weights, pose, warnings and delivered events. The
 * AnimatorTest cases share one controller whose two clips hold position.x at 0 and at 10, so x
 * shows directly how much of each clip is in the pose. Frames(n, dt) runs n frames of dt seconds,
 * and a call such as CrossFade or SetTrigger is followed by frames before its effect is read. The
 * clip event test builds its own controllers and records events on the animated object.
 */
#include "animation_fixture.h"

#include "engine/animation/property_sink.h"
#include "engine/animation/state_behaviour.h"
#include "engine/core/transform.h"

namespace velde::test {
namespace {

// Two 1 s states that hold position.x at 0 and at 10.
constexpr const char* kTwoStates = R"({
    "parameters": [{"name": "AniType", "type": "int"}, {"name": "Go", "type": "trigger"},
                   {"name": "Rate", "type": "float", "default": 1}],
    "layers": [{"name": "Base", "defaultState": "A", "states": [
        {"name": "A", "clip": {"$asset": "a.anim"}, "speedParameter": "Rate",
         "transitions": [{"to": "B", "duration": 0, "conditions": [{"parameter": "AniType", "mode": "equals", "threshold": 11}]},
                         {"to": "C", "duration": 0, "conditions": [{"parameter": "Go"}]}]},
        {"name": "B", "clip": {"$asset": "b.anim"}},
        {"name": "C", "clip": {"$asset": "b.anim"}, "speed": 2,
         "transitions": [{"to": "A", "duration": 0, "hasExitTime": true, "exitTime": 0.5}]}]}]})";

class AnimatorTest : public AnimationTest {
protected:
    void SetUp() override {
        // The clips are registered before the controller is built, because the controller looks up
        // its $asset paths while it is read. In the other order its states would have no clip.
        Clip("a.anim", MoveX(0, 0));
        Clip("b.anim", MoveX(10, 10));
        controller_ = Controller(kTwoStates);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use
        // controller_ without checking it again.
        ASSERT_TRUE(controller_);
    }
    AnimatorController* controller_ = nullptr;
};

TEST_F(AnimatorTest, CrossFadeWeightsMidFadeAndAfter) {
    Animator* a = Animated(controller_);
    Frames(1, 0.1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("A"));
    a->CrossFade("B", 0.5f);  // half of A's one second
    // The fade lasts 0.5 of A's 1 s length, so 0.5 s. One step of 0.125 s is a quarter of it, and
    // four such steps end it exactly.
    Frames(1, 0.125);
    ASSERT_TRUE(a->IsInTransition(0));
    EXPECT_NEAR(a->GetAnimatorTransitionInfo(0).normalizedTime, 0.25f, 1e-5f);
    Frames(1, 0.125);
    // Mid-fade: A and B count half each, and so does the pose.
    auto current = a->GetCurrentAnimatorClipInfo(0);
    auto next = a->GetNextAnimatorClipInfo(0);
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(current[0].clip->name(), "a.anim");
    EXPECT_NEAR(current[0].weight, 0.5f, 1e-5f);
    EXPECT_EQ(next[0].clip->name(), "b.anim");
    EXPECT_NEAR(next[0].weight, 0.5f, 1e-5f);
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("B"));
    // This time counts in lengths of B's clip, not in fade progress: B has run 2 x 0.125 = 0.25 s
    // of 1 s, while the fade is already at 0.5.
    EXPECT_NEAR(a->GetNextAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5f);
    EXPECT_NEAR(a->transform()->localPosition().x, 5.0f, 1e-4f);
    Frames(2, 0.125);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));
    EXPECT_NEAR(a->GetCurrentAnimatorClipInfo(0)[0].weight, 1.0f, 1e-6f);
    EXPECT_TRUE(a->GetNextAnimatorClipInfo(0).empty());
    EXPECT_NEAR(a->transform()->localPosition().x, 10.0f, 1e-4f);
}

TEST_F(AnimatorTest, NormalisedDurationFollowsTheLeftStateAndItsSpeed) {
    Animator* a = Animated(controller_);
    a->SetFloat("Rate", 2);  // A plays twice as fast: a 0.5 normalised fade takes 0.25 s
    Frames(1, 0.1);
    a->CrossFade("B", 0.5f);
    // At Rate 2 A's 1 s clip takes 0.5 s, and half of that is a 0.25 s fade, so one step of 0.125
    // s is halfway.
    Frames(1, 0.125);
    EXPECT_NEAR(a->GetAnimatorTransitionInfo(0).normalizedTime, 0.5f, 1e-5f);
    Frames(1, 0.125);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));
    // The animator's own speed scales everything; a fixed-time fade counts seconds.
    a->SetSpeed(0.5f);
    a->CrossFadeInFixedTime("A", 1.0f);
    // Four frames of 0.25 s are 1 s of clock time but 0.5 s of animator time at speed 0.5, which
    // is half of the 1 s fade.
    Frames(4, 0.25);
    EXPECT_NEAR(a->GetAnimatorTransitionInfo(0).normalizedTime, 0.5f, 1e-5f);
}

TEST_F(AnimatorTest, ParametersDriveTransitionsAndTriggersAreUsedOnce) {
    Animator* a = Animated(controller_);
    Frames(1, 0.1);
    // 12 is past the threshold of 11 but not equal to it, so "equals" must leave the animator in
    // A.
    a->SetInteger("AniType", 12);
    Frames(1, 0.1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("A"));
    a->SetInteger("AniType", 11);
    Frames(1, 0.1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));

    // A second animator on the same controller keeps its own parameter values: b goes to C on its
    // trigger although a still holds AniType at 11, which would send it to B.
    Animator* b = Animated(controller_, "Other");
    b->SetTrigger("Go");
    Frames(1, 0.1);
    EXPECT_TRUE(b->GetCurrentAnimatorStateInfo(0).IsName("C"));
    EXPECT_FALSE(b->GetBool("Go"));  // used by the transition
    // C (speed 2) leaves at half its length: after 0.25 s.
    Frames(2, 0.1);
    EXPECT_TRUE(b->GetCurrentAnimatorStateInfo(0).IsName("C"));
    Frames(1, 0.1);
    EXPECT_TRUE(b->GetCurrentAnimatorStateInfo(0).IsName("A"));
}

TEST_F(AnimatorTest, MisuseIsReportedAndChangesNothing) {
    Animator* a = Animated(controller_);
    // The capture has to exist before the faulty calls, since their warnings are logged during the
    // calls themselves.
    LogCapture capture;
    a->CrossFade("Nowhere", 0.1f);
    a->SetFloat("AniType", 1);
    a->SetInteger("Missing", 1);
    // Reading a parameter that does not exist gives 0.
    EXPECT_EQ(a->GetInteger("Missing"), 0);
    Frames(1, 0.1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("A"));
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Animator.CrossFade on 'Actor': state 'Nowhere' could not be found"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Animator.SetFloat on 'Actor': parameter 'AniType' is a int"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Animator.SetInteger on 'Actor': parameter 'Missing' does not exist"));
    EXPECT_TRUE(a->HasState(0, "B"));
    // The controller has one layer, so layer 1 is out of range and the answer is false, even
    // though B exists in layer 0.
    EXPECT_FALSE(a->HasState(1, "B"));
    EXPECT_EQ(a->FindLayerWithState("C"), 0);
    // Without a controller nothing plays and nothing breaks.
    Animator* bare = Animated(nullptr, "Bare");
    Frames(1, 0.1);
    EXPECT_EQ(bare->GetCurrentAnimatorStateInfo(0).state, nullptr);
    EXPECT_TRUE(bare->GetCurrentAnimatorClipInfo(0).empty());
}

TEST_F(AnimationTest, ClipEventsComeOncePerCrossingWithTheirArgumentsLoopsIncluded) {
    Clip("step.anim", R"({"length": 1, "loop": true, "events": [
        {"time": 0, "function": "OnBare"},
        {"time": 0.25, "function": "OnText", "string": "left"},
        {"time": 0.5, "function": "OnNumber", "int": 7},
        {"time": 0.75, "function": "OnReal", "float": 2.5},
        {"time": 0.75, "function": "OnWhole", "string": "s", "int": 3, "float": 0.5}]})");
    auto* c = Controller(R"({"layers": [{"states": [{"name": "Walk", "clip": {"$asset": "step.anim"}}]}]})");
    Animator* a = Animated(c);
    // The recorder sits on the animator's own object, which is where clip events are delivered.
    auto* rec = a->sceneObject()->AddComponent<EventRecorder>();
    // Steps of 0.25 s land exactly on the event times; 0.1 s steps do not.
    Frames(10, 0.25);  // 2.5 loops: [0, 2.5)
    EXPECT_EQ(rec->Count("OnBare"), 3u);   // 0, 1, 2
    EXPECT_EQ(rec->Count("OnText"), 3u);   // 0.25, 1.25, 2.25
    EXPECT_EQ(rec->Count("OnNumber"), 2u); // 0.5, 1.5
    EXPECT_EQ(rec->Count("OnReal"), 2u);
    EXPECT_EQ(rec->Count("OnWhole"), 2u);
    for (const auto& r : rec->received) {
        if (r.handler == "OnText") {
            EXPECT_EQ(r.text, "left");
        } else if (r.handler == "OnNumber") {
            EXPECT_EQ(r.number, 7);
        } else if (r.handler == "OnReal") {
            EXPECT_EQ(r.real, 2.5f);
        }
        // OnWhole gets the complete event. Its time is the place within the clip, so it is 0.75 in
        // the second loop as well, not 1.75.
        if (r.handler == "OnWhole") {
            EXPECT_EQ(r.text, "s");
            EXPECT_EQ(r.number, 3);
            EXPECT_EQ(r.real, 0.5f);
            EXPECT_EQ(r.time, 0.75f);
        }
    }
    // The frame an event comes in is the one whose step passed its time: 0.25 is passed by
    // the second frame's step [0.25, 0.5).
    EXPECT_EQ(rec->received[0].handler, "OnBare");
    EXPECT_EQ(rec->received[0].frame, 1);
    EXPECT_EQ(rec->received[1].handler, "OnText");
    EXPECT_EQ(rec->received[1].frame, 2);

    // One step over several loops of a short clip passes its time once per loop.
    Clip("fast.anim", R"({"length": 0.1, "loop": true, "events": [{"time": 0.05, "function": "OnNumber", "int": 1}]})");
    auto* fast = Controller(R"({"layers": [{"states": [{"name": "Spin", "clip": {"$asset": "fast.anim"}}]}]})");
    Animator* b = Animated(fast, "Spinner");
    auto* spun = b->sceneObject()->AddComponent<EventRecorder>();
    // A step of 0.3 s over a 0.1 s loop passes 0.05, 0.15 and 0.25, so the event comes three times
    // within one frame.
    Frames(1, 0.3);
    EXPECT_EQ(spun->Count("OnNumber"), 3u);
    EXPECT_EQ(spun->received.back().frame, spun->received.front().frame);
    // A paused animator passes nothing.
    b->SetSpeed(0);
    Frames(5, 0.1);
    EXPECT_EQ(spun->Count("OnNumber"), 3u);
}

}  // namespace
}  // namespace velde::test
