/*
 * These tests follow an animator's effects outwards: to state behaviours, child objects, property
 * sinks and message handlers, and to controllers or objects that change while it is updating. Most
 * build clips first, then a controller naming them, then an animator, and step a few frames whose
 * exact times give the expected numbers. The animator creates state behaviours itself from the
 * controller's data, so a test holds no pointer to them; they report through the shared journal or
 * read a file-wide variable instead.
 */
#include "animation_fixture.h"

#include "engine/animation/property_sink.h"
#include "engine/animation/state_behaviour.h"
#include "engine/content/asset_types.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/content/component_registry.h"
#include "engine/content/serialized_template.h"
#include "engine/core/instantiate.h"
#include "engine/core/transform.h"

namespace velde::test {
namespace {

// Shared by all Tracer instances and kept for the whole run, so a test has to clear it before it
// compares entries.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

class Tracer : public StateMachineBehaviour {
public:
    // A question mark in the journal would show that the controller's field was not applied.
    std::string tag = "?";
    void OnStateEnter(Animator&, const AnimatorStateInfo& s, int layer) override {
        Journal().push_back(fmt::format("enter {0} {1} {2}", tag, s.name(), layer));
    }
    void OnStateUpdate(Animator&, const AnimatorStateInfo& s, int) override {
        Journal().push_back(fmt::format("update {0} {1}", tag, s.name()));
    }
    void OnStateExit(Animator&, const AnimatorStateInfo& s, int) override {
        Journal().push_back(fmt::format("exit {0} {1}", tag, s.name()));
    }
};

TEST_F(AnimationTest, StateBehavioursHearEnterUpdateAndExitPerAnimator) {
    // Links the type name and the field name in the controller's JSON to this class and its
    // member.
    StateBehaviourRegistry::Register<Tracer>("Tracer").Field("tag", &Tracer::tag);
    Clip("one.anim", MoveX(0, 1));
    auto* c = Controller(R"({"layers": [{"states": [
        {"name": "A", "clip": {"$asset": "one.anim"}, "behaviours": [{"type": "Tracer", "fields": {"tag": "a"}}]},
        {"name": "B", "behaviours": [{"type": "Tracer", "fields": {"tag": "b", "colour": 1}}, {"type": "Nobody"}]}]}]})");
    Journal().clear();
    // Capturing begins after the controller was parsed, so the warnings checked below come from
    // giving it to an animator or running it, not from reading the JSON.
    LogCapture capture;
    Animator* a = Animated(c);
    Frames(1, 0.1);
    a->CrossFade("B", 0.2f);
    Frames(3, 0.1);
    // The fade gains 0.1 s in each of the second and third frames. It is complete in the third,
    // where A hears its exit in place of another update; the fourth leaves B alone.
    EXPECT_EQ(Journal(), (std::vector<std::string>{
                             "enter a A 0", "update a A",                     // frame 1
                             "enter b B 0", "update a A", "update b B",       // the fade starts
                             "exit a A", "update b B",                        // 0.2 s of A's 1 s
                             "update b B"}));
    // Neither mistake stops the rest: B's Tracer still got its tag "b", as the journal shows,
    // although the same entry names an unknown field.
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "test.controller: B: colour: Tracer has no field colour"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "test.controller: B: unknown state behaviour Nobody"));
    // Each animator has instances of its own.
    Journal().clear();
    // The first animator is still in B and is advanced first, while the second starts from A.
    // Shared state would show up as a missing enter.
    Animated(c, "Second");
    Frames(1, 0.1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"update b B", "enter a A 0", "update a A"}));
}

class Tint : public Behaviour, public AnimatedPropertySink {
public:
    // The value present at the start is the property's rest value. The transparent comparator lets
    // find take a string_view without building a string.
    std::map<std::string, float, std::less<>> values{{"_Color.a", 1.0f}};
    bool GetAnimatedFloat(std::string_view property, float& value) const override {
        auto it = values.find(property);
        // Refusing an unlisted name is how a sink says it does not have that property.
        if (it == values.end()) return false;
        value = it->second;
        return true;
    }
    void SetAnimatedFloat(std::string_view property, float value) override { values[std::string(property)] = value; }
};

TEST_F(AnimationTest, CurvesDriveChildrenMaterialsAndLayersOverTheirRestValues) {
    // Two frames of 0.25 s put this clip at 0.5, so alpha is 0.5 and the hat's scale.y is 1.5. The
    // path "Missing" matches no child and must not disturb the other curves.
    Clip("fade.anim", R"({"length": 1, "curves": [
        {"path": "Body", "property": "material._Color.a", "curve": {"keys": [[0, 1, 0, -1], [1, 0, -1, 0]]}},
        {"path": "Body/Hat", "property": "scale.y", "curve": {"keys": [[0, 1, 0, 1], [1, 2, 1, 0]]}},
        {"path": "Missing", "property": "position.x", "curve": {"keys": [[0, 5]]}}]})");
    // A single key makes a constant curve, so this layer's targets are 4 and 3 at every time.
    Clip("lift.anim", R"({"length": 1, "curves": [{"property": "position.y", "curve": {"keys": [[0, 4]]}},
        {"path": "Body/Hat", "property": "scale.y", "curve": {"keys": [[0, 3]]}}]})");
    auto* c = Controller(R"({"layers": [
        {"states": [{"name": "Fade", "clip": {"$asset": "fade.anim"}}]},
        {"name": "Top", "weight": 0.5, "states": [{"name": "Lift", "clip": {"$asset": "lift.anim"}}]}]})");
    Animator* a = Animated(c);
    // The children, the sink and the rest position all come after the controller was set, so the
    // test also relies on the animator finding them by the first frame.
    SceneObject* body = SceneObject::Create("Body", a->transform());
    SceneObject* hat = SceneObject::Create("Hat", body->transform());
    auto* tint = body->AddComponent<Tint>();
    a->transform()->SetLocalPosition({7, 2, 9});
    Frames(2, 0.25);
    EXPECT_NEAR(tint->values["_Color.a"], 0.5f, 1e-5f);
    // Layer "Top" at half weight over the base: y from rest 2 halfway to 4, the hat's scale.y
    // from the base's 1.5 halfway to 3.
    EXPECT_NEAR(a->transform()->localPosition().y, 3.0f, 1e-5f);
    EXPECT_NEAR(hat->transform()->localScale().y, 2.25f, 1e-5f);
    // Axes no curve names keep what they had.
    EXPECT_EQ(a->transform()->localPosition().x, 7.0f);
    EXPECT_EQ(a->transform()->localPosition().z, 9.0f);
    // At 0.75 s the base layer alone gives the hat 1 + 0.75 = 1.75. With the top layer at zero,
    // nothing drives position.y, so it must return to 2 and not stay at the blended 3.
    a->SetLayerWeight(1, 0);
    Frames(1, 0.25);
    EXPECT_NEAR(a->transform()->localPosition().y, 2.0f, 1e-5f);  // back to its rest value
    EXPECT_NEAR(hat->transform()->localScale().y, 1.75f, 1e-5f);
}

// Samples the animator's time in both phases of a frame. The animator pointer must be set before
// the first frame, as both methods use it unchecked.
class PhaseProbe : public Behaviour {
public:
    Animator* animator = nullptr;
    std::vector<float> inUpdate, inLate;
    void Update() override { inUpdate.push_back(animator->GetCurrentAnimatorStateInfo(0).normalizedTime); }
    void LateUpdate() override { inLate.push_back(animator->GetCurrentAnimatorStateInfo(0).normalizedTime); }
};

TEST_F(AnimationTest, AnimatorsAdvanceAfterUpdateAndBeforeLateUpdate) {
    Clip("one.anim", MoveX(0, 1));
    auto* c = Controller(R"({"layers": [{"states": [{"name": "A", "clip": {"$asset": "one.anim"}}]}]})");
    Animator* a = Animated(c);
    auto* probe = a->sceneObject()->AddComponent<PhaseProbe>();
    probe->animator = a;
    Frames(2, 0.25);
    // Update sees the time the previous frame left, and LateUpdate sees it one step further. Exact
    // comparison works because multiples of 0.25 have no rounding error in a float.
    EXPECT_EQ(probe->inUpdate, (std::vector<float>{0.0f, 0.25f}));
    EXPECT_EQ(probe->inLate, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_NEAR(a->transform()->localPosition().x, 0.5f, 1e-5f);
    // Disabled animators stand still; only enabled ones are advanced.
    EXPECT_EQ(Animator::enabledCount(), 1);
    a->SetEnabled(false);
    EXPECT_EQ(Animator::enabledCount(), 0);
    // The probe itself is still enabled and adds another sample, so a last value of 0.5 means the
    // time stood still and not that nothing was recorded.
    Frames(1, 0.25);
    EXPECT_EQ(probe->inLate.back(), 0.5f);
}

TEST_F(AnimationTest, BundledControllersResolveTheirClipsAndTemplatesCarryAnimators) {
    // The bundle entries below name their types by these registered names.
    RegisterAnimationTypes();
    BundleWriter writer;
    ASSERT_TRUE(writer.Add("Assets/Anim/bob.anim", "Velde.AnimationClip",
                           R"({"length": 1, "loop": true, "curves": [{"property": "position.y", "curve": {"keys": [[0, 0, 0, 2], [1, 2, 2, 0]]}}]})"));
    ASSERT_TRUE(writer.Add("Assets/Anim/bob.controller", "Velde.AnimatorController",
                           R"({"layers": [{"states": [{"name": "Bob", "clip": {"$asset": "Assets/Anim/bob.anim"}}]}]})"));
    // The writer accepts this clip; its bad "loop" value is found only when the asset is loaded.
    ASSERT_TRUE(writer.Add("Assets/Anim/broken.anim", "Velde.AnimationClip", R"({"loop": 1})"));
    ASSERT_TRUE(writer.Add("Assets/Prefabs/Buoy.prefab", "Velde.SceneObject",
                           R"({"components": [{"type": "Animator", "fields": {"speed": 0.5,
                               "controller": {"$asset": "Assets/Anim/bob.controller"}}}]})"));
    auto bundle = Bundle::LoadFromMemory(writer.Build(), "anim.bundle");
    ASSERT_TRUE(bundle);
    // Loading the prefab pulls in the controller, which in turn pulls in the clip, and both
    // references go through this resolver. It captures the local bundle by reference, so it is
    // cleared as soon as the load is done.
    SetSerializedAssetResolver([&](std::string_view path, std::string_view type) { return bundle->LoadAsset(path, type); });
    auto* buoy = bundle->LoadAsset<SceneObject>("Assets/Prefabs/Buoy.prefab");
    SetSerializedAssetResolver({});
    ASSERT_TRUE(buoy);
    auto* templateAnimator = buoy->GetComponent<Animator>();
    ASSERT_TRUE(templateAnimator && templateAnimator->controller());
    EXPECT_EQ(templateAnimator->controller()->layers[0].states[0].clip->assetPath(), "Assets/Anim/bob.anim");

    SceneObject* copy = Instantiate(*buoy);
    Animator* a = copy->GetComponent<Animator>();
    ASSERT_TRUE(a);
    // The copy shares the template's controller and carries over its speed. Two frames at half
    // speed advance the clip by 2 * 0.25 * 0.5 = 0.25 s, and the curve rises 2 per second, giving
    // 0.5.
    EXPECT_EQ(a->controller(), templateAnimator->controller());
    EXPECT_EQ(a->speed(), 0.5f);
    Frames(2, 0.25);  // 0.25 s of the clip at half speed
    EXPECT_NEAR(copy->transform()->localPosition().y, 0.5f, 1e-5f);

    LogCapture capture;
    EXPECT_EQ(bundle->LoadAsset("Assets/Anim/broken.anim", "Velde.AnimationClip"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Animation clip Assets/Anim/broken.anim cannot be read: \"loop\" must be true or false"));
    // The content tool finds the types by extension.
    ASSERT_TRUE(AssetTypeRegistry::FindByExtension(".controller"));
    EXPECT_EQ(AssetTypeRegistry::FindByExtension(".controller")->references, AssetReferences::Required);
    EXPECT_EQ(AssetTypeRegistry::FindByExtension(".anim")->fullName, "Velde.AnimationClip");
}

// One handler throws and the other needs a record, which covers a delivery that fails inside the
// handler and one that fails before it.
class Loud : public Behaviour {
public:
    int calls = 0;
    void Boom() { throw std::runtime_error("boom"); }
    void Count(const AnimationEvent&) { ++calls; }
    const MessageHandlers* messageHandlers() const override {
        static const MessageHandlers handlers({{"Boom", &Loud::Boom}, {"Count", &Loud::Count}});
        return &handlers;
    }
};

TEST_F(AnimationTest, MessagesReachEveryReceiverAndFailuresAreLogged) {
    SceneObject* obj = SceneObject::Create("Target");
    auto* first = obj->AddComponent<Loud>();
    auto* second = obj->AddComponent<Loud>();
    second->SetEnabled(false);  // disabled behaviours take messages too
    LogCapture capture;
    // The result counts the handlers found, not those that succeeded: both throw, yet it is 2. The
    // first exception does not keep the message from the second.
    EXPECT_EQ(SendMessage(obj, "Boom"), 2);
    EXPECT_EQ(capture.Count("Message Boom to 'Target' failed: boom"), 2u);
    // A handler that takes a record gets nothing from a sender without one.
    EXPECT_EQ(SendMessage(obj, "Count"), 2);
    EXPECT_EQ(first->calls + second->calls, 0);
    EXPECT_EQ(capture.Count("Message Count to 'Target': the handler takes a record"), 2u);
    AnimationEvent e;
    MessageArgs args;
    args.SetRecord(e);
    // With a record supplied the same handlers run, once in each component, the disabled one
    // included.
    SendMessage(obj, "Count", args);
    EXPECT_EQ(first->calls + second->calls, 2);
    // An unknown message and a null target both count as no receivers.
    EXPECT_EQ(SendMessage(obj, "Nobody"), 0);
    EXPECT_EQ(SendMessage(nullptr, "Boom"), 0);
}

TEST_F(AnimationTest, AnEventWithoutAReceiverIsReported) {
    Clip("tick.anim", R"({"length": 1, "events": [{"time": 0.1, "function": "OnTick"}]})");
    auto* c = Controller(R"({"layers": [{"states": [{"name": "A", "clip": {"$asset": "tick.anim"}}]}]})");
    Animated(c, "Clock");
    LogCapture capture;
    // The event lies exactly where the first step ends, at 0.1 s. A count of one therefore also
    // shows that the second step does not send it again.
    Frames(2, 0.1);
    EXPECT_EQ(capture.Count("Animation event 'OnTick' on 'Clock' has no receiver"), 1u);
}

}  // namespace
}  // namespace velde::test

namespace velde::test {
namespace {

class Destroyer : public Behaviour {
public:
    int heard = 0;
    void OnBoom() {
        // Counted first, because destroying the object takes this component with it and no member
        // may be used afterwards.
        ++heard;
        DestroyImmediate(sceneObject());
    }
    const MessageHandlers* messageHandlers() const override {
        static const MessageHandlers handlers({{"OnBoom", &Destroyer::OnBoom}});
        return &handlers;
    }
};

// Destroys the object while its animator is still in the middle of calling state behaviours.
class Killer : public StateMachineBehaviour {
public:
    void OnStateUpdate(Animator& animator, const AnimatorStateInfo&, int) override {
        DestroyImmediate(animator.sceneObject());
    }
};

// Has to be set before the first frame, when Swapper's state is entered. The fixture owns the
// controller, so the pointer holds only within the test that set it.
AnimatorController* g_swapTo = nullptr;

class Swapper : public StateMachineBehaviour {
public:
    void OnStateEnter(Animator& animator, const AnimatorStateInfo&, int) override {
        animator.Rebind();
        animator.SetController(g_swapTo);
        // The first controller has no parameter "n", so the value can only be kept if the new
        // controller's parameters are in place right after SetController.
        animator.SetInteger("n", 3);  // reads the new controller's parameters at once
    }
};

TEST_F(AnimationTest, AControllerChangedFromInsideAnUpdateTakesOverAtTheNext) {
    StateBehaviourRegistry::Register<Swapper>("Swapper");
    // Equal ends make constant clips, so x tells which pose was written: -1 for the old
    // controller, 1 for the new one and 0 for neither.
    Clip("left.anim", MoveX(-1, -1));
    Clip("right.anim", MoveX(1, 1));
    auto* first = Controller(R"({"layers": [{"states": [{"name": "A", "clip": {"$asset": "left.anim"},
        "behaviours": [{"type": "Swapper"}]}]}]})");
    g_swapTo = Controller(R"({"parameters": [{"name": "n", "type": "int"}],
        "layers": [{"states": [{"name": "B", "clip": {"$asset": "right.anim"}}]}]})");
    Animator* a = Animated(first);
    Frames(1, 0.1);  // the first update stops where the controller changed: no pose written
    // The controller and its parameter have already changed in the first frame, while x is still
    // 0: the old pose was dropped and the new one waits for the next update.
    EXPECT_EQ(a->controller(), g_swapTo);
    EXPECT_EQ(a->GetInteger("n"), 3);
    EXPECT_EQ(a->transform()->localPosition().x, 0.0f);
    Frames(1, 0.1);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));
    EXPECT_FLOAT_EQ(a->transform()->localPosition().x, 1.0f);
}

TEST_F(AnimationTest, HandlersThatDestroyTheAnimatedObjectEndItsUpdate) {
    Clip("boom.anim", R"({"length": 1, "events": [{"time": 0.1, "function": "OnBoom"}, {"time": 0.2, "function": "OnBoom"}]})");
    auto* c = Controller(R"({"layers": [{"states": [{"name": "A", "clip": {"$asset": "boom.anim"}}]}]})");
    Animator* a = Animated(c, "Bomb");
    a->sceneObject()->AddComponent<Destroyer>();
    // A second victim makes the engine go on to another animator after the first has vanished
    // during the same pass.
    Animated(c, "Witness")->sceneObject()->AddComponent<Destroyer>()->SetEnabled(true);
    LogCapture capture;
    // Both events fall in one step: the first destroys each object, the second is not sent
    // to what is gone (and nothing reports a missing receiver).
    Frames(1, 0.25);
    EXPECT_EQ(capture.Count("has no receiver"), 0u);
    EXPECT_FALSE(SceneObject::Find("Bomb"));
    EXPECT_FALSE(SceneObject::Find("Witness"));
    EXPECT_EQ(Animator::enabledCount(), 0);

    StateBehaviourRegistry::Register<Killer>("Killer");
    // This state has no clip, so the object's end comes from the behaviour's update and not from
    // an event.
    auto* deadly = Controller(R"({"layers": [{"states": [{"name": "A", "behaviours": [{"type": "Killer"}]}]}]})");
    Animated(deadly, "Doomed");
    Animated(c, "Bystander");
    // Doomed goes in the first frame, and the second runs without it. Bystander plays the clip
    // with the events but has no Destroyer, so it alone remains and the count is 1.
    Frames(2, 0.25);
    EXPECT_FALSE(SceneObject::Find("Doomed"));
    EXPECT_TRUE(SceneObject::Find("Bystander"));
    EXPECT_EQ(Animator::enabledCount(), 1);
}

}  // namespace
}  // namespace velde::test
