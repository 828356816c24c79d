// Animation for the scripts: the engine's animators, the manager's side tables, the players
// that drive animators by animation type, and the listeners that hand clip events on.
//
//   local animator = App.Instance.animatorManager:CreateAnimatorByControllerPath(
//       "Assets/GameResources/Anim/hero.controller", go)
//   local ok, coins = App.Instance.animatorManager:TryGetInt(animator, "coins")
//   player:SetIntegerAniType(AniType.Walk2, 0.1)
//   function AnimationEventListener:OnAnimationEventSendStringParameter(text) ... end
#include "framework/scene/animation_lua.h"

#include "engine/animation/animator.h"
#include "engine/core/scene_object.h"
#include "framework/scene/ani_type.h"
#include "framework/scene/animation_curve_data.h"
#include "framework/scene/animation_event_listener.h"
#include "framework/scene/animation_event_lua.h"
#include "framework/scene/animator_manager.h"
#include "framework/scene/animator_player.h"
#include "lua/binding.h"

#include <map>
#include <memory>
#include <optional>

// The script gets a shared copy that it may keep after its handler has returned, when the caller's
// event may be gone. Changes to the copy do not reach the caller's event.
void velde::PushLuaValue(lua_State* L, const velde::AnimationEvent& e) {
    velde::lua::Convert<std::shared_ptr<velde::AnimationEvent>>::Push(L, std::make_shared<velde::AnimationEvent>(e));
}

namespace Framework {

namespace {

using velde::lua::Class;
using velde::lua::Convert;
using M = AnimatorManager;

// TryGetX(animator, name) -> found, value
template <typename V, bool (M::*TryGet)(velde::Animator*, const std::string&, V&) const>
int TryGetValue(lua_State* L) {
    // With a colon call the manager itself is argument 1, so the animator and the name follow at 2
    // and 3.
    M* manager = Convert<M*>::Get(L, 1);
    velde::Animator* animator = Convert<velde::Animator*>::Get(L, 2);
    const std::string name = Convert<std::string>::Get(L, 3);
    // Starts as 0, false or the empty string, so there is a second result to push even without a
    // manager: TryGetInt then gives false, 0.
    V value{};
    // A null manager ends the test before the member pointer is used.
    const bool found = manager && (manager->*TryGet)(animator, name, value);
    lua_pushboolean(L, found);
    Convert<V>::Push(L, value);
    // The number of results, in the order pushed: found first, then the value. A stored false can
    // thus be told from a missing entry by the first result.
    return 2;
}

// SetIntegerAniTypeCross(aniType) or SetIntegerAniTypeCross(name, value)
int SetIntegerAniTypeCross(lua_State* L) {
    // One script name serves two C++ overloads, so the choice between them is made here at run
    // time, by the type of the first argument after the player.
    AnimatorPlayer* player = Convert<AnimatorPlayer*>::Get(L, 1);
    if (!player) return 0;
    // Tests the exact type, since lua_isstring also accepts numbers and would send the call with
    // 12 down the branch for names. The string "12", in turn, is taken as a name and needs the
    // value after it.
    if (lua_type(L, 2) == LUA_TSTRING)
        player->SetIntegerAniTypeCross(Convert<std::string>::Get(L, 2), Convert<int32_t>::Get(L, 3));
    else
        player->SetIntegerAniTypeCross(Convert<int32_t>::Get(L, 2));
    return 0;
}

// Copies the manager's list into a plain map for the script, so adding to or removing from the
// resulting table does not alter the manager's own.
std::optional<std::map<std::string, velde::SceneObject*>> ActorList(M& m, velde::Animator* animator) {
    const M::ActorMap* actors = m.GetActorList(animator);
    // No list at all for this animator gives nil, while a list whose actors are all gone gives an
    // empty table; scripts should check for nil before they iterate.
    if (!actors) return std::nullopt;
    std::map<std::string, velde::SceneObject*> out;
    // An actor whose reference has gone null is left out. With "cup" alive and "plate" destroyed,
    // the result holds "cup" alone, though the manager's list still has both names.
    for (const auto& [name, ref] : *actors)
        if (velde::SceneObject* actor = ref.get()) out.emplace(name, actor);
    return out;
}

}  // namespace

// Declares the animation classes on the state. It should run before the first event is handed to a
// script, as PushLuaValue pushes an object of the AnimationEvent class declared here.
void RegisterAnimationBindings(velde::lua::State& state) {
    using velde::AnimationEvent;
    Class<AnimationEvent>(state, "AnimationEvent")
        .Property("functionName", &AnimationEvent::functionName)
        .Property("stringParameter", &AnimationEvent::stringParameter)
        .Property("intParameter", &AnimationEvent::intParameter)
        .Property("floatParameter", &AnimationEvent::floatParameter)
        .Property("time", &AnimationEvent::time);

    using A = velde::Animator;
    // Writes to speed go through SetSpeed instead of straight to a member. In the calls that start
    // a state, a layer left out is passed as -1 and an offset or time left out as 0; an explicit
    // layer 0 is kept apart from a missing one. The state name getters return a string of their
    // own, independent of the state info it was read from.
    Class<A>(state, "Animator")
        .Base<velde::Behaviour>()
        .Property("speed", &A::speed, [](A& a, float speed) { a.SetSpeed(speed); })
        .Property("layerCount", &A::layerCount)
        .Method("SetFloat", &A::SetFloat, {"name", "value"})
        .Method("SetInteger", &A::SetInteger, {"name", "value"})
        .Method("SetBool", &A::SetBool, {"name", "value"})
        .Method("SetTrigger", &A::SetTrigger, {"name"})
        .Method("ResetTrigger", &A::ResetTrigger, {"name"})
        .Method("GetFloat", &A::GetFloat, {"name"})
        .Method("GetInteger", &A::GetInteger, {"name"})
        .Method("GetBool", &A::GetBool, {"name"})
        .Method("HasParameter", &A::HasParameter, {"name"})
        .Method("CrossFade",
                [](A& a, const std::string& stateName, float duration, std::optional<int32_t> layer,
                   std::optional<float> offset) { a.CrossFade(stateName, duration, layer.value_or(-1), offset.value_or(0)); },
                {"stateName", "normalizedTransitionDuration", "layer", "normalizedTimeOffset"})
        .Method("CrossFadeInFixedTime",
                [](A& a, const std::string& stateName, float seconds, std::optional<int32_t> layer,
                   std::optional<float> offset) {
                    // The transition length is in seconds here, whereas CrossFade takes it
                    // normalized; the offset is normalized in both.
                    a.CrossFadeInFixedTime(stateName, seconds, layer.value_or(-1), offset.value_or(0));
                },
                {"stateName", "fixedTransitionDuration", "layer", "normalizedTimeOffset"})
        .Method("Play",
                [](A& a, const std::string& stateName, std::optional<int32_t> layer, std::optional<float> time) {
                    a.Play(stateName, layer.value_or(-1), time.value_or(0));
                },
                {"stateName", "layer", "normalizedTime"})
        .Method("HasState", &A::HasState, {"layer", "stateName"})
        .Method("IsInTransition", &A::IsInTransition, {"layer"})
        .Method("GetLayerName", &A::GetLayerName, {"layer"})
        .Method("GetLayerWeight", &A::GetLayerWeight, {"layer"})
        .Method("SetLayerWeight", &A::SetLayerWeight, {"layer", "weight"})
        .Method("GetCurrentStateName",
                [](const A& a, int32_t layer) { return std::string(a.GetCurrentAnimatorStateInfo(layer).name()); },
                {"layer"})
        .Method("GetCurrentNormalizedTime",
                [](const A& a, int32_t layer) { return a.GetCurrentAnimatorStateInfo(layer).normalizedTime; }, {"layer"})
        .Method("GetNextStateName",
                [](const A& a, int32_t layer) { return std::string(a.GetNextAnimatorStateInfo(layer).name()); },
                {"layer"});

    // Evaluate reads the curve alone and takes no account of ease, so a script that honours the
    // ease setting has to look at it separately.
    Class<AnimationCurveData>(state, "AnimationCurveData")
        .Base<velde::Asset>()
        .Property("ease", &AnimationCurveData::ease)
        .Method("Evaluate", &AnimationCurveData::Evaluate, {"t"});

    // The numbers run in groups with gaps between them: Stand6 is 6, Walk1 is 11 and Walk2 is 12.
    // Scripts should therefore use the names and not count on from one group into the next.
    Class<GameEnum::AniType>(state, "AniType").EnumConstants<GameEnum::AniType>();

    // The TryGet functions are bound with Raw because they return two values. Their true flag goes
    // with a function that finds the object itself at index 1, so the listed parameters begin at
    // index 2. The type texts are plain strings and must be kept in step with TryGetValue by hand.
    // GetActorList is bound to the ActorList helper above, which filters the manager's list.
    Class<M>(state, "AnimatorManager")
        .Base<velde::Behaviour>()
        .Method("CreateAnimatorByControllerPath", &M::CreateAnimatorByControllerPath, {"controllerPath", "go"})
        .Method("SetRunTime", &M::SetRunTime, {"animator", "isRunTime"})
        .Method("IsRunTime", &M::IsRunTime, {"animator"})
        .Method("SetString", &M::SetString, {"animator", "name", "value"})
        .Method("SetInt", &M::SetInt, {"animator", "name", "value"})
        .Method("SetFloat", &M::SetFloat, {"animator", "name", "value"})
        .Method("SetBool", &M::SetBool, {"animator", "name", "value"})
        .Raw("TryGetString", TryGetValue<std::string, &M::TryGetString>, true,
             {{"animator", "Animator"}, {"name", "string"}}, "boolean, string")
        .Raw("TryGetInt", TryGetValue<int32_t, &M::TryGetInt>, true, {{"animator", "Animator"}, {"name", "string"}},
             "boolean, integer")
        .Raw("TryGetFloat", TryGetValue<float, &M::TryGetFloat>, true, {{"animator", "Animator"}, {"name", "string"}},
             "boolean, number")
        .Raw("TryGetBool", TryGetValue<bool, &M::TryGetBool>, true, {{"animator", "Animator"}, {"name", "string"}},
             "boolean, boolean")
        .Method("AddActor", &M::AddActor, {"animator", "name", "go"})
        .Method("RemoveActor", &M::RemoveActor, {"animator", "name"})
        .Method("ClearActors", &M::ClearActors, {"animator"})
        .Method("GetActorList", ActorList, {"animator"})
        .Method("GetActor", &M::GetActor, {"animator", "name"})
        .Method("FindActorOfAnimator", &M::FindActorOfAnimator, {"animator", "name"});

    using P = AnimatorPlayer;
    // The getter unwraps the stored reference, so a script reads nil when there is no animator to
    // refer to. SetIntegerAniTypeCross is bound with Raw to reach both of its overloads.
    Class<P>(state, "AnimatorPlayer")
        .Base<velde::Behaviour>()
        .Property("_animator", [](const P& p) { return p._animator.get(); },
                  [](P& p, velde::Animator* animator) { p._animator = animator; })
        .Method("SetIntegerAniType", &P::SetIntegerAniType, {"aniType", "transitionDuration"})
        .Method("SetInteger", &P::SetInteger, {"aniIdx", "transitionDuration"})
        .Method("SetIntegerAniTypeNoCross", &P::SetIntegerAniTypeNoCross, {"aniType"})
        .Raw("SetIntegerAniTypeCross", SetIntegerAniTypeCross, true, {{"aniTypeOrName", "integer|string"}, {"value", "integer|nil"}})
        .Method("GetInteger", &P::GetInteger)
        .Method("SetSpeed", &P::SetSpeed, {"speed"})
        .Method("IsPlaying", &P::IsPlaying, {"name"});

    using U = UIAnimatorPlayer;
    // SetInteger takes a state name here besides the index, unlike the method of that name on
    // AnimatorPlayer. OnUIAnimationEnd appears twice: as a method that a script can call and as a
    // script event that it can define.
    Class<U>(state, "UIAnimatorPlayer")
        .Base<velde::Behaviour>()
        .Property("_animator", [](const U& p) { return p._animator.get(); },
                  [](U& p, velde::Animator* animator) { p._animator = animator; })
        .Method("SetInteger", &U::SetInteger, {"aniIdx", "stateName", "transitionDuration"})
        .Method("SetSpeed", &U::SetSpeed, {"speed"})
        .Method("OnUIAnimationEnd", &U::OnUIAnimationEnd, {"endAniIdx"})
        .ScriptEvent("OnUIAnimationEnd", {{"endAniIdx", "integer"}}, "a UI clip ended");

    // These names match the default values of the listener's four string fields. The fields decide
    // which event is raised, so a listener with a changed field raises a different name from the
    // one declared here.
    Class<AnimationEventListener>(state, "AnimationEventListener")
        .Base<velde::Behaviour>()
        .ScriptEvent("OnAnimationEvent", {{"e", "AnimationEvent"}}, "a clip event named so")
        .ScriptEvent("OnAnimationEventSendStringParameter", {{"value", "string"}}, "a clip event named so")
        .ScriptEvent("OnAnimationEventSendIntParameter", {{"value", "integer"}}, "a clip event named so")
        .ScriptEvent("OnAnimationEventSendFloatParameter", {{"value", "number"}}, "a clip event named so");

    using E = AnimationEffectEventListener;
    // Get adds another listener on each call, so a script has to keep the one it received in order
    // to call RemoveListener on it later.
    Class<E>(state, "AnimationEffectEventListener")
        .Base<velde::Behaviour>()
        .Static("Get", &E::Get, {"go"})
        .Method("AddListener",
                [](E& e, velde::lua::FunctionRef luaHandler, velde::lua::TableRef luaHandlerObj) {
                    // AddListener is overloaded in C++, so its plain address would be ambiguous;
                    // the lambda selects the form that takes a script function and a table.
                    e.AddListener(std::move(luaHandler), std::move(luaHandlerObj));
                },
                {"luaHandler", "luaHandlerObj"})
        .Method("RemoveListener", &E::RemoveListener)
        .Method("OnAnimationEffectEvent",
                [](E& e, std::shared_ptr<AnimationEvent> event) {
                    // The method takes a reference, so a nil event is dropped here. Otherwise a
                    // call from a script runs the same path as a clip event: the native handler
                    // first, then the script function.
                    if (event) e.OnAnimationEffectEvent(*event);
                },
                {"e"});
}

}  // namespace Framework
