/*
 * Ties a scene object to its agent in the Detour crowd, which is reached through NavigationWorld.
 * Enabling and disabling add and remove the agent there, and slot_ is the handle both sides share.
 * The queries look the crowd agent up again on each call and read its state directly, with a
 * neutral answer when there is none, while destinations and placement are passed on to the world.
 */
#include "engine/navigation/nav_agent.h"

#include "engine/core/transform.h"
#include "engine/navigation/nav_world.h"

#include <DetourCommon.h>

#include <limits>

namespace velde {

using detail::NavigationWorld;

NavMeshAgent::NavMeshAgent() = default;

// A copy starts off the mesh, with the settings and destination of the original.
NavMeshAgent::NavMeshAgent(const NavMeshAgent& other)
    : Behaviour(other),
      agentTypeID(other.agentTypeID),
      speed(other.speed),
      angularSpeed(other.angularSpeed),
      acceleration(other.acceleration),
      stoppingDistance(other.stoppingDistance),
      radius(other.radius),
      height(other.height),
      baseOffset(other.baseOffset),
      updateRotation(other.updateRotation),
      obstacleAvoidanceType(other.obstacleAvoidanceType),
      avoidancePriority(other.avoidancePriority),
      stopped_(other.stopped_),
      has_destination_(other.has_destination_),
      destination_(other.destination_) {}

NavMeshAgent::~NavMeshAgent() {
    if (slot_)
        if (auto world = NavigationWorld::Get(false)) world->RemoveAgent(*this);
}

void NavMeshAgent::OnEnable() {
    if (auto world = NavigationWorld::Get(true)) world->AddAgent(*this);
}

void NavMeshAgent::OnDisable() {
    if (auto world = NavigationWorld::Get(false)) world->RemoveAgent(*this);
}

// Not a pure query: an agent with a slot but no crowd agent is placed here, so the answer can
// become true during this very call. An agent crossing an off-mesh connection is in another state
// and gives false.
bool NavMeshAgent::isOnNavMesh() const {
    if (!slot_) return false;
    auto world = NavigationWorld::Get(false);
    if (!world) return false;
    // A mesh registered since the agent came may carry it now.
    if (!world->CrowdAgent(*slot_)) world->Place(*slot_);
    const dtCrowdAgent* ag = world->CrowdAgent(*slot_);
    return ag && ag->state == DT_CROWDAGENT_STATE_WALKING;
}

void NavMeshAgent::SetIsStopped(bool stopped) {
    stopped_ = stopped;
    if (!stopped || !slot_) return;
    if (auto world = NavigationWorld::Get(false))
        if (dtCrowdAgent* ag = world->EditableAgent(*slot_)) {
            // Clears the actual, the desired and the avoidance-adjusted velocity, so nothing of
            // the old motion is left to read or blend from. Resuming needs no such step, only the
            // flag.
            dtVset(ag->vel, 0, 0, 0);
            dtVset(ag->dvel, 0, 0, 0);
            dtVset(ag->nvel, 0, 0, 0);
        }
}

bool NavMeshAgent::SetDestination(const glm::vec3& target) {
    auto world = NavigationWorld::Get(false);
    // The isOnNavMesh call may put the agent down first, so a destination can succeed as soon as a
    // mesh is available.
    if (!slot_ || !world || !isOnNavMesh()) {
        // Not kept: an agent put down later does not set off for it.
        if (slot_) slot_->failed = true;
        return false;
    }
    return world->SetDestination(*slot_, target);
}

void NavMeshAgent::ResetPath() {
    // Cleared before the slot is checked, so an agent without one forgets its destination too.
    has_destination_ = false;
    if (!slot_) return;
    if (auto world = NavigationWorld::Get(false)) world->ResetPath(*slot_);
}

bool NavMeshAgent::Warp(const glm::vec3& position) {
    if (!slot_) return false;
    auto world = NavigationWorld::Get(false);
    if (!world) return false;
    // Place is given only the slot, so the object must be moved first. With baseOffset 1, a
    // position at height 0 puts the object at height 1. The object stays moved even when Place
    // fails.
    transform()->SetPosition(position + glm::vec3(0, baseOffset, 0));
    return world->Place(*slot_);
}

bool NavMeshAgent::pathPending() const {
    auto world = NavigationWorld::Get(false);
    const dtCrowdAgent* ag = slot_ && world ? world->CrowdAgent(*slot_) : nullptr;
    return ag && (ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING || ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                  ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
}

bool NavMeshAgent::hasPath() const {
    auto world = NavigationWorld::Get(false);
    const dtCrowdAgent* ag = slot_ && world ? world->CrowdAgent(*slot_) : nullptr;
    return ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->corridor.getPathCount() > 0;
}

NavMeshPathStatus NavMeshAgent::pathStatus() const {
    // Checked first, because a refused destination may leave no crowd agent whose target state
    // could tell of the failure.
    if (slot_ && slot_->failed) return NavMeshPathStatus::PathInvalid;
    auto world = NavigationWorld::Get(false);
    const dtCrowdAgent* ag = slot_ && world ? world->CrowdAgent(*slot_) : nullptr;
    if (ag && ag->targetState == DT_CROWDAGENT_TARGET_FAILED) return NavMeshPathStatus::PathInvalid;
    // A corridor that ends in the target's own polygon reaches it; one that ends in another
    // polygon stops short and is partial.
    if (ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID)
        return ag->corridor.getLastPoly() == ag->targetRef ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
    // Also the answer when no destination was ever set, so use hasPath to tell whether there is a
    // path.
    return NavMeshPathStatus::PathComplete;
}

NavMeshPath NavMeshAgent::path() const {
    auto world = NavigationWorld::Get(false);
    if (!slot_ || !world) return {};
    return world->PathOf(*slot_);
}

float NavMeshAgent::remainingDistance() const {
    // Infinity keeps a test such as remainingDistance() <= stoppingDistance from reading as
    // arrived before the path is known.
    if (!hasPath() || pathPending()) return std::numeric_limits<float>::infinity();
    return path().Length();
}

glm::vec3 NavMeshAgent::velocity() const {
    auto world = NavigationWorld::Get(false);
    const dtCrowdAgent* ag = slot_ && world ? world->CrowdAgent(*slot_) : nullptr;
    return ag ? glm::vec3(ag->vel[0], ag->vel[1], ag->vel[2]) : glm::vec3(0.0f);
}

glm::vec3 NavMeshAgent::nextPosition() const {
    auto world = NavigationWorld::Get(false);
    const dtCrowdAgent* ag = slot_ && world ? world->CrowdAgent(*slot_) : nullptr;
    // Without a crowd agent the offset is taken off the object's position: an object at height 3
    // with baseOffset 1 gives 2.
    return ag ? glm::vec3(ag->npos[0], ag->npos[1], ag->npos[2]) : transform()->position() - glm::vec3(0, baseOffset, 0);
}

}  // namespace velde
