#pragma once
// Internal to the navigation module (and its benchmarks): the navigation of one engine. It
// holds the registered meshes (each with its crowd), the enabled agents and obstacles, the
// worker that builds meshes, and the fixed-step hook that carves and moves.

#include "engine/core/object.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_build.h"
#include "engine/navigation/nav_obstacle.h"
#include "engine/navigation/navigation.h"

#include <DetourCrowd.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velde {

class Engine;

namespace io {
class WorkerPool;
}

namespace detail {

struct Surface;

struct AgentSlot {
    NavMeshAgent* agent = nullptr;  // cleared when the agent leaves
    Surface* surface = nullptr;     // the mesh it stands on; null when off every mesh
    int index = -1;                 // in that mesh's crowd
    glm::vec3 written{0.0f};        // where the step last put the object
    bool braking = false;
    bool failed = false;            // the last destination was not near any mesh
    dtCrowdAgentParams applied{};
};

struct ObstacleSlot {
    NavMeshObstacle* obstacle = nullptr;
    // The cut as it was last made, and its reference in each mesh's tile cache.
    bool cut = false;
    NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
    glm::vec3 center{0.0f}, extents{0.0f};
    float yaw = 0.0f;
    bool warned = false;                // a mesh refused it (full); tried again once it changes
    std::map<int, dtObstacleRef> refs;  // by registration id
};

struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

struct Surface {
    int id = 0;
    Ref<NavMeshData> data;
    std::shared_ptr<NavMeshContent> content;  // what the crowd walks on
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    int capacity = 0;
    float maxRadius = 0.0f;
};

class NavigationWorld {
public:
    // The navigation of the current engine, made (and hooked into its fixed step) on first use
    // when create is true. Null without an engine.
    static std::shared_ptr<NavigationWorld> Get(bool create = true);

    explicit NavigationWorld(Engine* engine);
    ~NavigationWorld();
    NavigationWorld(const NavigationWorld&) = delete;
    NavigationWorld& operator=(const NavigationWorld&) = delete;

    int AddData(NavMeshData& data);
    void RemoveData(int id);
    void ForgetData(const NavMeshData& data);
    bool HasData(int id) const;

    bool CalculatePath(const glm::vec3& source, const glm::vec3& target, NavMeshPath& path);
    bool SamplePosition(const glm::vec3& position, float maxDistance, glm::vec3* hit);

    void AddAgent(NavMeshAgent& agent);
    void RemoveAgent(NavMeshAgent& agent);
    bool Place(AgentSlot& slot);
    bool SetDestination(AgentSlot& slot, const glm::vec3& target);
    void ResetPath(AgentSlot& slot);
    const dtCrowdAgent* CrowdAgent(const AgentSlot& slot) const;
    dtCrowdAgent* EditableAgent(const AgentSlot& slot);
    NavMeshPath PathOf(const AgentSlot& slot) const;

    void AddObstacle(NavMeshObstacle& obstacle);
    void RemoveObstacle(NavMeshObstacle& obstacle);

    // One fixed step: meshes replaced by builds, carving, agents placed, steered and moved.
    void Step(float dt);
    // Meshes whose data holds a new build get a new crowd, with their agents put down again.
    void Sync();

    io::WorkerPool& Workers();
    void WaitForBuilds();

    // Every registered mesh, in registration order (debug drawing).
    void ForEachMesh(const std::function<void(const dtNavMesh&)>& f) const;
    // The current path of every agent on a mesh.
    void ForEachAgentPath(const std::function<void(const NavMeshPath&)>& f) const;

    // Agents that stand on a mesh (benchmarks, tests).
    int placedAgentCount() const;

private:
    Surface* Find(int id);
    // The mesh whose nearest point to position lies closest, within the half extents; only
    // meshes built for that agent type unless it is negative.
    Surface* Nearest(const glm::vec3& position, const glm::vec3& halfExtents, dtPolyRef* ref, glm::vec3* point,
                     int agentTypeID = -1);
    bool MakeCrowd(Surface& s, int capacity, float maxRadius);
    void Unplace(AgentSlot& slot);
    dtCrowdAgentParams ParamsOf(const AgentSlot& slot) const;
    void Carve();
    void Cut(ObstacleSlot& slot, Surface& s);
    void Uncut(ObstacleSlot& slot, Surface& s);

    Engine* engine_ = nullptr;
    std::vector<std::unique_ptr<Surface>> surfaces_;
    int next_id_ = 0;
    std::vector<std::shared_ptr<AgentSlot>> agents_;
    std::vector<std::shared_ptr<ObstacleSlot>> obstacles_;
    std::unique_ptr<io::WorkerPool> workers_;
    int pump_ = -1;
};

}  // namespace detail
}  // namespace velde
