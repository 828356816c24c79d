#pragma once
// AnimatorManager: the manager on the "App" object that makes animators from controller
// assets and keeps, per animator (by instance id), side tables of named values and of named
// actors (scene objects that take part in an animation, held weakly).
//
// The tables are the manager's own, not the animator's parameters. Value tables keep their
// entries for the manager's lifetime; actor entries go only through RemoveActor and
// ClearActors, and a destroyed actor reads as absent. The bool "RunTime" marks an animator
// made by CreateAnimatorByControllerPath.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velde {
class Animator;
class SceneObject;
}  // namespace velde

namespace Framework {

class AnimatorManager : public velde::Behaviour {
public:
    using ActorMap = std::map<std::string, velde::Ref<velde::SceneObject>, std::less<>>;

    // The animation types (engine and framework) become known to content here.
    void Awake() override;

    // go (a new empty object when null) gets an animator (its own if it has one) with the
    // controller at controllerPath, loaded through the resource manager and bound to go;
    // without a controller when the path does not load. The animator is marked "RunTime".
    velde::Animator* CreateAnimatorByControllerPath(const std::string& controllerPath, velde::SceneObject* go);

    void SetRunTime(velde::Animator* animator, bool isRunTime) { SetBool(animator, kRunTime, isRunTime); }
    bool IsRunTime(velde::Animator* animator) const;

    void SetString(velde::Animator* animator, const std::string& name, const std::string& value);
    void SetInt(velde::Animator* animator, const std::string& name, int32_t value);
    void SetFloat(velde::Animator* animator, const std::string& name, float value);
    void SetBool(velde::Animator* animator, const std::string& name, bool value);
    // True and the value when stored; false and the empty value otherwise.
    bool TryGetString(velde::Animator* animator, const std::string& name, std::string& value) const;
    bool TryGetInt(velde::Animator* animator, const std::string& name, int32_t& value) const;
    bool TryGetFloat(velde::Animator* animator, const std::string& name, float& value) const;
    bool TryGetBool(velde::Animator* animator, const std::string& name, bool& value) const;

    // A name registered twice logs a warning and keeps the first registration.
    void AddActor(velde::Animator* animator, const std::string& name, velde::SceneObject* go);
    void RemoveActor(velde::Animator* animator, const std::string& name);
    void ClearActors(velde::Animator* animator);
    // Null when the animator has no actor table.
    const ActorMap* GetActorList(velde::Animator* animator) const;
    // The actor, when registered and still alive.
    velde::SceneObject* GetActor(velde::Animator* animator, const std::string& name) const;
    // A non-empty name: the live actor of that name, else the active object of that name the
    // engine finds; otherwise (and when neither exists) the animator's own object.
    velde::SceneObject* FindActorOfAnimator(velde::Animator* animator, const std::string& name) const;

    static constexpr const char* kRunTime = "RunTime";

private:
    template <typename V>
    using Table = std::unordered_map<int32_t, std::map<std::string, V, std::less<>>>;

    Table<std::string> _stringParam;
    Table<int32_t> _intParam;
    Table<float> _floatParam;
    Table<bool> _boolParam;
    std::unordered_map<int32_t, ActorMap> _actorGroup;
};

// Registers the animation asset types, components and state behaviours of the engine and
// the framework (AnimatorManager::Awake does it; tests may call it first). Idempotent.
void RegisterAnimationContent();

}  // namespace Framework
