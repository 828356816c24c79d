#pragma once
// Shader values for a character or prop without copying its materials. MaterialController sets
// a value on every renderer marked by a MaterialItem below it, through the shared per-renderer
// blocks of RendererInfoMgr (so the values combine with the weather's); MaterialProxy swaps
// textures on one renderer with a block of its own. Values set before the controller wakes are
// queued and applied when it does.

#include "engine/core/behaviour.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

template <typename T>
struct MaterialParams {
    std::string name;
    T value;
};

class MaterialItem : public velde::Behaviour {
public:
    float allIntensity = 0;
    float GetAllIntensity(bool useMax) const {
        if (useMax) return allIntensity > 0 ? allIntensity : _defaultMaxAllIntensity;
        return _defaultAllIntensity;
    }

private:
    float _defaultAllIntensity = 1.0f;
    float _defaultMaxAllIntensity = 1.2f;
};

class MaterialController : public velde::Behaviour {
public:
    void UpdateToonAllIntensity(bool useMaxToonIntensity);
    void SetFloat(const std::string& keyName, float value);
    void SetInteger(const std::string& keyName, int32_t value);
    void TrySetMaterialList();
    void UpdateColorByKey(const std::string& keyName, float r, float g, float b, float a);
    void UpdateMainColor(float r, float g, float b, float a) { UpdateColorByKey(_colorStr, r, g, b, a); }
    void UpdateMainColor(const std::string& htmlString);
    void SetMainTexture(velde::Texture* texture);
    void Dispose();

    bool awakeFinish() const { return _awakeFinish; }
    void Awake() override;

private:
    template <typename V>
    void SetOnAll(const std::string& keyName, V value);
    void ForEachRenderer(const std::function<void(velde::Renderer&, velde::MaterialPropertyBlock&)>& apply);

    std::string _allIntensityStr = "_AllIntensity";
    bool _awakeFinish = false;
    bool _waitToonIntensity = false;
    bool _tempUseMaxToonIntensity = false;
    bool _collected = false;
    // Kept in collection order, so every walk visits the renderers in the order the engine listed them.
    std::vector<std::pair<int32_t, velde::Ref<MaterialItem>>> _matMeshItemDict, _matSkinnedMeshItemDict;
    std::unordered_map<int32_t, velde::Ref<velde::MeshRenderer>> _meshRenderDict;
    std::unordered_map<int32_t, velde::Ref<velde::SkinnedMeshRenderer>> _skinnedMeshRenderDict;
    std::vector<MaterialParams<float>> _floatParamList;
    std::vector<MaterialParams<int32_t>> _integerParamList;
    std::string _colorStr = "_Color";
};

class MaterialProxy : public velde::Behaviour {
public:
    velde::Ref<velde::Renderer> renderer;

    void SetTexture(const std::string& propertyName, velde::Texture* texture);
    void SetMainTexture(velde::Texture* texture) { SetTexture("_MainTex", texture); }
    void Dispose();
    void Awake() override;

private:
    static std::unordered_map<std::string, int>& PropertyIds();
    std::unique_ptr<velde::MaterialPropertyBlock> _materialBlock;
};
