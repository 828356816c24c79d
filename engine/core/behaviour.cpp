/*
 * Switches behaviours on and off and ties their tasks to them, working on the current engine
 * state.
 */
#include "engine/core/behaviour.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene_object.h"

namespace velde {

// Only the hooks and the enabled flag are copied. Awake and Start flags, list slots and tasks keep
// their defaults, so the copy goes through its own lifecycle.
Behaviour::Behaviour(const Behaviour& other)
    : Component(other), frame_hooks_(other.frame_hooks_), enabled_(other.enabled_) {}

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored even when the checks below return early, so the choice is kept for a later
    // activation.
    enabled_ = enabled;
    SceneObject* owner = sceneObject();
    if (!owner || destroying_ || !alive()) return;
    detail::BusyScope busy(detail::CurrentState());
    if (enabled) {
        if (owner->activeInHierarchy()) SceneObject::WakeBehaviour(this);
    } else if (active_index_ >= 0) {
        SceneObject::SleepBehaviour(this);
    }
}

TaskHandle Behaviour::StartTask(Task task) {
    SceneObject* owner = sceneObject();
    if (!alive() || destroying_ || !owner || !owner->activeInHierarchy()) {
        Log::Error("Task couldn't be started because '{0}' is inactive or destroyed", name());
        return {};
    }
    return detail::StartTaskOn(detail::CurrentState(), std::move(task), this);
}

void Behaviour::StopTask(TaskHandle handle) {
    if (!handle) return;
    for (uint64_t id : tasks_)
        if (id == handle.id) {
            detail::StopTaskIn(detail::CurrentState(), id);
            // Returning here also ends the walk over tasks_, which stopping a task may change.
            return;
        }
}

void Behaviour::StopAllTasks() {
    if (tasks_.empty()) return;
    auto& s = detail::CurrentState();
    // The ids are moved out first, so the loop doesn't depend on changes to tasks_ while tasks
    // stop.
    auto ids = std::move(tasks_);
    tasks_.clear();
    for (uint64_t id : ids) detail::StopTaskIn(s, id);
}

}  // namespace velde
