/*
 * Makes animators from controller assets, keeps named values and named actors per animator, and
 * registers the animation types and components that content uses. The typed setters and getters go
 * through the templates Set and TryGet, which work on maps keyed first by the animator's instance
 * id and then by name. Actors sit in a similar table of weak references, which FindActorOfAnimator
 * asks before it searches the scene. An animator made here also gets the bool "RunTime" in the
 * same tables, and AutoDestroy reads it back through IsRunTime.
 */
#include "framework/scene/animator_manager.h"

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "framework/base/services.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/resource_manager.h"
#include "framework/scene/animation_curve_data.h"
#include "framework/scene/animation_event_listener.h"
#include "framework/scene/animator_player.h"
#include "framework/scene/auto_destroy.h"

namespace Framework {

namespace {

// The output is reset before anything else, so a caller that ignores the result reads an empty
// string, 0 or false and not its old content. Both levels are searched with find, so a query for
// an unknown animator or name creates no entry.
template <typename Map, typename V>
bool TryGet(const Map& table, velde::Animator* animator, const std::string& name, V& value) {
    value = V{};
    if (!animator) return false;
    auto it = table.find(animator->GetInstanceID());
    if (it == table.end()) return false;
    auto entry = it->second.find(name);
    if (entry == it->second.end()) return false;
    value = entry->second;
    return true;
}

// The subscript creates the animator's inner map on first use, and insert_or_assign replaces a
// value already stored under the name, so the last write wins. A null animator is ignored.
template <typename Map, typename V>
void Set(Map& table, velde::Animator* animator, const std::string& name, V value) {
    if (!animator) return;
    table[animator->GetInstanceID()].insert_or_assign(name, std::move(value));
}

}  // namespace

void RegisterAnimationContent() {
    velde::RegisterAnimationTypes();

    velde::AssetTypeInfo curveData;
    curveData.fullName = std::string(AnimationCurveData::kTypeName);
    curveData.baseName = std::string(velde::DataAsset::kTypeName);
    curveData.decodesFrom = {std::string(velde::DataAsset::kTypeName)};
    // The bytes are handed over to the parser, so src.bytes must not be read after that call. When
    // parsing fails, the reason is logged with the asset path and the caller receives null.
    curveData.decoder = [](velde::AssetSource& src) -> std::unique_ptr<velde::Object> {
        std::string error;
        auto data = AnimationCurveData::FromJson(velde::AssetNameFromPath(src.assetPath), std::string(src.assetPath),
                                                 std::move(src.bytes), &error);
        if (!data) velde::Log::Error("Animation curve data {0} cannot be read: {1}", src.assetPath, error);
        return data;
    };
    velde::AssetTypeRegistry::Register(std::move(curveData));

    velde::ComponentRegistry::Register<AnimatorPlayer>("AnimatorPlayer")
        .Field("_animator", &AnimatorPlayer::_animator)
        .Field("_aniParamName", &AnimatorPlayer::_aniParamName);
    velde::ComponentRegistry::Register<UIAnimatorPlayer>("UIAnimatorPlayer")
        .Field("_animator", &UIAnimatorPlayer::_animator)
        .Field("_aniParamName", &UIAnimatorPlayer::_aniParamName)
        .Field("_onUIAnimationEndFunc", &UIAnimatorPlayer::_onUIAnimationEndFunc);
    velde::ComponentRegistry::Register<AnimationEventListener>("AnimationEventListener");
    velde::ComponentRegistry::Register<AnimationEffectEventListener>("AnimationEffectEventListener");
    // Only the two settings are registered; _curTime needs no stored value because OnStateEnter
    // sets it to 0.
    velde::StateBehaviourRegistry::Register<StateBehaviour::AutoDestroy>("AutoDestroy")
        .Field("_waitingTime", &StateBehaviour::AutoDestroy::_waitingTime)
        .Field("_runtimeOnly", &StateBehaviour::AutoDestroy::_runtimeOnly);
}

void AnimatorManager::Awake() { RegisterAnimationContent(); }

// The controller is loaded first, then the animator is found or added, given the controller and
// marked. If the load fails, SetController still runs with null, so an animator that go already
// had does not keep its earlier controller.
velde::Animator* AnimatorManager::CreateAnimatorByControllerPath(const std::string& controllerPath,
                                                                 velde::SceneObject* go) {
    if (!go) go = velde::SceneObject::Create();
    velde::AnimatorController* controller = nullptr;
    if (ResourceManager* resources = Services::Current().resourceManager.get()) {
        // The dynamic_cast leaves controller null when the path leads to an asset of another type,
        // which is then treated like a failed load.
        if (auto handle = resources->LoadAssetByPath(controllerPath, velde::AnimatorController::kTypeName))
            controller = dynamic_cast<velde::AnimatorController*>(handle->GetAsset(go));
    }
    // Asked after the load and before any component is touched, so an object that has been
    // destroyed by then gets no animator and the caller receives null.
    if (!go->alive()) return nullptr;
    velde::Animator* animator = go->GetComponent<velde::Animator>();
    if (!animator) animator = go->AddComponent<velde::Animator>();
    if (!animator) return nullptr;
    animator->SetController(controller);
    // Without this mark an AutoDestroy state with _runtimeOnly on would leave the object alive.
    SetRunTime(animator, true);
    return animator;
}

bool AnimatorManager::IsRunTime(velde::Animator* animator) const {
    bool value = false;
    // Both halves are needed: the first is false when no mark was ever stored, the second when
    // SetRunTime stored false.
    return TryGetBool(animator, kRunTime, value) && value;
}

// Each value type has a table of its own, so one animator can hold a string and an int under the
// same name without a clash, and a getter finds only what the setter of its type stored.
void AnimatorManager::SetString(velde::Animator* a, const std::string& name, const std::string& value) {
    Set(_stringParam, a, name, value);
}
void AnimatorManager::SetInt(velde::Animator* a, const std::string& name, int32_t value) { Set(_intParam, a, name, value); }
void AnimatorManager::SetFloat(velde::Animator* a, const std::string& name, float value) { Set(_floatParam, a, name, value); }
void AnimatorManager::SetBool(velde::Animator* a, const std::string& name, bool value) { Set(_boolParam, a, name, value); }

bool AnimatorManager::TryGetString(velde::Animator* a, const std::string& name, std::string& value) const {
    return TryGet(_stringParam, a, name, value);
}
bool AnimatorManager::TryGetInt(velde::Animator* a, const std::string& name, int32_t& value) const {
    return TryGet(_intParam, a, name, value);
}
bool AnimatorManager::TryGetFloat(velde::Animator* a, const std::string& name, float& value) const {
    return TryGet(_floatParam, a, name, value);
}
bool AnimatorManager::TryGetBool(velde::Animator* a, const std::string& name, bool& value) const {
    return TryGet(_boolParam, a, name, value);
}

void AnimatorManager::AddActor(velde::Animator* animator, const std::string& name, velde::SceneObject* go) {
    if (!animator) return;
    ActorMap& actors = _actorGroup[animator->GetInstanceID()];
    // The key decides, not the reference: a name whose actor has since been destroyed still counts
    // as taken until RemoveActor or ClearActors frees it.
    if (actors.contains(name)) {
        velde::Log::Warning("设置演员{0}无效，原因：重复添加演员。", name);
        return;
    }
    actors.emplace(name, velde::Ref<velde::SceneObject>(go));
}

void AnimatorManager::RemoveActor(velde::Animator* animator, const std::string& name) {
    if (!animator) return;
    auto it = _actorGroup.find(animator->GetInstanceID());
    // Erases the name but keeps the animator's table, so after the last actor is removed
    // GetActorList returns an empty map, while after ClearActors it returns null.
    if (it != _actorGroup.end()) it->second.erase(name);
}

void AnimatorManager::ClearActors(velde::Animator* animator) {
    if (animator) _actorGroup.erase(animator->GetInstanceID());
}

// The pointer leads into _actorGroup itself. Adding or removing actors changes the map the caller
// is looking at, and ClearActors for this animator ends its life, so it should not be kept across
// such calls.
const AnimatorManager::ActorMap* AnimatorManager::GetActorList(velde::Animator* animator) const {
    if (!animator) return nullptr;
    auto it = _actorGroup.find(animator->GetInstanceID());
    return it == _actorGroup.end() ? nullptr : &it->second;
}

velde::SceneObject* AnimatorManager::GetActor(velde::Animator* animator, const std::string& name) const {
    const ActorMap* actors = GetActorList(animator);
    if (!actors) return nullptr;
    auto it = actors->find(name);
    return it == actors->end() ? nullptr : it->second.get();
}

// GetActor returns null both for an unknown name and for a destroyed actor, so either case moves
// on to the scene search. An empty name skips both lookups, and a null animator ends the call
// before them.
velde::SceneObject* AnimatorManager::FindActorOfAnimator(velde::Animator* animator, const std::string& name) const {
    if (!animator) return nullptr;
    if (!name.empty()) {
        if (velde::SceneObject* actor = GetActor(animator, name)) return actor;
        if (velde::SceneObject* found = velde::SceneObject::Find(name)) return found;
    }
    return animator->sceneObject();
}

}  // namespace Framework
