#pragma once
// Navigation meshes built at run time, path queries over them, and the build settings of the
// agent types.
//
// A NavMeshData holds a built mesh. It takes part in queries and carries agents once it is
// registered with NavMesh::AddNavMeshData, until that registration is removed. Builds read
// meshes (or boxes) given as build sources inside a volume; the asynchronous form copies the
// geometry on the main thread, builds on the navigation worker and hands the result over on a
// later frame, when its operation completes.
//
// Units are metres and degrees; positions are world positions. The mesh is made of tiles, so
// carving obstacles (NavMeshObstacle) rebuild only the tiles they touch.

#include "engine/core/async_operation.h"
#include "engine/core/object.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velde {

class Mesh;

namespace detail {
struct NavMeshContent;
class NavigationWorld;
}  // namespace detail

// How a path ends: at the target (complete), at the reachable point nearest to it (partial),
// or not at all (invalid: no mesh under the start or near the target).
enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

class NavMeshPath {
public:
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    // From the start (on the mesh) to the end, at every turn of the shortest way.
    std::vector<glm::vec3> corners;

    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    // The sum of the straight distances between consecutive corners.
    float Length() const;
};

// What a mesh is built for: the agent's size and what it can walk.
struct NavMeshBuildSettings {
    int agentTypeID = 0;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentSlope = 45.0f;  // steepest walkable slope, degrees
    float agentClimb = 0.75f;  // highest step
    float voxelSize = 0.5f / 3.0f;
    float voxelHeight = 0.25f / 3.0f;
    int tileSize = 64;            // voxels along a tile's side (16..240)
    int maxObstacles = 256;       // carving obstacles a mesh can take at once

    // False (with the reason) for values no build can use.
    bool Validate(std::string* error) const;
};

enum class NavMeshBuildSourceShape { Mesh = 0, Box = 2 };

struct NavMeshBuildSource {
    NavMeshBuildSourceShape shape = NavMeshBuildSourceShape::Mesh;
    Ref<Mesh> sourceObject;     // the mesh of a Mesh source (its triangles, all submeshes)
    glm::vec3 size{1.0f};       // a Box source's size, centred on its origin
    glm::mat4 transform{1.0f};  // local to world
    int area = 0;               // 0 walkable, 1 not walkable; others walk as 0
};

// An axis-aligned volume by centre and size.
struct NavMeshBounds {
    glm::vec3 center{0.0f};
    glm::vec3 size{0.0f};
    glm::vec3 min() const { return center - size * 0.5f; }
    glm::vec3 max() const { return center + size * 0.5f; }
};

// A built navigation mesh. Owned by whoever made it; destroying it removes its registration.
class NavMeshData : public Object {
public:
    explicit NavMeshData(int agentTypeID = 0);
    ~NavMeshData() override;

    int agentTypeID() const { return agent_type_id_; }
    // The volume of the last build (zero before one).
    const NavMeshBounds& sourceBounds() const { return bounds_; }
    // Walkable polygons of the last build (0 when empty).
    int polygonCount() const;
    // Builds completed into this object so far.
    int buildCount() const { return builds_; }

    // Internal: the built mesh (null before a build) and its replacement by a build.
    const std::shared_ptr<detail::NavMeshContent>& content() const { return content_; }
    void SetContent(std::shared_ptr<detail::NavMeshContent> content, const NavMeshBounds& bounds);

private:
    int agent_type_id_ = 0;
    NavMeshBounds bounds_;
    std::shared_ptr<detail::NavMeshContent> content_;
    int builds_ = 0;
};

// The handle of a registration; a default one is invalid.
class NavMeshDataInstance {
public:
    NavMeshDataInstance() = default;
    explicit NavMeshDataInstance(int id) : id_(id) {}
    int id() const { return id_; }
    // Registered now.
    bool valid() const;
    // Removes the registration (nothing when it is gone already); the handle becomes invalid.
    void Remove();

private:
    int id_ = 0;
};

class NavMesh {
public:
    static constexpr int kAllAreas = -1;

    // Registers the data of the current engine; an invalid handle (and a warning) for null data.
    static NavMeshDataInstance AddNavMeshData(NavMeshData* data);
    static void RemoveNavMeshData(NavMeshDataInstance& instance);

    // The shortest path over the registered meshes of agent type 0, on the one nearest to the
    // start. The start and the target are first moved to that mesh (within the agent type's
    // height below and above and twice its radius around); false with an invalid path when
    // either is too far from it. Every polygon has the one walkable area, so the area mask has
    // nothing to choose.
    static bool CalculatePath(const glm::vec3& source, const glm::vec3& target, int areaMask, NavMeshPath& path);
    // The nearest point of the registered meshes of agent type 0 within maxDistance; false
    // when none.
    static bool SamplePosition(const glm::vec3& position, float maxDistance, glm::vec3* hit);

    // Build settings by agent type id; type 0 always exists (the defaults unless changed).
    static NavMeshBuildSettings GetSettingsByID(int agentTypeID);
    static void SetSettings(const NavMeshBuildSettings& settings);
    static int GetSettingsCount();
    // Forgets changed settings: type 0 back to the defaults (tests).
    static void ResetSettings();

    // Blocks until the builds submitted so far have run on the worker; they complete at the
    // next frame (tests, and a host that must not lose a build at exit).
    static void WaitForBuilds();
};

class NavMeshBuilder {
public:
    // Builds into data at once; false (logged) for invalid settings, keeping the old mesh.
    static bool UpdateNavMeshData(NavMeshData* data, const NavMeshBuildSettings& settings,
                                  const std::vector<NavMeshBuildSource>& sources, const NavMeshBounds& bounds);
    // A new data object built at once.
    static std::unique_ptr<NavMeshData> BuildNavMeshData(const NavMeshBuildSettings& settings,
                                                         const std::vector<NavMeshBuildSource>& sources,
                                                         const NavMeshBounds& bounds);
    // Copies the geometry now and builds it on the navigation worker; the operation completes
    // on a later frame, once the data holds the new mesh (or straight away, keeping the old
    // mesh, when the settings are invalid or data is null). A build whose data was destroyed
    // meanwhile is dropped, and its operation completes all the same.
    static std::shared_ptr<AsyncOperation> UpdateNavMeshDataAsync(NavMeshData* data, const NavMeshBuildSettings& settings,
                                                                  const std::vector<NavMeshBuildSource>& sources,
                                                                  const NavMeshBounds& bounds);
};

}  // namespace velde
