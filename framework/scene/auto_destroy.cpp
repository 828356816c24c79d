/*
 * Adds up the time spent in an animator state and destroys the animated object once the limit is
 * passed. OnStateEnter restarts the count, so leaving and entering the state again begins a full
 * wait.
 */
#include "framework/scene/auto_destroy.h"

#include "engine/animation/animator.h"
#include "engine/core/time.h"
#include "framework/base/core.h"
#include "framework/base/services.h"
#include "framework/scene/animator_manager.h"

namespace Framework::StateBehaviour {

void AutoDestroy::OnStateEnter(velde::Animator&, const velde::AnimatorStateInfo&, int) { _curTime = 0; }

void AutoDestroy::OnStateUpdate(velde::Animator& animator, const velde::AnimatorStateInfo&, int) {
    _curTime += static_cast<float>(velde::Time::deltaTime());
    if (_curTime <= _waitingTime) return;
    AnimatorManager* manager = Services::Current().animatorManager.get();
    // With _runtimeOnly on, a missing manager means the object stays.
    if (!_runtimeOnly || (manager && manager->IsRunTime(&animator))) Core::DestroySceneObject(animator.sceneObject());
}

}  // namespace Framework::StateBehaviour
