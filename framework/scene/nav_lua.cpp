// Navigation for the scripts: agents sent to destinations, meshes built at run time around a
// centre, and path queries.
//
//   local walker = go:GetComponent(NavMeshAgentController); walker:SetSpeed(3); walker:SetDestination(4, 0, 2)
//   function NavMeshAgentController:OnNavMeshAgentReach() ... end
//   builder:AddRuntimeMeshFilterBySceneObject(ground); builder:UpdateNavMeshData()
//   local corners = NavMeshUtil.GetNavMeshPathCorners(from, to)
#include "framework/scene/nav_lua.h"

#include "engine/content/component_registry.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_obstacle.h"
#include "engine/navigation/register.h"
#include "engine/render/renderer.h"
#include "framework/scene/nav_mesh_agent_controller.h"
#include "framework/scene/nav_mesh_runtime_build.h"
#include "framework/scene/nav_mesh_util.h"
#include "lua/binding.h"

namespace Framework {

// Registers the navigation behaviours on two levels. The component registry names the types and
// the fields that scene data can fill; the script classes built on top expose methods, properties
// and events. Fields left out of the registry, such as the builder's mesh list or the controller's
// waiting flags, are run-time state that only code changes. The strings are what scenes and
// scripts refer to, so renaming one breaks the content that uses it.
void RegisterNavComponents() {
    using velde::ComponentRegistry;
    velde::RegisterNavigationTypes();
    using C = NavMeshAgentController;
    // An agent assigned through _navMeshAgent makes the controller's Awake skip its own lookup,
    // and with it the rotation flag and the avoidance settings. The two avoidance fields therefore
    // take effect in Awake only when the agent is found there.
    ComponentRegistry::Register<C>("NavMeshAgentController")
        .Field("_navMeshAgent", &C::_navMeshAgent)
        .Field("_obstacleAvoidanceType", &C::_obstacleAvoidanceType)
        .Field("_avoidancePriority", &C::_avoidancePriority)
        .Field("_onNavMeshAgentReach", &C::_onNavMeshAgentReach);
    using B = NavMeshRuntimeBuild;
    // The mesh list isn't a field here: it is filled by script calls or by source tags that point
    // at the builder.
    ComponentRegistry::Register<B>("NavMeshRuntimeBuild")
        .Field("_trackedSize", &B::_trackedSize)
        .Field("_onUpdateNavMeshDataFinish", &B::_onUpdateNavMeshDataFinish);
    ComponentRegistry::Register<NavMeshSourceTag>("NavMeshSourceTag")
        .Field("_navMeshRuntimeBuild", &NavMeshSourceTag::_navMeshRuntimeBuild);
}

void RegisterNavBindings(velde::lua::State& state) {
    using velde::lua::Class;
    RegisterNavComponents();

    // Bound without members of its own, so that scripts can hold a mesh filter and hand it to
    // AddRuntimeMeshFilter.
    Class<velde::MeshFilter>(state, "MeshFilter").Base<velde::Component>();
    using A = velde::NavMeshAgent;
    // Properties given only a getter are read-only to scripts. isStopped is written through
    // SetIsStopped, whereas speed and stoppingDistance are plain fields that are assigned
    // directly.
    Class<A>(state, "NavMeshAgent")
        .Base<velde::Behaviour>()
        .Property("speed", [](const A& a) { return a.speed; }, [](A& a, float v) { a.speed = v; })
        .Property("stoppingDistance", [](const A& a) { return a.stoppingDistance; }, [](A& a, float v) { a.stoppingDistance = v; })
        .Property("isStopped", &A::isStopped, [](A& a, bool v) { a.SetIsStopped(v); })
        .Property("isOnNavMesh", &A::isOnNavMesh)
        .Property("hasPath", &A::hasPath)
        .Property("pathPending", &A::pathPending)
        .Property("velocity", &A::velocity)
        .Property("destination", &A::destination)
        .Method("SetDestination", [](A& a, const glm::vec3& target) { return a.SetDestination(target); }, {"target"})
        .Method("ResetPath", &A::ResetPath);
    using O = velde::NavMeshObstacle;
    // Carving goes through SetCarving, while center and size are written straight to the fields.
    Class<O>(state, "NavMeshObstacle")
        .Base<velde::Behaviour>()
        .Property("carving", &O::carving, [](O& o, bool v) { o.SetCarving(v); })
        .Property("center", [](const O& o) { return o.center; }, [](O& o, const glm::vec3& v) { o.center = v; })
        .Property("size", [](const O& o) { return o.size; }, [](O& o, const glm::vec3& v) { o.size = v; });

    using C = NavMeshAgentController;
    // SetSpeed, SetAngularSpeed, SetDestination, Stop and SetStoppingDistance may be called before
    // the controller wakes, as it keeps their values. SetBaseOffset and SetAgentEnabled keep
    // nothing: without an agent at that moment the call has no effect. The event declared at the
    // end matches the default of _onNavMeshAgentReach; the controller raises whatever name that
    // field holds, so scene data that changes it changes the function the script must define.
    Class<C>(state, "NavMeshAgentController")
        .Base<velde::Behaviour>()
        .Method("SetSpeed", &C::SetSpeed, {"speed"})
        .Method("SetAngularSpeed", &C::SetAngularSpeed, {"speed"})
        .Method("SetDestination", &C::SetDestination, {"x", "y", "z"})
        .Method("Stop", &C::Stop, {"isStop"})
        .Method("SetAvoidance", &C::SetAvoidance, {"obstacleAvoidanceType", "avoidancePriority"})
        .Method("SetStoppingDistance", &C::SetStoppingDistance, {"stoppingDistance"})
        .Method("GetRemainingDistance", &C::GetRemainingDistance)
        .Method("SetBaseOffset", &C::SetBaseOffset, {"offset"})
        .Method("GetBaseOffset", &C::GetBaseOffset)
        .Method("SetAgentEnabled", &C::SetAgentEnabled, {"enabled"})
        .ScriptEvent("OnNavMeshAgentReach", {}, "the agent arrived, or was moved to a destination it could not walk to");

    using B = NavMeshRuntimeBuild;
    // Collect only refreshes the source list and starts no build; UpdateNavMeshData calls it
    // itself, so a script that wants a new mesh needs just the latter. A _trackedSize set from a
    // script counts from the next build on, because the bounds are worked out when a build starts.
    Class<B>(state, "NavMeshRuntimeBuild")
        .Base<velde::Behaviour>()
        .Method("AddRuntimeMeshFilter", &B::AddRuntimeMeshFilter, {"mesh"})
        .Method("AddRuntimeMeshFilterBySceneObject", &B::AddRuntimeMeshFilterBySceneObject, {"go"})
        .Method("UpdateNavMeshData", &B::UpdateNavMeshData)
        .Method("Collect", &B::Collect)
        .Property("_trackedSize", [](const B& b) { return b._trackedSize; }, [](B& b, const glm::vec3& v) { b._trackedSize = v; })
        .ScriptEvent("OnUpdateNavMeshDataFinish", {}, "a rebuild asked for by UpdateNavMeshData has completed");

    using T = NavMeshSourceTag;
    // SetNavMeshRuntimeBuild only stores the builder. The tag passes its meshes on in Awake, so a
    // script that sets the builder later must call TryAddMesh as well.
    Class<T>(state, "NavMeshSourceTag")
        .Base<velde::Behaviour>()
        .Method("TryGetMeshArray", &T::TryGetMeshArray)
        .Method("TryAddMesh", &T::TryAddMesh, {"targetRuntime"})
        .Method("SetNavMeshRuntimeBuild", &T::SetNavMeshRuntimeBuild, {"targetRuntime"});

    // These are static functions, called on the class name with no instance.
    Class<NavMeshUtil>(state, "NavMeshUtil")
        .Static("HasPath", &NavMeshUtil::HasPath, {"src", "targetTransform", "radius", "rayHeight", "rayDis", "rayLayerMask"})
        .Static("IsNavMeshPathComplete", &NavMeshUtil::IsNavMeshPathComplete, {"srcPos", "tarPos"})
        .Static("GetNavMeshPathDistance", &NavMeshUtil::GetNavMeshPathDistance, {"srcPos", "tarPos"})
        .Static("GetNavMeshPathCorners", &NavMeshUtil::GetNavMeshPathCorners, {"srcPos", "tarPos"});
}

}  // namespace Framework
