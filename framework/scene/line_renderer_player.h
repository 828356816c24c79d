#pragma once
// LineRendererPlayer: a line whose points follow moving transforms and whose texture scrolls
// along it (the texture offset moves by moveSpeed every `frequency` seconds, written through
// the renderer's property block).

#include "engine/core/behaviour.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class LineRendererPlayer : public velde::Behaviour {
public:
    std::string propertyName = "_MainTex_ST";
    int mainTexProperty = 0;
    float timer = 0;
    float frequency = 0.03f;
    glm::vec4 tilingAndOffset{1, 1, 0, 0};
    glm::vec4 moveSpeed{0, 0, 0.1f, 0};
    bool isPlaying = true;
    std::vector<velde::Ref<velde::Transform>> followList;

    velde::LineRenderer* lineRenderer() const { return _renderer.get(); }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    velde::Ref<velde::LineRenderer> _renderer;
    std::unique_ptr<velde::MaterialPropertyBlock> materialBlock;
};

namespace Framework::Objects {

// A behaviour for objects the scripts move and sort.
class ObjectBehaviour : public velde::Behaviour {
public:
    void SetPosition(float x, float y, float z);
    void SetRotation(float xAngle, float yAngle, float zAngle);
    void SetScale(float x, float y, float z);
    // The object's sorting group (attached when missing) gets the order.
    void SetSorting(int32_t order);
    int32_t GetSorting();
    void SetLayer(const std::string& layerName, bool recursively);
};

}  // namespace Framework::Objects

// The components above and the camera-facing ones, for content; once.
void RegisterSceneRenderComponents();
