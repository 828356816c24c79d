#pragma once
// Renderers: what draws. MeshRenderer draws its MeshFilter's mesh (one material per submesh);
// SkinnedMeshRenderer carries its own mesh and draws it as a mesh renderer (no bones here);
// LineRenderer and ParticleSystemRenderer (particle_system.h) make their triangles when drawn.
// Renderers are components, not behaviours: they take no part in the frame loop, so a scene
// full of them costs nothing in a frame without a picture.
// Sorting: opaque materials first (nearest first), then blended ones farthest first; within a
// queue a lower sortingOrder draws first; a SortingGroup on an ancestor sorts its renderers
// together by the group's order.

#include "engine/core/behaviour.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include <vector>

namespace velde {

class Renderer : public Component {
public:
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Enabled on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    std::vector<Ref<Material>> sharedMaterials;
    int sortingOrder = 0;
    int sortingLayerID = 0;

    // The first material (null when none).
    Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0].get(); }
    void SetSharedMaterial(Material* m) {
        if (sharedMaterials.empty()) sharedMaterials.emplace_back();
        sharedMaterials[0] = m;
    }

    // The block is copied in; an empty block removes the overrides.
    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    // Copies the renderer's overrides out into block.
    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = block_; }
    bool HasPropertyBlock() const { return !block_.isEmpty(); }
    const MaterialPropertyBlock& propertyBlock() const { return block_; }


protected:
    Renderer() = default;

private:
    MaterialPropertyBlock block_;
    bool enabled_ = true;
};

class MeshFilter : public Component {
public:
    Ref<Mesh> sharedMesh;
    Mesh* mesh() const { return sharedMesh.get(); }
};

class MeshRenderer : public Renderer {};

class SkinnedMeshRenderer : public Renderer {
public:
    Ref<Mesh> sharedMesh;
};

class SortingGroup : public Behaviour {
public:
    int sortingOrder = 0;
    int sortingLayerID = 0;
};

class LineRenderer : public Renderer {
public:
    std::vector<glm::vec3> positions;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    float widthMultiplier = 1.0f;
    Color startColor{1.0f};
    Color endColor{1.0f};
    bool useWorldSpace = true;
    bool loop = false;

    int positionCount() const { return int(positions.size()); }
    // Grows with copies of the last point (or the origin); shrinks from the end.
    void SetPositionCount(int count);
    void SetPosition(int index, const glm::vec3& p);
    glm::vec3 GetPosition(int index) const;  // the origin when out of range
    void SetPositions(std::vector<glm::vec3> points) { positions = std::move(points); }
};

}  // namespace velde
