#pragma once
// Behaviour: a component with lifecycle hooks the engine calls.
//
// Order: Awake when added to an active object (else on its first activation); OnEnable
// whenever it becomes active and enabled; Start once, before the first fixed step or
// Update it takes part in (a behaviour added during Update starts on the next frame);
// then FixedUpdate per fixed step, Update and LateUpdate per frame; OnDisable when it
// stops being active and enabled; OnDestroy on destruction (only after Awake).

#include "engine/core/component.h"
#include "engine/core/task.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace velde {

class MessageHandlers;

namespace detail {
struct Lifecycle;
struct TaskOwnerAccess;
}
void DestroyImmediate(Object* object);

class Behaviour : public Component {
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    // The messages this behaviour's type takes by name (engine/core/message.h); none by default.
    virtual const MessageHandlers* messageHandlers() const { return nullptr; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return active_index_ >= 0; }

    // Runs the task at once up to its first wait; refused (empty handle, error line) while
    // the behaviour's object is inactive. Disabling the behaviour does not stop its tasks;
    // deactivating its object or destroying it does.
    TaskHandle StartTask(Task task);
    void StopTask(TaskHandle handle);
    void StopAllTasks();

    // The per-frame hooks a behaviour type overrides; the engine's passes call only those.
    // AddComponent<T> (and instantiation copies) know them; a behaviour made any other way
    // has all three called.
    enum FrameHook : uint8_t { kFixedUpdateHook = 1, kUpdateHook = 2, kLateUpdateHook = 4, kAllFrameHooks = 7 };
    template <typename T>
    static constexpr uint8_t FrameHooksOf();

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& other);

private:
    friend class SceneObject;
    friend class Engine;
    friend struct detail::Lifecycle;
    friend struct detail::TaskOwnerAccess;
    friend void DestroyImmediate(Object*);

    uint8_t frame_hooks_ = kAllFrameHooks;
    bool enabled_ = true;
    bool awakened_ = false;
    bool started_ = false;
    int32_t active_index_ = -1;  // slot in the engine's list of active behaviours
    int32_t start_index_ = -1;   // slot in the engine's list of behaviours waiting for Start
    std::vector<uint64_t> tasks_;
};

template <typename T>
constexpr uint8_t Behaviour::FrameHooksOf() {
    // &T::Update names the declaration nearest T: a member of Behaviour itself means that no
    // class on the way overrides it. A hook that cannot be named from here (an override made
    // private or protected) is an override.
    using Base = void (Behaviour::*)();
    uint8_t hooks = 0;
    if constexpr (requires { &T::FixedUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), Base>) hooks |= kFixedUpdateHook;
    } else {
        hooks |= kFixedUpdateHook;
    }
    if constexpr (requires { &T::Update; }) {
        if constexpr (!std::is_same_v<decltype(&T::Update), Base>) hooks |= kUpdateHook;
    } else {
        hooks |= kUpdateHook;
    }
    if constexpr (requires { &T::LateUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Base>) hooks |= kLateUpdateHook;
    } else {
        hooks |= kLateUpdateHook;
    }
    return hooks;
}

}  // namespace velde
