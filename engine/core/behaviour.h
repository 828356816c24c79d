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

protected:
    Behaviour() = default;
    Behaviour(const Behaviour& other);

private:
    friend class SceneObject;
    friend class Engine;
    friend struct detail::Lifecycle;
    friend struct detail::TaskOwnerAccess;
    friend void DestroyImmediate(Object*);

    bool enabled_ = true;
    bool awakened_ = false;
    bool started_ = false;
    int32_t active_index_ = -1;  // slot in the engine's list of active behaviours
    int32_t start_index_ = -1;   // slot in the engine's list of behaviours waiting for Start
    std::vector<uint64_t> tasks_;
};

}  // namespace velde
