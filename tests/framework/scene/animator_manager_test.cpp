/*
 * Exercises the manager that creates animators from a controller path and keeps named values and
 * actors for each of them, from C++ and from Lua. Creation also marks the animator as made at run
 * time, and the AutoDestroy state behaviour later reads that mark to decide whether it may destroy
 * the object. SetUp writes the clips, controller, curves and script first and boots afterwards,
 * because the App runs over the packed result. The last test covers curve assets, which the same
 * project supplies.
 */
#include "animation_fixture.h"

#include "engine/core/scene_object.h"
#include "framework/base/services.h"
#include "framework/network/network_manager.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/resource/template_pool_manager.h"
#include "framework/scene/animation_curve_data.h"
#include "framework/scene/animator_player.h"

namespace velde::test {
namespace {

constexpr const char* kHero = "Assets/GameResources/Hero/hero.controller";

class AnimatorManagerTest : public SceneAnimationTest {
protected:
    void SetUp() override {
        project_.Write("Assets/GameResources/Clips/idle.anim", HoldClip(1));
        project_.Write("Assets/GameResources/Clips/die.anim", HoldClip(2));
        // No default state is named, so animators start in Idle, the first one. Die leaves
        // _runtimeOnly at its default, which spares unmarked animators; Fade turns it off and
        // needs no clip, as only its waiting time counts.
        project_.Write(kHero, R"({"parameters": [{"name": "AniType", "type": "int"}],
            "layers": [{"states": [
                {"name": "Idle", "clip": )" + AssetRef("Assets/GameResources/Clips/idle.anim") + R"(},
                {"name": "Die", "clip": )" + AssetRef("Assets/GameResources/Clips/die.anim") + R"(,
                 "behaviours": [{"type": "AutoDestroy", "fields": {"_waitingTime": 0.5}}]},
                {"name": "Fade", "behaviours": [{"type": "AutoDestroy", "fields": {"_waitingTime": 0.5, "_runtimeOnly": false}}]}]}]})");
        // This asset names no ease and gives its keys only a time and a value, so both the ease
        // and the slopes come from the defaults. The next one gives slopes as well: 1 out of the
        // first key and 1 into the second.
        project_.Write("Assets/GameResources/Curves/ease.asset", R"({"curve": {"keys": [[0, 0], [1, 1]]}})");
        project_.Write("Assets/GameResources/Curves/linear.asset",
                       R"({"ease": 1, "curve": {"keys": [[0, 0, 0, 1], [1, 1, 1, 0]]}})");
        // The TryGet calls return two values in Lua, whether the name was found and the value, so
        // a miss still yields a usable default such as 0.
        Script("Main.lua", R"lua(
function Main() end
function Ease(curve, t) return curve:Evaluate(t) end
function ManagerReachable() return App.Instance.animatorManager ~= nil end
function Tables(animator)
    local m = App.Instance.animatorManager
    local found, n = m:TryGetInt(animator, "coins")
    local parts = {tostring(found), tostring(n)}
    m:SetInt(animator, "coins", 12)
    m:SetString(animator, "mood", "calm")
    found, n = m:TryGetInt(animator, "coins")
    local okText, text = m:TryGetString(animator, "mood")
    local okBool, runTime = m:TryGetBool(animator, "RunTime")
    parts[#parts + 1] = tostring(found) .. "=" .. n
    parts[#parts + 1] = tostring(okText) .. "=" .. text
    parts[#parts + 1] = tostring(okBool) .. "=" .. tostring(runTime)
    parts[#parts + 1] = tostring(m:IsRunTime(animator))
    return table.concat(parts, ",")
end
function Actors(animator, go)
    local m = App.Instance.animatorManager
    m:AddActor(animator, "cook", go)
    local list = m:GetActorList(animator)
    return list.cook == go and m:GetActor(animator, "cook") == go and m:GetActor(animator, "none") == nil
end
)lua");
        ASSERT_TRUE(BootAndSettle());
    }
};

TEST_F(AnimatorManagerTest, TheAppMakesTheManagerAfterThePoolsAndBeforeTheNetwork) {
    ASSERT_TRUE(manager());
    EXPECT_EQ(Framework::Services::Current().animatorManager.get(), manager());
    EXPECT_TRUE(app_->luaAgent()->InvokeGlobalFunction<bool>("ManagerReachable"));
    SceneObject* go = app_->sceneObject();
    // Gives a component's position on the App's object, which is the order in which the components
    // were added.
    auto indexOf = [&](const Component* c) {
        for (int i = 0; i < go->componentCount(); ++i)
            if (go->GetComponentAt(i) == c) return i;
        return -1;
    };
    // The positions must be direct neighbours, so a component added between the pools, this
    // manager and the network breaks the test even if their order stays the same.
    EXPECT_EQ(indexOf(manager()), indexOf(app_->templatePoolManager()) + 1);
    EXPECT_EQ(indexOf(app_->networkManager()), indexOf(manager()) + 1);
}

TEST_F(AnimatorManagerTest, CreatedAnimatorsGetTheControllerAndTheRunTimeMark) {
    SceneObject* go = SceneObject::Create("Hero");
    Animator* a = manager()->CreateAnimatorByControllerPath(kHero, go);
    ASSERT_TRUE(a && a->controller());
    EXPECT_EQ(a->sceneObject(), go);
    EXPECT_TRUE(manager()->IsRunTime(a));
    EXPECT_EQ(a->controller()->layers[0].states[0].clip->name(), "idle");  // the clip came along
    // One short step is enough, because Idle's clip holds x at 1 for its whole length.
    Step(0.1);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 1.0f);
    // The object's own animator is reused; no object makes a new one.
    EXPECT_EQ(manager()->CreateAnimatorByControllerPath(kHero, go), a);
    // With no object given, the manager has to make one itself, and it must not fall back on the
    // hero from before.
    Animator* fresh = manager()->CreateAnimatorByControllerPath(kHero, nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->sceneObject(), go);
    // A path that does not load: no controller, still marked.
    Animator* none = manager()->CreateAnimatorByControllerPath("Assets/GameResources/Hero/none.controller",
                                                               SceneObject::Create("Ghost"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->controller(), nullptr);
    EXPECT_TRUE(manager()->IsRunTime(none));
}

TEST_F(AnimatorManagerTest, ValueTablesAndActors) {
    Animator* a = SceneObject::Create("Chef")->AddComponent<Animator>();
    // Read in order: coins before and after being set, mood, then RunTime, which was never set.
    // The last false is the mark, missing because this animator was added by hand.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Tables", a), "false,0,true=12,true=calm,false=false,false");
    // Starts at 3 so that the 0 below proves that a miss overwrites the caller's variable.
    float f = 3;
    EXPECT_FALSE(manager()->TryGetFloat(a, "coins", f));  // tables by kind
    EXPECT_EQ(f, 0.0f);

    SceneObject* pan = SceneObject::Create("Pan");
    SceneObject* other = SceneObject::Create("Other");
    EXPECT_TRUE(app_->luaAgent()->InvokeGlobalFunction<bool>("Actors", a, pan));
    log_.Clear();
    // A second actor under a taken name is refused with a warning, and the first one stays.
    manager()->AddActor(a, "cook", other);
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "设置演员cook无效，原因：重复添加演员。"));
    EXPECT_EQ(manager()->GetActor(a, "cook"), pan);

    // Found: the actor, else an active object of that name, else the animator's own object.
    SceneObject* stove = SceneObject::Create("Stove");
    struct {
        const char* name;
        SceneObject* expected;
    } cases[] = {{"cook", pan}, {"Stove", stove}, {"Nowhere", a->sceneObject()}, {"", a->sceneObject()}};
    for (const auto& c : cases) EXPECT_EQ(manager()->FindActorOfAnimator(a, c.name), c.expected) << c.name;

    DestroyImmediate(pan);
    EXPECT_EQ(manager()->GetActor(a, "cook"), nullptr);  // weakly held
    // With the actor gone, the search goes on to scene objects. None is named cook, so it ends at
    // the animator's own object.
    EXPECT_EQ(manager()->FindActorOfAnimator(a, "cook"), a->sceneObject());
    log_.Clear();
    manager()->AddActor(a, "cook", other);  // the dead entry still holds the name
    EXPECT_EQ(log_.Count("重复添加演员"), 1u);
    // Removing the entry is what frees the name, so the same AddActor call that was refused above
    // now works.
    manager()->RemoveActor(a, "cook");
    manager()->AddActor(a, "cook", other);
    EXPECT_EQ(manager()->GetActor(a, "cook"), other);
    manager()->ClearActors(a);
    // Clearing drops the list itself, so callers get null and not an empty list.
    EXPECT_EQ(manager()->GetActorList(a), nullptr);
}

TEST_F(AnimatorManagerTest, AutoDestroyTakesOnlyMarkedAnimatorsAfterTheirWait) {
    auto* controller = dynamic_cast<AnimatorController*>(
        app_->resourceManager()->LoadAssetByPath(kHero, AnimatorController::kTypeName)->asset());
    ASSERT_TRUE(controller);
    // From a scene: not marked, so a runtime-only state leaves it alone.
    Ref<SceneObject> sceneHero = SceneObject::Create("SceneHero");
    Animator* fromScene = sceneHero->AddComponent<Animator>();
    fromScene->SetController(controller);
    // Made by the manager: marked.
    Ref<SceneObject> madeHero = SceneObject::Create("MadeHero");
    Animator* made = manager()->CreateAnimatorByControllerPath(kHero, madeHero.get());
    // Frames of a quarter second: the state's time adds up exactly.
    Step(0.25, 0.25);
    // Both animators play the same state for the same time, so the mark is the only thing that can
    // make their fates differ.
    fromScene->Play("Die");
    made->Play("Die");
    // The wait must be exceeded, not just reached: at 0.5 the object lives, at 0.75 it is gone.
    // Frames of 0.05 s could round to either side of that limit.
    Step(0.5, 0.25);  // exactly the wait: not yet past it
    EXPECT_TRUE(madeHero);
    Step(0.25, 0.25);
    EXPECT_FALSE(madeHero);
    // Far beyond the wait of 0.5 s, so the scene object is being spared and is not merely late.
    Step(3, 0.25);
    EXPECT_TRUE(sceneHero);
    // A state that is not runtime-only takes scene animators too.
    fromScene->Play("Fade");
    // The same limits hold for Fade, whose time counts from its own start and not from the seconds
    // spent in Die.
    Step(0.5, 0.25);
    EXPECT_TRUE(sceneHero);
    Step(0.25, 0.25);
    EXPECT_FALSE(sceneHero);
}

TEST_F(AnimatorManagerTest, CurveDataAssetsComeFromDataAssetEntries) {
    auto load = [&](const char* path) {
        auto handle = app_->resourceManager()->LoadAssetByPath(path, AnimationCurveData::kTypeName);
        // Null stands both for a path that does not load and for an asset of another type; the
        // assert below catches either.
        return handle ? dynamic_cast<AnimationCurveData*>(handle->asset()) : nullptr;
    };
    AnimationCurveData* ease = load("Assets/GameResources/Curves/ease.asset");
    AnimationCurveData* linear = load("Assets/GameResources/Curves/linear.asset");
    ASSERT_TRUE(ease && linear);
    EXPECT_EQ(ease->ease, AnimationCurveData::kCustomCurveEase);
    EXPECT_EQ(linear->ease, 1);
    // At t = 0.25 the flat-ended curve gives 3 * 0.0625 - 2 * 0.015625 = 0.1875 - 0.03125 =
    // 0.15625.
    EXPECT_NEAR(app_->luaAgent()->InvokeGlobalFunction<double>("Ease", ease, 0.25), 0.15625, 1e-6);  // 3t^2 - 2t^3
    // A slope of 1 at both ends makes the curve a straight line, so the result equals the input.
    EXPECT_NEAR(linear->Evaluate(0.25f), 0.25f, 1e-6f);
}

}  // namespace
}  // namespace velde::test
