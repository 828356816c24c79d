/*
 * Checks how scripts and players steer an animator's states, and how the events in its clips come
 * back to the scripts. SetUp packs two clips, a controller and a Lua file, boots the App, then
 * calls Listen so that the Lua handlers are in place before any clip plays. The tests advance the
 * clock with Step and read what arrived with Heard, which also empties the list, so each check
 * covers only the time since the last one. Event times are fractions like 0.25, and a frame covers
 * its start but not its end, so an event on a frame's end fires in the next frame.
 */
#include "animation_fixture.h"

#include "engine/core/scene_object.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/scene/animation_event_listener.h"
#include "framework/scene/animator_player.h"
#include "lua/binding.h"

namespace velde::test {
namespace {

constexpr const char* kPlayer = "Assets/GameResources/Hero/player.controller";

class AnimationPlayersTest : public SceneAnimationTest {
protected:
    void SetUp() override {
        // Walk loops over one second. Two events share 0.5 and two share 0.75, and the expected
        // strings rely on events of equal time arriving in the order listed here.
        project_.Write("Assets/GameResources/Clips/walk.anim",
                       HoldClip(3, R"([{"time": 0.25, "function": "OnAnimationEventSendStringParameter", "string": "left"},
                                      {"time": 0.5, "function": "OnAnimationEventSendIntParameter", "int": 4},
                                      {"time": 0.5, "function": "OnAnimationEffectEvent", "string": "dust", "float": 0.5},
                                      {"time": 0.75, "function": "OnAnimationEventSendFloatParameter", "float": 1.5},
                                      {"time": 0.75, "function": "OnAnimationEvent", "string": "whole", "int": 9}])"));
        // Pop does not loop, and its only event sits exactly on its end at 1 s, so it fires only
        // when time moves past the end.
        project_.Write("Assets/GameResources/Clips/pop.anim",
                       HoldClip(5, R"([{"time": 1, "function": "OnUIAnimationEnd", "int": 62}])", false));
        std::string states;
        // All of these states play walk, so the same events keep coming whichever of them is
        // current, and tests must tell states apart by name. Each entry ends with a comma because
        // Pop is appended after the loop.
        for (const char* name : {"Null", "Stand1", "Walk2", "Clean6", "Use1", "Eat1", "7"})
            states += std::string(R"({"name": ")") + name + R"(", "clip": )" +
                      AssetRef("Assets/GameResources/Clips/walk.anim") + "},";
        project_.Write(kPlayer, R"({"parameters": [{"name": "AniType", "type": "int"}, {"name": "Mood", "type": "int"}],
            "layers": [{"defaultState": "Stand1", "states": [)" + states + R"({"name": "Pop", "clip": )" +
                                    AssetRef("Assets/GameResources/Clips/pop.anim") + "}]}]}");
        // A character made from a template: its player drives the animator beside it.
        project_.Write("Assets/GameResources/Prefabs/Cook.prefab", R"({"components": [
            {"type": "Animator", "fields": {"controller": )" + AssetRef(kPlayer) + R"(}},
            {"type": "AnimatorPlayer", "fields": {"_animator": {"$ref": "", "component": "Animator"}}},
            {"type": "AnimationEventListener"}]})");
        // The handlers append to heard, and Heard joins the entries and starts a new list. In
        // Effects, the listener added with an owner receives that owner as its first argument; the
        // one added without receives just the event. Drive sets two parameters but returns the
        // value of AniType, and Steer asks for one state that exists and one that does not.
        Script("Main.lua", R"lua(
heard = {}
function Main() end
local function note(s) heard[#heard + 1] = s end
function Listen()
    function AnimationEventListener:OnAnimationEventSendStringParameter(v) note("string:" .. v) end
    function AnimationEventListener:OnAnimationEventSendIntParameter(v) note("int:" .. v) end
    function AnimationEventListener:OnAnimationEventSendFloatParameter(v) note("float:" .. v) end
    function AnimationEventListener:OnAnimationEvent(e)
        note("event:" .. e.functionName .. "/" .. e.stringParameter .. "/" .. e.intParameter .. "/" .. e.time)
    end
    function UIAnimatorPlayer:OnUIAnimationEnd(idx) note("end:" .. idx) end
end
function Effects(go)
    local owner = {name = "owner"}
    local a = AnimationEffectEventListener.Get(go)
    local b = AnimationEffectEventListener.Get(go)
    a:AddListener(function(self, e) note("effect-a:" .. self.name .. ":" .. e.stringParameter) end, owner)
    b:AddListener(function(e) note("effect-b:" .. e.floatParameter) end)
    return a ~= b
end
function Drive(player)
    player:SetIntegerAniType(AniType.Walk2, 0.1)
    player:SetIntegerAniTypeCross("Mood", 3)
    return player:GetInteger()
end
function Heard() local s = table.concat(heard, ",") heard = {} return s end
function Steer(a)
    a.speed = 2
    a:SetInteger("Mood", 5)
    a:CrossFade("Use1", 0.2)
    a:CrossFade("Nowhere", 0.2)
    return tostring(a:HasState(0, "Use1")) .. "," .. tostring(a:HasState(0, "Use9")) .. "," .. a:GetInteger("Mood")
end
function Where(a) return a:GetCurrentStateName(0) .. "," .. a:GetNextStateName(0) .. "," .. tostring(a:IsInTransition(0)) end
)lua");
        ASSERT_TRUE(BootAndSettle());
        // Must come after the boot, since the script has to be loaded before its global can be
        // called.
        app_->luaAgent()->CallGlobalFunction("Listen");
        // The pointer does not own the controller. Every animator made by Animated shares this one
        // asset, so a test that changed it would affect them all.
        controller_ = dynamic_cast<AnimatorController*>(
            app_->resourceManager()->LoadAssetByPath(kPlayer, AnimatorController::kTypeName)->asset());
        ASSERT_TRUE(controller_);
    }

    Animator* Animated(const std::string& name) {
        Animator* a = SceneObject::Create(name)->AddComponent<Animator>();
        a->SetController(controller_);
        return a;
    }

    AnimatorController* controller_ = nullptr;
};

TEST_F(AnimationPlayersTest, AnimationTypesCrossFadeToTheStatesNamedAfterThem) {
    // A type leads to the state that bears its name, so 12 leads to Walk2. 7 leads to a state
    // named by its digits.
    struct {
        int32_t type;
        const char* state;
    } cases[] = {{12, "Walk2"}, {7, "7"}, {0, "Null"}, {1, "Stand1"}, {56, "Clean6"}, {61, "Use1"}, {71, "Eat1"}};
    for (const auto& c : cases) {
        Animator* a = Animated("Hero");
        auto* player = a->sceneObject()->AddComponent<AnimatorPlayer>();
        player->_animator = a;
        // One frame first, so that the fade starts from a playing default state.
        Step(0.05);
        player->SetIntegerAniType(c.type, 0.1f);
        Step(0.05);
        EXPECT_EQ(a->GetInteger("AniType"), c.type);
        EXPECT_EQ(player->GetInteger(), c.type);
        // At 0.05 s a fade of 0.1 is only half done and the target is still the next state.
        // Without a transition the target is the current state, so both cases are read.
        const std::string reached = a->IsInTransition(0) ? std::string(a->GetNextAnimatorStateInfo(0).name())
                                                         : std::string(a->GetCurrentAnimatorStateInfo(0).name());
        EXPECT_EQ(reached, c.state) << c.type;
        DestroyImmediate(a->sceneObject());
    }
    // From the scripts; the parameter-only form changes no state.
    Animator* a = Animated("Scripted");
    auto* player = a->sceneObject()->AddComponent<AnimatorPlayer>();
    player->_animator = a;
    Step(0.05);
    // Drive also sets Mood to 3, yet the result is 12: GetInteger without a name reads AniType,
    // not the parameter set last.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<int32_t>("Drive", player), 12);
    EXPECT_EQ(a->GetInteger("Mood"), 3);
    // Longer than the 0.1 s fade, so Walk2 must now be the current state and no longer the next
    // one.
    Step(0.2);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk2"));
    // The name asked for is the clip's, not the state's: the state is Walk2 and its clip is walk.
    EXPECT_TRUE(player->IsPlaying("walk"));
    EXPECT_FALSE(player->IsPlaying("pop"));
    // A value whose state the controller lacks is reported and changes nothing.
    log_.Clear();
    // 13 stands for Walk3, the neighbour of Walk2, which the controller does not have.
    player->SetIntegerAniType(13, 0.1f);
    Step(0.2);
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Animator.CrossFade on 'Scripted': state 'Walk3' could not be found"));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Walk2"));
    // Without an animator nothing happens.
    player->_animator = {};
    player->SetIntegerAniType(12, 0.1f);
    // 0 is also the type of the Null state, so this result alone does not tell a missing animator
    // from that state.
    EXPECT_EQ(player->GetInteger(), 0);
    EXPECT_FALSE(player->IsPlaying("walk"));
}

TEST_F(AnimationPlayersTest, PlayersAndListenersComeFromTemplates) {
    SceneObject* cook = app_->objectManager()->CreateObjectByPath("Assets/GameResources/Prefabs/Cook.prefab", false);
    ASSERT_TRUE(cook);
    auto* player = cook->GetComponent<AnimatorPlayer>();
    // The reference in the template must resolve to the animator of this very copy, or the player
    // would drive another object.
    ASSERT_TRUE(player && player->_animator.get() == cook->GetComponent<Animator>());
    // The first frame covers [0, 0.25), so the event at 0.25 is still ahead when Drive starts the
    // fade.
    Step(0.25, 0.25);
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<int32_t>("Drive", player), 12);
    Step(0.25, 0.25);  // Stand1 passes 0.25 as the fade to Walk2 (0.1 of Stand1's second) ends
    EXPECT_TRUE(player->_animator->GetCurrentAnimatorStateInfo(0).IsName("Walk2"));
    // Its listener reaches the scripts though no script ever fetched it.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"), "string:left");
    Step(1.0, 0.25);  // Walk2: [0.25, 1.25)
    // Walk2 began with the fade and already stands at 0.25. The span therefore takes in "left" at
    // 0.25 but not its repeat at 1.25. The dust event at 0.5 is not heard, because this object has
    // no effect listener.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"),
              "string:left,int:4,float:1.5,event:OnAnimationEvent/whole/9/0.75");
}

TEST_F(AnimationPlayersTest, ClipEventsReachTheScriptsThroughTheListeners) {
    Animator* a = Animated("Hero");
    a->sceneObject()->AddComponent<AnimationEventListener>();
    // The animator is on a child: Get finds it and listens there.
    SceneObject* root = SceneObject::Create("Root");
    a->transform()->SetParent(root->transform());
    // True means that two calls of Get returned two different listeners: each call adds one, and
    // both sit on the child that has the animator.
    EXPECT_TRUE(app_->luaAgent()->InvokeGlobalFunction<bool>("Effects", root));
    EXPECT_EQ(a->sceneObject()->GetComponents<AnimationEffectEventListener>().size(), 2u);
    Step(1.0, 0.25);  // one loop of walk: [0, 1)
    // The single dust event shows up twice, once for each effect listener, in the order they were
    // added and after the int event listed before it.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"),
              "string:left,int:4,effect-a:owner:dust,effect-b:0.5,float:1.5,event:OnAnimationEvent/whole/9/0.75");
    Step(1.0, 0.25);  // the second loop: each event once more
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"),
              "string:left,int:4,effect-a:owner:dust,effect-b:0.5,float:1.5,event:OnAnimationEvent/whole/9/0.75");
    // Removed listeners hear nothing; the others go on.
    for (auto* l : a->sceneObject()->GetComponents<AnimationEffectEventListener>()) l->RemoveListener();
    // The dust event still fires in this loop; only the two effect entries are gone, while the
    // plain listener hears the rest as before.
    Step(1.0, 0.25);
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"),
              "string:left,int:4,float:1.5,event:OnAnimationEvent/whole/9/0.75");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(AnimationPlayersTest, ScriptsDriveAnimatorsDirectly) {
    Animator* a = Animated("Hero");
    Step(0.25, 0.25);
    log_.Clear();
    // The order inside Steer matters: the failed fade to Nowhere comes after the good one to Use1
    // and must not cancel it, which the next checks show.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Steer", a), "true,false,5");
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Animator.CrossFade on 'Hero': state 'Nowhere' could not be found"));
    EXPECT_EQ(a->speed(), 2.0f);
    Step(0.05, 0.05);  // 0.1 s of Stand1 at double speed: half the fade
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Where", a), "Stand1,Use1,true");
    // The fade takes 0.2 s of state time. At speed 2, a frame of 0.05 s moves it by 0.1 s, and 0.1
    // / 0.2 gives a weight of 0.5.
    EXPECT_NEAR(a->GetNextAnimatorClipInfo(0)[0].weight, 0.5f, 1e-4f);
    Step(0.05, 0.05);
    // The second frame brings the fade to 0.2 / 0.2. Use1 is now current, and the name of the next
    // state is empty, hence the two commas in a row.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Where", a), "Use1,,false");
}

TEST_F(AnimationPlayersTest, UIClipsEndWithTheirScriptEvent) {
    Animator* a = Animated("Panel");
    auto* ui = a->sceneObject()->AddComponent<UIAnimatorPlayer>();
    ui->_animator = a;
    Step(0.25, 0.25);
    ui->SetInteger(62, "Pop", 0);
    Step(1.0, 0.25);  // the clip's end at 1 s is not passed yet: [0, 1)
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"), "");
    EXPECT_EQ(a->GetInteger("AniType"), 62);
    // This frame starts at the clip's end and so includes the event at 1 s.
    Step(0.25, 0.25);
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"), "end:62");
    Step(2, 0.25);  // a clip that does not loop ends once
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Heard"), "");
    // After its end the clip goes on holding its last value, so the object stays at x = 5 and does
    // not return to where it was.
    EXPECT_FLOAT_EQ(a->transform()->localPosition().x, 5.0f);
}

}  // namespace
}  // namespace velde::test
