#pragma once
// NavMeshAgentController: the scripts' handle on a scene object's navigation agent. Settings
// given before the behaviour wakes are kept and applied once it has (speed, turning speed,
// destination, stop, stopping distance, in that order); a walk to a destination reports its
// arrival once, when the agent stands within its stopping distance of the path's end (or has
// no path). A destination the agent cannot walk to (it is off the mesh or disabled) moves the
// object there at once and reports arrival straight away.

#include "engine/core/behaviour.h"
#include "engine/navigation/nav_agent.h"

#include <glm/glm.hpp>

#include <string>

namespace Framework {

class NavMeshAgentController : public velde::Behaviour {
public:
    bool _waitAwakeFinish = false;
    velde::Ref<velde::NavMeshAgent> _navMeshAgent;
    float _tempSpeed = 0.0f;
    bool _waitSetSpeed = false;
    float _tempAngularSpeed = 0.0f;
    bool _waitSetAngularSpeed = false;
    glm::vec3 _tempDest{0.0f};
    bool _waitSetDest = false;
    bool _destUpdate = false;
    bool _tempStop = false;
    bool _waitSetStop = false;
    float _tempStoppingDistance = 0.0f;
    bool _waitSetStopDist = false;
    int _obstacleAvoidanceType = 0;
    int _avoidancePriority = 50;
    std::string _onNavMeshAgentReach = "OnNavMeshAgentReach";

    void SetSpeed(float speed);
    void SetAngularSpeed(float speed);
    void SetDestination(float x, float y, float z);
    void Stop(bool isStop);
    void SetAvoidance(int obstacleAvoidanceType, int avoidancePriority);
    void SetStoppingDistance(float stoppingDistance);
    // The length of the agent's current path, corner to corner; 0 without an agent.
    float GetRemainingDistance() const;
    void SetBaseOffset(float offset);
    float GetBaseOffset() const;
    void SetAgentEnabled(bool enabled);

    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void WalkTo(const glm::vec3& destination);
    void StopAgent(bool isStop);
    void ApplyAvoidance();
};

}  // namespace Framework
