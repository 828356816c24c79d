/*
 * Writes shader values into per-renderer property blocks and hands each block back to its
 * renderer. MaterialController gathers its renderers once, on the first call that needs them, and
 * finds each block in RendererInfoMgr by the renderer's instance ID. Float, integer and intensity
 * calls made before Awake are kept and replayed there, while colours and textures go out at once.
 * MaterialProxy works alone on a single renderer, with its own block created in Awake.
 */
#include "framework/weather/material_controller.h"

#include "engine/core/scene_object.h"
#include "engine/render/color_utility.h"
#include "framework/weather/renderer_info_mgr.h"

#include <algorithm>

using GameProject::RendererInfoMgr;

void MaterialController::Awake() {
    // Must be set before the replay, or the setters called below would queue their values again.
    _awakeFinish = true;
    if (_waitToonIntensity) {
        _waitToonIntensity = false;
        UpdateToonAllIntensity(_tempUseMaxToonIntensity);
    }
    // Replay goes intensity, floats, then integers. Within one list the call order is kept, so the
    // last value queued for a name wins. A moved-from vector has no specified content, hence the
    // clear.
    auto floats = std::move(_floatParamList);
    _floatParamList.clear();
    for (auto& p : floats) SetFloat(p.name, p.value);
    auto ints = std::move(_integerParamList);
    _integerParamList.clear();
    for (auto& p : ints) SetInteger(p.name, p.value);
}

// Runs once until Dispose resets _collected, so items added in between are not seen. An object
// carrying both renderer kinds is entered in both sets.
void MaterialController::TrySetMaterialList() {
    if (_collected) return;
    _collected = true;
    auto* registry = RendererInfoMgr::Instance();
    // Keeps the first item for an ID, in step with try_emplace below, which also keeps the first
    // renderer.
    auto addUnique = [](auto& list, int32_t id, MaterialItem* item) {
        if (std::none_of(list.begin(), list.end(), [id](const auto& e) { return e.first == id; }))
            list.emplace_back(id, item);
    };
    for (MaterialItem* item : sceneObject()->GetComponentsInChildren<MaterialItem>(true)) {
        if (auto* skinned = item->GetComponent<velde::SkinnedMeshRenderer>()) {
            const int32_t id = skinned->GetInstanceID();
            registry->TryAddRendererToBlock(id);
            addUnique(_matSkinnedMeshItemDict, id, item);
            _skinnedMeshRenderDict.try_emplace(id, skinned);
        }
        if (auto* mesh = item->GetComponent<velde::MeshRenderer>()) {
            const int32_t id = mesh->GetInstanceID();
            registry->TryAddRendererToBlock(id);
            addUnique(_matMeshItemDict, id, item);
            _meshRenderDict.try_emplace(id, mesh);
        }
    }
}

// Serves both number kinds: an integer 3 is written as 3.0f. A renderer that is gone or has no
// block is skipped and the rest still get the value.
template <typename V>
void MaterialController::SetOnAll(const std::string& keyName, V value) {
    auto* registry = RendererInfoMgr::Instance();
    auto apply = [&](int32_t id, velde::Renderer* r) {
        velde::MaterialPropertyBlock* block = registry->GetMaterialPropertyBlock(id);
        if (!block || !r) return;
        block->SetFloat(keyName, float(value));
        // Changing the block alone is not enough; the renderer has to be given it again after each
        // change.
        r->SetPropertyBlock(*block);
    };
    for (auto& [id, item] : _matMeshItemDict) {
        auto it = _meshRenderDict.find(id);
        if (it != _meshRenderDict.end()) apply(id, it->second.get());
    }
    for (auto& [id, item] : _matSkinnedMeshItemDict) {
        auto it = _skinnedMeshRenderDict.find(id);
        if (it != _skinnedMeshRenderDict.end()) apply(id, it->second.get());
    }
}

void MaterialController::SetFloat(const std::string& keyName, float value) {
    // Collects even before Awake, so the renderers are registered by the time the queued values
    // are replayed.
    TrySetMaterialList();
    if (!_awakeFinish) {
        _floatParamList.push_back({keyName, value});
        return;
    }
    SetOnAll(keyName, value);
}

void MaterialController::SetInteger(const std::string& keyName, int32_t value) {
    TrySetMaterialList();
    if (!_awakeFinish) {
        _integerParamList.push_back({keyName, value});
        return;
    }
    // Integer shader values are stored as numbers, as the shaders read them.
    SetOnAll(keyName, value);
}

void MaterialController::UpdateToonAllIntensity(bool useMax) {
    TrySetMaterialList();
    if (!_awakeFinish) {
        // Only the latest choice is remembered, as each call overwrites the one before.
        _tempUseMaxToonIntensity = useMax;
        _waitToonIntensity = true;
        return;
    }
    _waitToonIntensity = false;
    auto* registry = RendererInfoMgr::Instance();
    auto apply = [&](int32_t id, velde::Renderer* r, MaterialItem* item) {
        velde::MaterialPropertyBlock* block = registry->GetMaterialPropertyBlock(id);
        if (!block || !r || !item) return;
        // The value comes from each renderer's own item. With useMax, an allIntensity of 2 gives 2
        // and one of 0 gives the default 1.2; without it the result is 1.0 in both cases.
        block->SetFloat(_allIntensityStr, item->GetAllIntensity(useMax));
        r->SetPropertyBlock(*block);
    };
    for (auto& [id, item] : _matMeshItemDict) {
        auto it = _meshRenderDict.find(id);
        if (it != _meshRenderDict.end()) apply(id, it->second.get(), item.get());
    }
    for (auto& [id, item] : _matSkinnedMeshItemDict) {
        auto it = _skinnedMeshRenderDict.find(id);
        if (it != _skinnedMeshRenderDict.end()) apply(id, it->second.get(), item.get());
    }
}

// Does not look at _awakeFinish, so callers take effect immediately. The callback must call
// SetPropertyBlock itself; this walk only supplies live renderers that have a block.
void MaterialController::ForEachRenderer(
    const std::function<void(velde::Renderer&, velde::MaterialPropertyBlock&)>& apply) {
    TrySetMaterialList();
    auto* registry = RendererInfoMgr::Instance();
    auto visit = [&](int32_t id, velde::Renderer* r) {
        velde::MaterialPropertyBlock* block = registry->GetMaterialPropertyBlock(id);
        if (block && r) apply(*r, *block);
    };
    for (auto& [id, item] : _matMeshItemDict)
        if (auto it = _meshRenderDict.find(id); it != _meshRenderDict.end()) visit(id, it->second.get());
    for (auto& [id, item] : _matSkinnedMeshItemDict)
        if (auto it = _skinnedMeshRenderDict.find(id); it != _skinnedMeshRenderDict.end()) visit(id, it->second.get());
}

void MaterialController::UpdateColorByKey(const std::string& keyName, float r, float g, float b, float a) {
    ForEachRenderer([&](velde::Renderer& renderer, velde::MaterialPropertyBlock& block) {
        block.SetColor(keyName, velde::Color(r, g, b, a));
        renderer.SetPropertyBlock(block);
    });
}

void MaterialController::UpdateMainColor(const std::string& htmlString) {
    // Opaque white is in place before the parse, and the colour is sent to the renderers whatever
    // the parse returns.
    velde::Color color(1, 1, 1, 1);
    velde::ColorUtility::TryParseHtmlString(htmlString, color);
    UpdateColorByKey(_colorStr, color.r, color.g, color.b, color.a);
}

void MaterialController::SetMainTexture(velde::Texture* texture) {
    ForEachRenderer([&](velde::Renderer& renderer, velde::MaterialPropertyBlock& block) {
        block.SetTexture("_MainTex", texture);
        renderer.SetPropertyBlock(block);
    });
}

void MaterialController::Dispose() {
    auto* registry = RendererInfoMgr::Instance();
    // The IDs must be released before the maps are cleared, since the maps are the only record of
    // them used here.
    for (auto& [id, r] : _meshRenderDict) registry->RemoveRendererToBlock(id);
    for (auto& [id, r] : _skinnedMeshRenderDict) registry->RemoveRendererToBlock(id);
    _matMeshItemDict.clear();
    _matSkinnedMeshItemDict.clear();
    _meshRenderDict.clear();
    _skinnedMeshRenderDict.clear();
    // Lets the next setter collect afresh. _awakeFinish stays true, so such a call applies
    // directly instead of queueing.
    _collected = false;
}

// One table shared by all proxies, so each property name is resolved to its ID once per process.
std::unordered_map<std::string, int>& MaterialProxy::PropertyIds() {
    static std::unordered_map<std::string, int> ids;
    return ids;
}

void MaterialProxy::Awake() {
    // A renderer assigned beforehand is kept; otherwise the one on the same object is used. The
    // block then starts from the renderer's current values.
    if (!renderer) renderer = GetComponent<velde::Renderer>();
    _materialBlock = std::make_unique<velde::MaterialPropertyBlock>();
    if (velde::Renderer* r = renderer.get()) r->GetPropertyBlock(*_materialBlock);
}

void MaterialProxy::SetTexture(const std::string& propertyName, velde::Texture* texture) {
    // A null texture leaves the current one in place. Without a block, before Awake or after
    // Dispose, the call does nothing.
    if (!texture || !_materialBlock) return;
    // The 0 is only a placeholder, replaced on the next line when the name is new.
    auto [it, added] = PropertyIds().try_emplace(propertyName, 0);
    if (added) it->second = velde::Shader::PropertyToID(propertyName);
    _materialBlock->SetTexture(it->second, texture);
    if (velde::Renderer* r = renderer.get()) r->SetPropertyBlock(*_materialBlock);
}

void MaterialProxy::Dispose() {
    renderer.reset();
    _materialBlock.reset();
}
