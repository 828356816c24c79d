#pragma once
// The pool of copies of object templates. Copies given back are deactivated and kept under
// the manager's scene object (which survives scene loads) for the next spawn of the same
// template; a trim pass run from the per-frame hook halves the idle copies of templates
// unused for a while and forgets templates unused for longer.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velde {
class SceneObject;
}

namespace Framework {

namespace Resource {
class AssetWrap;
}

class TemplatePoolManager : public velde::Behaviour {
public:
    static constexpr float DEFAULT_CHECK_INTERVAL = 20.0f;
    static constexpr float DEFAULT_HALF_CACHE_TIME = 20.0f;
    static constexpr float DEFAULT_MAX_CACHE_TIME = 100.0f;
    static constexpr int32_t DEFAULT_MAX_OBJECT_CACHE_COUNT = 512;

    TemplatePoolManager() = default;
    TemplatePoolManager(const TemplatePoolManager&) = delete;

    // An active copy of the template: an idle one when there is one (placed at the
    // template's local position and scale), else a new copy. Null when the asset is not an
    // object template.
    velde::SceneObject* Spawn(const std::shared_ptr<Resource::AssetWrap>& asset);
    // Takes back a copy this pool handed out; false for any other object.
    bool Despawn(velde::SceneObject* obj);
    // Takes back a pooled copy, or destroys an object that did not come from the pool.
    void DespawnSceneObject(velde::SceneObject* obj);

    // One trim pass (at most every check interval).
    void CheckUnusedGo();
    // Destroys every idle copy; the per-template lists stay.
    void ClearCache();
    // ClearCache, then forgets every template and every copy handed out.
    void Reset();

    void SetCheckInterval(float seconds) { _checkInterval = seconds; }
    void SetMaxCacheTime(float seconds) { _maxCacheTime = seconds; }
    void SetHalfCacheTime(float seconds) { _halfCacheTime = seconds; }
    void SetMaxObjectCacheCount(int32_t count) { _maxObjectCacheCount = count; }

    // What the pool holds.
    int idleCount(int32_t templateId) const;
    bool knowsTemplate(int32_t templateId) const { return _assetToGoPool.count(templateId) > 0; }
    size_t templateCount() const { return _assetToGoPool.size(); }
    size_t handedOutCount() const { return _goToAsset.size(); }

    void Update() override { CheckUnusedGo(); }
    void OnDestroy() override { Reset(); }

private:
    using IdleList = std::vector<velde::Ref<velde::SceneObject>>;

    static float Now();
    // Destroys the idle copies from index `from` to the end and removes them.
    static void DestroyTail(IdleList& list, size_t from);

    std::unordered_map<int32_t, IdleList> _assetToGoPool;
    std::unordered_map<int32_t, float> _assetLastUseTime;
    std::unordered_map<int32_t, int32_t> _goToAsset;

    float _checkInterval = DEFAULT_CHECK_INTERVAL;
    float _halfCacheTime = DEFAULT_HALF_CACHE_TIME;
    float _maxCacheTime = DEFAULT_MAX_CACHE_TIME;
    int32_t _maxObjectCacheCount = DEFAULT_MAX_OBJECT_CACHE_COUNT;
    float _lastCheckTime = 0;
    std::vector<int32_t> _marked;  // reused by the trim pass
};

}  // namespace Framework
