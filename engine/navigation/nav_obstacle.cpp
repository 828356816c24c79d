/*
 * Ties an obstacle component to the navigation world: enabling registers it, disabling or
 * destroying takes it out, and a copy carries the settings but not the slot, so it starts
 * unregistered.
 */
#include "engine/navigation/nav_obstacle.h"

#include "engine/navigation/nav_world.h"

namespace velde {

using detail::NavigationWorld;

NavMeshObstacle::NavMeshObstacle() = default;

NavMeshObstacle::NavMeshObstacle(const NavMeshObstacle& other)
    : Behaviour(other),
      shape(other.shape),
      center(other.center),
      size(other.size),
      radius(other.radius),
      height(other.height),
      carving_(other.carving_) {}

// A slot means that a world still lists this object; a world that goes first clears it.
NavMeshObstacle::~NavMeshObstacle() {
    if (slot_)
        if (auto world = NavigationWorld::Get(false)) world->RemoveObstacle(*this);
}

// The cut itself is made (and taken back) in the next fixed step.
void NavMeshObstacle::OnEnable() {
    if (auto world = NavigationWorld::Get(true)) world->AddObstacle(*this);
}

void NavMeshObstacle::OnDisable() {
    if (auto world = NavigationWorld::Get(false)) world->RemoveObstacle(*this);
}

void NavMeshObstacle::SetCarving(bool carving) { carving_ = carving; }

}  // namespace velde
