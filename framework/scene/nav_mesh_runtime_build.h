#pragma once
// NavMeshRuntimeBuild: a navigation mesh built at run time from a list of mesh filters,
// within a volume around the behaviour's own position (snapped to a tenth of the volume's
// size), and rebuilt on the navigation worker on request; every request reports its end to
// the scripts. NavMeshSourceTag: marks a scene object whose mesh filters (its own and its
// active children's) feed a builder.

#include "engine/core/behaviour.h"
#include "engine/core/task.h"
#include "engine/navigation/navigation.h"
#include "engine/render/renderer.h"

#include <glm/glm.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Framework {

class NavMeshRuntimeBuild : public velde::Behaviour {
public:
    velde::Ref<velde::Transform> _trackedTrans;
    glm::vec3 _trackedSize{100.0f, 20.0f, 100.0f};
    std::shared_ptr<velde::NavMeshData> _navMeshData;
    std::shared_ptr<velde::AsyncOperation> _asyncOperation;
    velde::NavMeshDataInstance _navMeshDataIns;
    std::vector<velde::NavMeshBuildSource> _navMeshBuildSource;
    std::vector<velde::Ref<velde::MeshFilter>> _meshList;
    std::optional<velde::TaskHandle> _updateMeshCor;
    bool _waitStartFinish = false;
    bool _waitUpdateData = false;
    std::string _onUpdateNavMeshDataFinish = "OnUpdateNavMeshDataFinish";

    NavMeshRuntimeBuild();
    NavMeshRuntimeBuild(const NavMeshRuntimeBuild& other);

    void AddRuntimeMeshFilter(velde::MeshFilter* mesh);
    void AddRuntimeMeshFilterBySceneObject(velde::SceneObject* go);
    void UpdateNavMeshData();
    void Collect();
    // The volume the next build covers: around the tracked position, snapped to a tenth of
    // the size on each axis.
    velde::NavMeshBounds QuantizedBounds() const;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    velde::Task UpdateMesh();
};

class NavMeshSourceTag : public velde::Behaviour {
public:
    velde::Ref<NavMeshRuntimeBuild> _navMeshRuntimeBuild;
    std::optional<std::vector<velde::Ref<velde::MeshFilter>>> _meshArray;

    void TryGetMeshArray();
    void TryAddMesh(NavMeshRuntimeBuild* targetRuntime);
    void SetNavMeshRuntimeBuild(NavMeshRuntimeBuild* targetRuntime) { _navMeshRuntimeBuild = targetRuntime; }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace Framework
