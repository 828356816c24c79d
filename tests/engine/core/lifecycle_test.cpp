/*
 * Drives an engine by hand with a manual clock and checks which behaviour hooks run, in what order
 * and how often. Recorder components write their hook calls to one shared journal, and a test
 * compares and empties it with Take after a stage. The order being pinned is Start, FixedUpdate,
 * Update, LateUpdate, then deferred destruction, with one pass finishing before the next begins.
 * Further tests cover creation and destruction inside hooks, application events, hooks that throw,
 * and calling only the hooks a type overrides.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "tests/engine/core/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velde {
namespace {

using test::Journal;
using test::Recorder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LifecycleTest : public ::testing::Test {
protected:
    // The engine owns the clock; clock_ is a plain pointer for moving time and is valid only while
    // engine_ lives. It is declared before engine_, so it is set by the time the engine's argument
    // is built from it.
    LifecycleTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {}

    // One frame of exactly one fixed step.
    void Step() {
        clock_->Advance(0.02);
        engine_.RunFrame();
    }
    Recorder* Add(SceneObject* o, const std::string& id) { return o->AddComponent<Recorder>(journal_, id); }

    // Declared first so it outlives the engine, whose shutdown still writes to it.
    Journal journal_;
    ManualClock* clock_;
    Engine engine_;
};

// The documented call order, from creation to destruction.
TEST_F(LifecycleTest, CallOrderFromCreationToDestruction) {
    SceneObject* o = SceneObject::Create("o");
    Add(o, "a");
    Add(o, "b");
    // Awake and OnEnable run inside AddComponent, so `a` has had both before `b` exists; Start
    // waits for the next frame.
    EXPECT_THAT(journal_.Take(), ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"));

    Step();
    EXPECT_THAT(journal_.Take(), ElementsAre("a.Start", "b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update",
                                             "b.Update", "a.LateUpdate", "b.LateUpdate"));
    clock_->Advance(0.01);  // half a fixed step: no FixedUpdate this frame
    engine_.RunFrame();
    EXPECT_THAT(journal_.Take(), ElementsAre("a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"));

    Destroy(o);
    EXPECT_THAT(journal_.Take(), IsEmpty());  // deferred to the end of the frame
    EXPECT_TRUE(o->alive());
    Ref<SceneObject> ref(o);
    // Together with the 0.01 left over from the previous frame this makes one full step of 0.02,
    // so FixedUpdate runs again.
    clock_->Advance(0.01);
    engine_.RunFrame();
    EXPECT_THAT(journal_.Take(), ElementsAre("a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
                                             "a.LateUpdate", "b.LateUpdate", "a.OnDisable", "b.OnDisable",
                                             "a.OnDestroy", "b.OnDestroy"));
    EXPECT_FALSE(ref);
    Step();
    EXPECT_THAT(journal_.Take(), IsEmpty());
}

TEST_F(LifecycleTest, ActivationEnablingAndInactiveObjects) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->SetActive(false);
    SceneObject* child = SceneObject::Create("child", parent->transform());
    Recorder* r = Add(child, "c");
    EXPECT_THAT(journal_.Take(), IsEmpty()) << "no Awake on an inactive object";
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());

    parent->SetActive(true);
    EXPECT_THAT(journal_.Take(), ElementsAre("c.Awake", "c.OnEnable"));
    // Disabled before its first frame, so Start stays pending; it runs in the first frame after
    // enabling.
    r->SetEnabled(false);
    Step();
    EXPECT_THAT(journal_.Take(), ElementsAre("c.OnDisable")) << "a disabled behaviour neither starts nor updates";
    r->SetEnabled(true);
    Step();
    EXPECT_THAT(journal_.Take(), ElementsAre("c.OnEnable", "c.Start", "c.FixedUpdate", "c.Update", "c.LateUpdate"));
    parent->SetActive(false);
    parent->SetActive(true);
    Step();
    EXPECT_THAT(journal_.Take(),
                ElementsAre("c.OnDisable", "c.OnEnable", "c.FixedUpdate", "c.Update", "c.LateUpdate"))
        << "Awake and Start run once";

    // Destroying an object never awoken calls no hook at all.
    SceneObject* sleeping = SceneObject::Create("sleeping");
    sleeping->SetActive(false);
    Add(sleeping, "s");
    DestroyImmediate(sleeping);
    EXPECT_THAT(journal_.Take(), IsEmpty());
}

TEST_F(LifecycleTest, ObjectsCreatedDuringUpdateStartOnTheNextFrame) {
    Recorder* spawner = Add(SceneObject::Create("spawner"), "spawner");
    Step();
    journal_.Take();
    spawner->onUpdate = [this](Recorder& self) {
        Add(SceneObject::Create("late"), "late");
        // Clears itself so that only one late object is made, not one per frame.
        self.onUpdate = nullptr;
    };
    Step();
    // Awake and OnEnable happen on creation, but an object that has not started takes no part in
    // the passes; its Start comes at the head of the next frame.
    EXPECT_THAT(journal_.Take(), ElementsAre("spawner.FixedUpdate", "spawner.Update", "late.Awake", "late.OnEnable",
                                             "spawner.LateUpdate"));
    Step();
    EXPECT_THAT(journal_.Take(), ElementsAre("late.Start", "spawner.FixedUpdate", "late.FixedUpdate",
                                             "spawner.Update", "late.Update", "spawner.LateUpdate", "late.LateUpdate"));
}

TEST_F(LifecycleTest, CreatedInAFixedStepStartsThatFrameAndDeferredDestroyWaitsForItsEnd) {
    Recorder* spawner = Add(SceneObject::Create("spawner"), "spawner");
    Step();
    journal_.Take();
    spawner->onFixedUpdate = [this](Recorder& self) {
        Recorder* late = Add(SceneObject::Create("late"), "late");
        // Deferred: the object still takes part in the rest of this frame.
        late->onUpdate = [](Recorder& r) { Destroy(r.sceneObject()); };
        self.onFixedUpdate = nullptr;
    };
    Step();
    // Pending Starts also run between the fixed steps and Update, so `late` starts in the frame
    // that made it and gets Update and LateUpdate, but not the FixedUpdate pass already under way.
    EXPECT_THAT(journal_.Take(),
                ElementsAre("spawner.FixedUpdate", "late.Awake", "late.OnEnable", "late.Start", "spawner.Update",
                            "late.Update", "spawner.LateUpdate", "late.LateUpdate", "late.OnDisable", "late.OnDestroy"));
    EXPECT_EQ(SceneObject::Find("late"), nullptr);
}

TEST_F(LifecycleTest, DestructionDuringIteration) {
    SceneObject* first = SceneObject::Create("first");
    SceneObject* second = SceneObject::Create("second");
    Recorder* a = Add(first, "a");
    Recorder* self = Add(first, "self");
    Add(second, "b");
    Step();
    journal_.Take();

    // a removes b (later in the same pass) at once; self destroys its own object in its
    // own Update. Neither b nor self may be called afterwards.
    a->onUpdate = [second](Recorder& r) {
        DestroyImmediate(second);
        r.onUpdate = nullptr;
    };
    self->onUpdate = [](Recorder& r) {
        DestroyImmediate(r.sceneObject());
        r.journal().Add("self.after");  // the behaviour's memory outlives its own hook
    };
    Ref<SceneObject> secondRef(second);
    Step();
    // `b` gets its FixedUpdate but no Update, as it is destroyed during a.Update. Within the first
    // object both OnDisable calls come before either OnDestroy, and all of them are done before
    // DestroyImmediate returns, so self.after is last.
    EXPECT_THAT(journal_.Take(), ElementsAre("a.FixedUpdate", "self.FixedUpdate", "b.FixedUpdate", "a.Update",
                                             "b.OnDisable", "b.OnDestroy", "self.Update", "a.OnDisable",
                                             "self.OnDisable", "a.OnDestroy", "self.OnDestroy", "self.after"));
    EXPECT_FALSE(secondRef);
    Step();
    EXPECT_THAT(journal_.Take(), IsEmpty());
}

TEST_F(LifecycleTest, DestroyingComponentsAndRefs) {
    SceneObject* o = SceneObject::Create("o");
    Recorder* r = Add(o, "r");
    Ref<Recorder> ref(r);
    Ref<Object> objectRef(o);
    Destroy(r);
    Destroy(r);  // queued once
    // A deferred destroy leaves the component attached and found until the end of the frame.
    EXPECT_EQ(o->GetComponent<Recorder>(), r);
    Step();
    EXPECT_THAT(journal_.Take(), ElementsAre("r.Awake", "r.OnEnable", "r.Start", "r.FixedUpdate", "r.Update",
                                             "r.LateUpdate", "r.OnDisable", "r.OnDestroy"));
    EXPECT_FALSE(ref);
    EXPECT_TRUE(objectRef);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    // What remains is the Transform, which counts as a component and cannot be destroyed on its
    // own.
    EXPECT_EQ(o->componentCount(), 1);

    LogCapture log;
    DestroyImmediate(o->transform());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Can't destroy the Transform of 'o'; destroy the scene object instead"));
    DestroyImmediate(o);
    EXPECT_FALSE(objectRef);
    DestroyImmediate(objectRef.get());  // null: harmless
}

TEST_F(LifecycleTest, ApplicationEventsReachActiveBehaviours) {
    Add(SceneObject::Create("on"), "on");
    SceneObject* off = SceneObject::Create("off");
    Add(off, "off");
    // This object has been awake, so it gets OnDisable now and OnDestroy at shutdown. Being
    // inactive, it receives no events and no second OnDisable.
    off->SetActive(false);
    journal_.Take();
    engine_.SendApplicationFocus(false);
    engine_.SendApplicationPause(true);
    engine_.SendApplicationQuit();
    EXPECT_THAT(journal_.Take(), ElementsAre("on.Focus(false)", "on.Pause(true)", "on.Quit"));
    engine_.Shutdown();
    EXPECT_THAT(journal_.Take(), ElementsAre("on.OnDisable", "on.OnDestroy", "off.OnDestroy"));
}

// Throws in each Update; the engine is expected to catch this per hook and log it with the scene
// object's name.
struct Thrower : Behaviour {
    void Update() override { throw std::runtime_error("boom"); }
};

TEST_F(LifecycleTest, AFailingHookIsLoggedAndOthersStillRun) {
    SceneObject* o = SceneObject::Create("bad");
    o->AddComponent<Thrower>();
    // Added to the same object after the thrower, so its Update comes later in the same pass.
    Add(o, "after");
    LogCapture log;
    Step();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Update of 'bad' failed: boom"));
    EXPECT_THAT(journal_.Take(), ::testing::Contains("after.Update"));
}

// The passes call only the hooks a type overrides, whichever class on the way declares the
// override and however it is declared; copies made by instantiation call the same ones.
struct LateOnly : Behaviour {
    // Must be set before the first frame that calls the hook, since the hook writes through it.
    std::vector<std::string>* calls = nullptr;
    void LateUpdate() override { calls->push_back("LateOnly.LateUpdate"); }
};
struct InheritsLate : LateOnly {};
// The override is private, which does not matter for a virtual call made through Behaviour.
class PrivateUpdate : public Behaviour {
public:
    std::vector<std::string>* calls = nullptr;

private:
    void Update() override { calls->push_back("PrivateUpdate.Update"); }
};

// Checked at compile time: the base's own hooks do not count, while inherited and private
// overrides do.
static_assert(Behaviour::FrameHooksOf<Behaviour>() == 0);
static_assert(Behaviour::FrameHooksOf<LateOnly>() == Behaviour::kLateUpdateHook);
static_assert(Behaviour::FrameHooksOf<InheritsLate>() == Behaviour::kLateUpdateHook);
static_assert(Behaviour::FrameHooksOf<PrivateUpdate>() == Behaviour::kUpdateHook);
static_assert(Behaviour::FrameHooksOf<Recorder>() == Behaviour::kAllFrameHooks);

TEST_F(LifecycleTest, PassesCallTheOverriddenHooksOfEveryType) {
    std::vector<std::string> calls;
    SceneObject* o = SceneObject::Create("o");
    o->AddComponent<InheritsLate>()->calls = &calls;
    o->AddComponent<PrivateUpdate>()->calls = &calls;
    Add(o, "r");
    // Made after `calls` is set, so the copy's behaviours write to the same vector.
    SceneObject* copy = Instantiate(*o);
    Step();
    EXPECT_THAT(calls, ElementsAre("PrivateUpdate.Update", "PrivateUpdate.Update", "LateOnly.LateUpdate",
                                   "LateOnly.LateUpdate"));
    EXPECT_THAT(journal_.Take(), ::testing::IsSupersetOf({"r.FixedUpdate", "r.Update", "r.LateUpdate"}));

    // Disabled and enabled again, a started behaviour is called again; a disabled one not.
    calls.clear();
    copy->GetComponent<PrivateUpdate>()->SetEnabled(false);
    o->GetComponent<InheritsLate>()->SetEnabled(false);
    o->GetComponent<InheritsLate>()->SetEnabled(true);
    Step();
    // The copy's PrivateUpdate is off, leaving one Update call; both LateUpdate hooks still run,
    // as the one switched off was switched on again before the step.
    EXPECT_THAT(calls, ElementsAre("PrivateUpdate.Update", "LateOnly.LateUpdate", "LateOnly.LateUpdate"));
}

}  // namespace
}  // namespace velde
