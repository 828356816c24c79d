/*
 * Binds names to members of the agent and obstacle components, in one chained registry call for
 * each, so that stored data can set them by name.
 */
#include "engine/navigation/register.h"

#include "engine/content/component_registry.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_obstacle.h"

namespace velde {

void RegisterNavigationTypes() {
    using A = NavMeshAgent;
    ComponentRegistry::Register<A>("NavMeshAgent")
        .Field("agentTypeID", &A::agentTypeID)
        .Field("speed", &A::speed)
        .Field("angularSpeed", &A::angularSpeed)
        .Field("acceleration", &A::acceleration)
        .Field("stoppingDistance", &A::stoppingDistance)
        .Field("radius", &A::radius)
        .Field("height", &A::height)
        .Field("baseOffset", &A::baseOffset)
        .Field("updateRotation", &A::updateRotation)
        .Field("obstacleAvoidanceType", &A::obstacleAvoidanceType)
        .Field("avoidancePriority", &A::avoidancePriority);
    using O = NavMeshObstacle;
    // Carving goes through SetCarving, while the other fields are bound as plain member pointers.
    // Bound like them, it would be written without the setter running.
    ComponentRegistry::Register<O>("NavMeshObstacle")
        .Field("shape", &O::shape)
        .Field("center", &O::center)
        .Field("size", &O::size)
        .Field("radius", &O::radius)
        .Field("height", &O::height)
        .Field<bool>("carving", [](O& o, bool v) { o.SetCarving(v); });
}

}  // namespace velde
