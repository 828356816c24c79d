/*
 * Static front end of the navigation module: NavMesh, its handles and the builder work through the
 * current engine's NavigationWorld, while build settings live in one list here. Queries, removals
 * and waits never create that world; registering data and asynchronous builds may. A build
 * collects geometry, turns it into content, stores that with SetContent and then calls Sync, so
 * that registered meshes take up the new build.
 */
#include "engine/navigation/navigation.h"

#include "engine/core/log.h"
#include "engine/io/worker_pool.h"
#include "engine/navigation/nav_build.h"
#include "engine/navigation/nav_world.h"

#include <algorithm>

namespace velde {

namespace {

// Starts with one default entry, whose ID is 0. SetSettings overwrites an entry with the same ID
// instead of adding another, so IDs stay unique.
std::vector<NavMeshBuildSettings>& AgentTypes() {
    static std::vector<NavMeshBuildSettings> types{NavMeshBuildSettings{}};
    return types;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Data and registrations

NavMeshData::NavMeshData(int agentTypeID) : Object("NavMeshData"), agent_type_id_(agentTypeID) {}

// Passing false keeps a destructor that runs late from making a new world.
NavMeshData::~NavMeshData() {
    if (auto world = detail::NavigationWorld::Get(false)) world->ForgetData(*this);
}

int NavMeshData::polygonCount() const { return content_ ? content_->polygons : 0; }

// A registered surface has its own shared pointer to the content its crowd walks on, so the swap
// here does not pull the old mesh from under it. Both build paths call Sync next to move the
// surface over.
void NavMeshData::SetContent(std::shared_ptr<detail::NavMeshContent> content, const NavMeshBounds& bounds) {
    content_ = std::move(content);
    bounds_ = bounds;
    ++builds_;
}

bool NavMeshDataInstance::valid() const {
    auto world = detail::NavigationWorld::Get(false);
    return id_ != 0 && world && world->HasData(id_);
}

// Only this handle is zeroed. A copy keeps its ID, and its valid() then depends on the world still
// having that registration.
void NavMeshDataInstance::Remove() {
    if (id_ == 0) return;
    if (auto world = detail::NavigationWorld::Get(false)) world->RemoveData(id_);
    id_ = 0;
}

NavMeshDataInstance NavMesh::AddNavMeshData(NavMeshData* data) {
    if (!data || !data->alive()) {
        Log::Warning("NavMesh.AddNavMeshData: no data");
        return {};
    }
    auto world = detail::NavigationWorld::Get(true);
    if (!world) return {};
    return NavMeshDataInstance(world->AddData(*data));
}

void NavMesh::RemoveNavMeshData(NavMeshDataInstance& instance) { instance.Remove(); }

bool NavMesh::CalculatePath(const glm::vec3& source, const glm::vec3& target, int /*areaMask*/, NavMeshPath& path) {
    // Every polygon has the one walkable area, so every mask that takes area 0 takes them all.
    auto world = detail::NavigationWorld::Get(false);
    // Clear the caller's path, or corners from an earlier query would pass for this one's result.
    if (!world) {
        path.ClearCorners();
        return false;
    }
    return world->CalculatePath(source, target, path);
}

bool NavMesh::SamplePosition(const glm::vec3& position, float maxDistance, glm::vec3* hit) {
    auto world = detail::NavigationWorld::Get(false);
    return world && world->SamplePosition(position, maxDistance, hit);
}

// Returns a copy, so edits count only after SetSettings. An unknown ID yields default values with
// agentTypeID -1, which tells it from a real entry.
NavMeshBuildSettings NavMesh::GetSettingsByID(int agentTypeID) {
    for (const auto& s : AgentTypes())
        if (s.agentTypeID == agentTypeID) return s;
    NavMeshBuildSettings none;
    none.agentTypeID = -1;
    return none;
}

void NavMesh::SetSettings(const NavMeshBuildSettings& settings) {
    for (auto& s : AgentTypes())
        if (s.agentTypeID == settings.agentTypeID) {
            s = settings;
            return;
        }
    AgentTypes().push_back(settings);
}

int NavMesh::GetSettingsCount() { return int(AgentTypes().size()); }

void NavMesh::ResetSettings() { AgentTypes() = {NavMeshBuildSettings{}}; }

void NavMesh::WaitForBuilds() {
    if (auto world = detail::NavigationWorld::Get(false)) world->WaitForBuilds();
}

// ---------------------------------------------------------------------------------------
// Builds

bool NavMeshBuilder::UpdateNavMeshData(NavMeshData* data, const NavMeshBuildSettings& settings,
                                       const std::vector<NavMeshBuildSource>& sources, const NavMeshBounds& bounds) {
    if (!data) {
        Log::Warning("NavMeshBuilder.UpdateNavMeshData: no data");
        return false;
    }
    std::string error;
    auto content = detail::BuildContent(detail::CollectGeometry(sources), settings, bounds, &error);
    if (!content) {
        Log::Warning("NavMeshBuilder: the build failed: {0}", error);
        return false;
    }
    // Reached only with a finished build, so a failure above leaves the previous mesh and the
    // build count as they were.
    data->SetContent(std::move(content), bounds);
    if (auto world = detail::NavigationWorld::Get(false)) world->Sync();
    return true;
}

std::unique_ptr<NavMeshData> NavMeshBuilder::BuildNavMeshData(const NavMeshBuildSettings& settings,
                                                             const std::vector<NavMeshBuildSource>& sources,
                                                             const NavMeshBounds& bounds) {
    auto data = std::make_unique<NavMeshData>(settings.agentTypeID);
    if (!UpdateNavMeshData(data.get(), settings, sources, bounds)) return nullptr;
    return data;
}

std::shared_ptr<AsyncOperation> NavMeshBuilder::UpdateNavMeshDataAsync(NavMeshData* data, const NavMeshBuildSettings& settings,
                                                                       const std::vector<NavMeshBuildSource>& sources,
                                                                       const NavMeshBounds& bounds) {
    auto op = std::make_shared<AsyncOperation>();
    std::string error;
    if (!data) {
        Log::Warning("NavMeshBuilder.UpdateNavMeshDataAsync: no data");
        op->Complete();
        return op;
    }
    if (!settings.Validate(&error)) {
        Log::Warning("NavMeshBuilder: the build failed: {0}", error);
        op->Complete();
        return op;
    }
    auto world = detail::NavigationWorld::Get(true);
    if (!world) {
        op->Complete();
        return op;
    }
    struct Result {
        detail::NavGeometry geometry;
        std::shared_ptr<detail::NavMeshContent> content;
        std::string error;
    };
    // Shared by both callbacks below, which outlive this call: the worker fills in the content or
    // the error, and the completion reads it afterwards.
    auto result = std::make_shared<Result>();
    result->geometry = detail::CollectGeometry(sources);
    world->Workers().Submit(
        [result, settings, bounds] {
            // Uses only the copied geometry and never touches data, which may change or be
            // destroyed while the worker runs.
            result->content = detail::BuildContent(result->geometry, settings, bounds, &result->error);
            result->geometry = {};
        },
        [result, op, bounds, target = Ref<NavMeshData>(data)] {
            if (NavMeshData* d = target.get()) {
                if (result->content) {
                    d->SetContent(std::move(result->content), bounds);
                    if (auto w = detail::NavigationWorld::Get(false)) w->Sync();
                } else {
                    Log::Warning("NavMeshBuilder: the build failed: {0}", result->error);
                }
            }
            // Outside both checks, so that whoever waits on the operation is released after a
            // failed or dropped build too.
            op->Complete();
        });
    return op;
}

}  // namespace velde
