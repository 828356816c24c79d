#pragma once
// RendererInfoMgr: one property block per renderer, keyed by the renderer's instance id, so the
// weather and the material controllers write into the same block of a renderer.

#include "engine/render/material.h"

#include <memory>
#include <unordered_map>

namespace GameProject {

class RendererInfoMgr {
public:
    // The process-wide registry, made on first use.
    static RendererInfoMgr* Instance();
    static void SetInstance(std::shared_ptr<RendererInfoMgr> instance);

    // The renderer's block, created empty when missing.
    velde::MaterialPropertyBlock* TryAddRendererToBlock(int32_t renderInstanceId);
    void RemoveRendererToBlock(int32_t renderInstanceId);
    // The block, or null.
    velde::MaterialPropertyBlock* GetMaterialPropertyBlock(int32_t renderInstanceId);

    RendererInfoMgr() { _renderBlockDict.reserve(256); }

private:
    std::unordered_map<int32_t, std::unique_ptr<velde::MaterialPropertyBlock>> _renderBlockDict;
};

}  // namespace GameProject
