#pragma once
// AutoDestroy: a state behaviour that destroys the animated object a while after its state is
// entered: once the time spent in the state exceeds _waitingTime, when _runtimeOnly is off or
// the animator was made by the animator manager (marked "RunTime").

#include "engine/animation/state_behaviour.h"

namespace Framework::StateBehaviour {

class AutoDestroy : public velde::StateMachineBehaviour {
public:
    float _waitingTime = 1;
    bool _runtimeOnly = true;
    float _curTime = 0;

    void OnStateEnter(velde::Animator& animator, const velde::AnimatorStateInfo& state, int layerIndex) override;
    void OnStateUpdate(velde::Animator& animator, const velde::AnimatorStateInfo& state, int layerIndex) override;
};

}  // namespace Framework::StateBehaviour
