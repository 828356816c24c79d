/*
 * Builds a navigation mesh at run time from collected mesh filters and reports when it is done.
 * Source tags or scripts add filters to _meshList; UpdateNavMeshData turns them into build sources
 * and starts a task that waits for the asynchronous update and then raises the event. Awake must
 * come first, as it creates the data that each update fills.
 */
#include "framework/scene/nav_mesh_runtime_build.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "framework/base/script_events.h"

#include <cmath>

namespace Framework {

NavMeshRuntimeBuild::NavMeshRuntimeBuild() { _meshList.reserve(4); }

// A copy builds its own mesh from the same list.
NavMeshRuntimeBuild::NavMeshRuntimeBuild(const NavMeshRuntimeBuild& other)
    : velde::Behaviour(other),
      _trackedSize(other._trackedSize),
      _meshList(other._meshList),
      _onUpdateNavMeshDataFinish(other._onUpdateNavMeshDataFinish) {}

void NavMeshRuntimeBuild::Awake() {
    _navMeshData = std::make_shared<velde::NavMeshData>();
    _navMeshDataIns = velde::NavMesh::AddNavMeshData(_navMeshData.get());
}

void NavMeshRuntimeBuild::OnEnable() { _trackedTrans = transform(); }

void NavMeshRuntimeBuild::Start() {
    _waitStartFinish = true;
    // Requests made before Start share one flag, so several of them lead to a single build here.
    if (_waitUpdateData) {
        _waitUpdateData = false;
        UpdateNavMeshData();
    }
}

void NavMeshRuntimeBuild::OnDestroy() {
    // The task is stopped first, so that it can't resume after the owner is gone and raise its
    // event.
    if (_updateMeshCor) StopTask(*_updateMeshCor);
    _updateMeshCor.reset();
    _navMeshDataIns.Remove();
}

void NavMeshRuntimeBuild::AddRuntimeMeshFilter(velde::MeshFilter* mesh) { _meshList.emplace_back(mesh); }

void NavMeshRuntimeBuild::AddRuntimeMeshFilterBySceneObject(velde::SceneObject* go) {
    if (!go) return;
    NavMeshSourceTag* tag = go->GetComponent<NavMeshSourceTag>();
    // A tag added here has no builder of its own, so the meshes reach this one through the
    // explicit call below.
    if (!tag) tag = go->AddComponent<NavMeshSourceTag>();
    tag->TryAddMesh(this);
}

void NavMeshRuntimeBuild::UpdateNavMeshData() {
    if (!_waitStartFinish) {
        _waitUpdateData = true;
        return;
    }
    Collect();
    _updateMeshCor = StartTask(UpdateMesh());
}

void NavMeshRuntimeBuild::Collect() {
    // The sources are made afresh each time, so meshes that moved get their current matrix and
    // filters that are gone or have no mesh drop out.
    _navMeshBuildSource.clear();
    for (const auto& ref : _meshList) {
        velde::MeshFilter* filter = ref.get();
        if (!filter || !filter->mesh()) continue;
        velde::NavMeshBuildSource source;
        source.shape = velde::NavMeshBuildSourceShape::Mesh;
        source.sourceObject = filter->sharedMesh;
        source.transform = filter->transform()->localToWorldMatrix();
        source.area = 0;
        _navMeshBuildSource.push_back(std::move(source));
    }
}

velde::NavMeshBounds NavMeshRuntimeBuild::QuantizedBounds() const {
    const velde::Transform* tracked = _trackedTrans.get();
    const glm::vec3 p = tracked ? tracked->position() : transform()->position();
    const glm::vec3 q = 0.1f * _trackedSize;
    // Small moves keep the same volume. A size of 100 gives a step of 10, so x = 37 snaps to 30
    // and, since floor rounds down, x = -3 to -10. An axis of size 0 stays unsnapped, which avoids
    // a division by zero.
    auto snap = [](float v, float step) { return step > 0 ? step * std::floor(v / step) : v; };
    return {{snap(p.x, q.x), snap(p.y, q.y), snap(p.z, q.z)}, _trackedSize};
}

velde::Task NavMeshRuntimeBuild::UpdateMesh() {
    const velde::NavMeshBuildSettings settings = velde::NavMesh::GetSettingsByID(0);
    auto op = velde::NavMeshBuilder::UpdateNavMeshDataAsync(_navMeshData.get(), settings, _navMeshBuildSource, QuantizedBounds());
    _asyncOperation = op;
    co_await op;
    _updateMeshCor.reset();
    RaiseScriptEvent(this, _onUpdateNavMeshDataFinish);
}

void NavMeshSourceTag::TryGetMeshArray() {
    // An empty optional means not searched yet, while an empty list means nothing was found. The
    // search runs once, so children added later are missed until OnDestroy clears the list.
    if (_meshArray) return;
    _meshArray.emplace();
    for (velde::MeshFilter* f : sceneObject()->GetComponentsInChildren<velde::MeshFilter>(false)) _meshArray->emplace_back(f);
}

void NavMeshSourceTag::TryAddMesh(NavMeshRuntimeBuild* targetRuntime) {
    TryGetMeshArray();
    if (!targetRuntime) return;
    for (const auto& f : *_meshArray) targetRuntime->AddRuntimeMeshFilter(f.get());
}

void NavMeshSourceTag::Awake() { TryAddMesh(_navMeshRuntimeBuild.get()); }

// Drops only the tag's link; meshes already handed over stay in the builder's list.
void NavMeshSourceTag::OnDisable() { _navMeshRuntimeBuild.reset(); }

void NavMeshSourceTag::OnDestroy() {
    _navMeshRuntimeBuild.reset();
    _meshArray.reset();
}

}  // namespace Framework
