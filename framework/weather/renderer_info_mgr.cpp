/*
 * Hands out one property block for each renderer id from a replaceable process-wide instance, so
 * independent callers that ask for the same id get the same block.
 */
#include "framework/weather/renderer_info_mgr.h"

namespace GameProject {

namespace {
std::shared_ptr<RendererInfoMgr>& Slot() {
    static std::shared_ptr<RendererInfoMgr> instance;
    return instance;
}
}  // namespace

RendererInfoMgr* RendererInfoMgr::Instance() {
    if (!Slot()) Slot() = std::make_shared<RendererInfoMgr>();
    return Slot().get();
}

void RendererInfoMgr::SetInstance(std::shared_ptr<RendererInfoMgr> instance) { Slot() = std::move(instance); }

velde::MaterialPropertyBlock* RendererInfoMgr::TryAddRendererToBlock(int32_t id) {
    // operator[] inserts a null entry for a new id, so null here means the block has to be made.
    // The map keeps ownership; the returned pointer ends with its entry.
    auto& slot = _renderBlockDict[id];
    if (!slot) slot = std::make_unique<velde::MaterialPropertyBlock>();
    return slot.get();
}

void RendererInfoMgr::RemoveRendererToBlock(int32_t id) { _renderBlockDict.erase(id); }

velde::MaterialPropertyBlock* RendererInfoMgr::GetMaterialPropertyBlock(int32_t id) {
    auto it = _renderBlockDict.find(id);
    return it == _renderBlockDict.end() ? nullptr : it->second.get();
}

}  // namespace GameProject
