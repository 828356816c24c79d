/*
 * Sends a navigation agent to destinations and tells the scripts when it arrives. Setters called
 * before Awake store their value and raise a flag, and Awake replays them once the agent is known.
 * A walk starts in WalkTo, which sets _destUpdate; FixedUpdate watches the agent while that flag
 * is set, then stops it and raises the event.
 */
#include "framework/scene/nav_mesh_agent_controller.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "framework/base/script_events.h"

#include <algorithm>

namespace Framework {

void NavMeshAgentController::Awake() {
    // Set before the replay below, because the setters test this flag; if it were still false,
    // SetSpeed would only store the value again.
    _waitAwakeFinish = true;
    if (!_navMeshAgent) {
        _navMeshAgent = GetComponent<velde::NavMeshAgent>();
        if (velde::NavMeshAgent* agent = _navMeshAgent.get()) {
            agent->updateRotation = true;
            ApplyAvoidance();
        }
    }
    if (_waitSetSpeed) {
        _waitSetSpeed = false;
        SetSpeed(_tempSpeed);
        _tempSpeed = 0.0f;
    }
    if (_waitSetAngularSpeed) {
        _waitSetAngularSpeed = false;
        SetAngularSpeed(_tempAngularSpeed);
        _tempAngularSpeed = 0.0f;
    }
    // The destination is replayed before the stop because WalkTo releases the agent. A kept
    // Stop(true) therefore holds even if the script called it before SetDestination.
    if (_waitSetDest) {
        _waitSetDest = false;
        WalkTo(_tempDest);
        _tempDest = glm::vec3(0.0f);
    }
    if (_waitSetStop) {
        _waitSetStop = false;
        StopAgent(_tempStop);
        _tempStop = false;
    }
    if (_waitSetStopDist) {
        _waitSetStopDist = false;
        SetStoppingDistance(_tempStoppingDistance);
        _tempStoppingDistance = 0.0f;
    }
}

void NavMeshAgentController::OnDestroy() { _navMeshAgent.reset(); }

void NavMeshAgentController::ApplyAvoidance() {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    if (!agent) return;
    // The setting is an int from scene data or scripts, so it is clamped to 0 to 4 before the
    // cast: 7 becomes 4 and -1 becomes 0. The priority is passed on as given.
    agent->obstacleAvoidanceType = velde::ObstacleAvoidanceType(std::clamp(_obstacleAvoidanceType, 0, 4));
    agent->avoidancePriority = _avoidancePriority;
}

void NavMeshAgentController::SetSpeed(float speed) {
    if (!_waitAwakeFinish) {
        _tempSpeed = speed;
        _waitSetSpeed = true;
        return;
    }
    if (velde::NavMeshAgent* agent = _navMeshAgent.get()) agent->speed = speed;
}

void NavMeshAgentController::SetAngularSpeed(float speed) {
    if (!_waitAwakeFinish) {
        _tempAngularSpeed = speed;
        _waitSetAngularSpeed = true;
        return;
    }
    if (velde::NavMeshAgent* agent = _navMeshAgent.get()) agent->angularSpeed = speed;
}

void NavMeshAgentController::SetDestination(float x, float y, float z) {
    if (!_waitAwakeFinish) {
        _tempDest = {x, y, z};
        _waitSetDest = true;
        return;
    }
    WalkTo({x, y, z});
}

void NavMeshAgentController::Stop(bool isStop) {
    if (!_waitAwakeFinish) {
        _tempStop = isStop;
        _waitSetStop = true;
        return;
    }
    StopAgent(isStop);
}

// Needs no waiting flag: the values live in the fields, and Awake applies them when it looks up
// the agent. With an agent already assigned they take effect at once.
void NavMeshAgentController::SetAvoidance(int obstacleAvoidanceType, int avoidancePriority) {
    _obstacleAvoidanceType = obstacleAvoidanceType;
    _avoidancePriority = avoidancePriority;
    ApplyAvoidance();
}

void NavMeshAgentController::SetStoppingDistance(float stoppingDistance) {
    if (!_waitAwakeFinish) {
        _tempStoppingDistance = stoppingDistance;
        _waitSetStopDist = true;
        return;
    }
    if (velde::NavMeshAgent* agent = _navMeshAgent.get()) agent->stoppingDistance = stoppingDistance;
}

float NavMeshAgentController::GetRemainingDistance() const {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    return agent ? agent->path().Length() : 0.0f;
}

void NavMeshAgentController::SetBaseOffset(float offset) {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    if (agent && agent->baseOffset != offset) agent->baseOffset = offset;
}

float NavMeshAgentController::GetBaseOffset() const {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    return agent ? agent->baseOffset : 0.0f;
}

void NavMeshAgentController::SetAgentEnabled(bool enabled) {
    if (velde::NavMeshAgent* agent = _navMeshAgent.get()) agent->SetEnabled(enabled);
}

void NavMeshAgentController::WalkTo(const glm::vec3& destination) {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    if (agent && agent->isOnNavMesh() && agent->isActiveAndEnabled()) {
        _destUpdate = true;
        // Arrival leaves the agent stopped, so without this release the next walk would not move.
        agent->SetIsStopped(false);
        agent->SetDestination(destination);
        return;
    }
    transform()->SetPosition(destination);
    RaiseScriptEvent(this, _onNavMeshAgentReach);
}

void NavMeshAgentController::StopAgent(bool isStop) {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    // A stop or resume is dropped, not kept for later, when the agent is disabled or off the mesh.
    if (agent && agent->enabled() && agent->isOnNavMesh()) agent->SetIsStopped(isStop);
}

void NavMeshAgentController::FixedUpdate() {
    velde::NavMeshAgent* agent = _navMeshAgent.get();
    // While a path is pending, the current one may be empty or belong to an earlier destination,
    // and its length would report an arrival too early.
    if (!_destUpdate || !agent || agent->pathStatus() == velde::NavMeshPathStatus::PathInvalid || agent->pathPending())
        return;
    if (GetRemainingDistance() > agent->stoppingDistance) return;
    // Being close isn't enough while the agent still moves: with a stopping distance of 0.5 and
    // 0.3 of path left, arrival waits until the velocity is exactly zero. An agent without a path
    // passes straight through.
    if (agent->hasPath() && agent->velocity() != glm::vec3(0.0f)) return;
    agent->SetIsStopped(true);
    // Cleared before the event is raised, so that a handler which calls SetDestination can start a
    // new walk; clearing it afterwards would lose that walk's arrival.
    _destUpdate = false;
    RaiseScriptEvent(this, _onNavMeshAgentReach);
}

}  // namespace Framework
