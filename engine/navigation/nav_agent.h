#pragma once
// NavMeshAgent: a scene object that walks the registered navigation meshes.
//
// While enabled on an active object the agent stands on the mesh nearest below or above its
// position (within its height), if there is one: then isOnNavMesh() is true and it takes part
// in the crowd of that mesh. In every fixed step after the physics the crowd steers the agents
// along their paths, keeps them apart (by their obstacle-avoidance quality) and moves their
// objects; an agent whose object was moved from outside is put down where it now is.
//
// Movement: the speed is approached with the acceleration. Once the rest of the path is no
// longer than the stopping distance the agent brakes with its acceleration until its velocity
// is zero; an agent within 2 cm of its path's end stands exactly on it. A stopped agent keeps
// its path and stands still at once (velocity zero).

#include "engine/core/behaviour.h"
#include "engine/navigation/navigation.h"

#include <glm/glm.hpp>

#include <memory>

namespace velde {

namespace detail {
struct AgentSlot;
class NavigationWorld;
}  // namespace detail

// Quality of the steering around other agents; None switches it off.
enum class ObstacleAvoidanceType { NoObstacleAvoidance = 0, LowQuality = 1, MedQuality = 2, GoodQuality = 3, HighQuality = 4 };

class NavMeshAgent : public Behaviour {
public:
    NavMeshAgent();
    NavMeshAgent(const NavMeshAgent& other);
    ~NavMeshAgent() override;

    void OnEnable() override;
    void OnDisable() override;

    int agentTypeID = 0;  // walks only meshes built with that agent type's settings
    float speed = 3.5f;          // m/s
    float angularSpeed = 120.0f;  // degrees/s, when updateRotation
    float acceleration = 8.0f;   // m/s²
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    // The object stands this high above the mesh.
    float baseOffset = 0.0f;
    bool updateRotation = true;
    ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::HighQuality;
    // Kept for the scripts; the crowd's steering treats every agent alike.
    int avoidancePriority = 50;

    bool isOnNavMesh() const;
    bool isStopped() const { return stopped_; }
    void SetIsStopped(bool stopped);

    // Finds a path to the point on the mesh nearest to target (within the agent's height
    // below and above and twice its radius around). False, with pathStatus() invalid, when
    // the agent is not on a mesh or nothing of a mesh is near the target. The destination is
    // kept while the agent is on a mesh: put down again (moved, disabled and enabled, a new
    // build) it walks on to it.
    bool SetDestination(const glm::vec3& target);
    glm::vec3 destination() const { return destination_; }
    // Forgets the destination and the path.
    void ResetPath();
    // Puts the agent down at position (the nearest point of a mesh); false when there is none.
    bool Warp(const glm::vec3& position);

    // A path was asked for and is still being computed.
    bool pathPending() const;
    bool hasPath() const;
    // Invalid when the destination could not be reached at all; partial when the path ends at
    // the reachable point nearest to it.
    NavMeshPathStatus pathStatus() const;
    // The current path from the agent's position to its end (empty without one).
    NavMeshPath path() const;
    // Along the current path to its end (infinity while pending or without a path).
    float remainingDistance() const;
    glm::vec3 velocity() const;
    // The agent's position on the mesh (its object stands baseOffset above it).
    glm::vec3 nextPosition() const;

    // Settings applied to the crowd in the next step (the fields above may be set directly).
    void SetSpeed(float v) { speed = v; }
    void SetAngularSpeed(float v) { angularSpeed = v; }
    void SetAcceleration(float v) { acceleration = v; }
    void SetStoppingDistance(float v) { stoppingDistance = v; }
    void SetBaseOffset(float v) { baseOffset = v; }
    void SetObstacleAvoidanceType(ObstacleAvoidanceType v) { obstacleAvoidanceType = v; }
    void SetAvoidancePriority(int v) { avoidancePriority = v; }

private:
    friend class detail::NavigationWorld;
    bool stopped_ = false;
    bool has_destination_ = false;
    glm::vec3 destination_{0.0f};
    NavMeshPathStatus requested_status_ = NavMeshPathStatus::PathComplete;
    std::shared_ptr<detail::AgentSlot> slot_;
};

}  // namespace velde
