/*
 * Reuses copies of object templates, keyed by the template's instance ID. Spawn takes a copy from
 * that template's idle list or instantiates one, and records which template the copy belongs to.
 * Despawn uses that record to put the copy back. The trim pass measures idleness from the last
 * Spawn, so giving a copy back does not extend its template's life.
 */
#include "framework/resource/template_pool_manager.h"

#include "framework/base/core.h"
#include "framework/resource/asset_wrap.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

namespace Framework {

float TemplatePoolManager::Now() { return static_cast<float>(velde::Time::realtimeSinceStartup()); }

velde::SceneObject* TemplatePoolManager::Spawn(const std::shared_ptr<Resource::AssetWrap>& asset) {
    if (!asset) return nullptr;
    std::any id = asset->CallAssetFunction<velde::SceneObject>("GetInstanceID");
    if (!id.has_value()) return nullptr;
    const int32_t key = std::any_cast<int32_t>(id);
    // The list is made before any copy exists, so Despawn finds a pool for the first copy given
    // back.
    auto [it, created] = _assetToGoPool.try_emplace(key);
    IdleList& list = it->second;
    if (created) list.reserve(16);

    velde::SceneObject* copy = nullptr;
    // Idle copies destroyed by someone else meanwhile are skipped.
    while (!list.empty() && !copy) {
        copy = list.back().get();
        list.pop_back();
    }
    if (copy) {
        asset->ToAsset<velde::SceneObject>(copy);
        auto* original = static_cast<velde::SceneObject*>(asset->asset());
        copy->transform()->SetLocalPosition(original->transform()->localPosition());
        copy->transform()->SetLocalScale(original->transform()->localScale());
    } else {
        copy = asset->Instantiate();
        if (!copy) return nullptr;
    }
    copy->SetActive(true);
    _goToAsset[copy->GetInstanceID()] = key;
    _assetLastUseTime[key] = Now();
    return copy;
}

bool TemplatePoolManager::Despawn(velde::SceneObject* obj) {
    if (!obj) return false;
    auto handed = _goToAsset.find(obj->GetInstanceID());
    if (handed == _goToAsset.end()) return false;
    const int32_t key = handed->second;
    // With the record gone, giving the same copy back twice returns false the second time.
    _goToAsset.erase(handed);
    obj->SetActive(false);
    auto pool = _assetToGoPool.find(key);
    // The pool is missing when a trim pass dropped the template while this copy was still out; the
    // copy is then destroyed, as it is when the list is full.
    if (pool != _assetToGoPool.end() && static_cast<int32_t>(pool->second.size()) < _maxObjectCacheCount) {
        obj->transform()->SetParent(transform(), true);
        pool->second.emplace_back(obj);
    } else {
        Core::DestroySceneObject(obj);
    }
    return true;
}

void TemplatePoolManager::DespawnSceneObject(velde::SceneObject* obj) {
    if (!obj) {
        velde::Log::Info("TemplatePoolManager.DespawnSceneObject: a null object was given back");
        return;
    }
    if (!Despawn(obj)) {
        obj->SetActive(false);
        Core::DestroySceneObject(obj);
    }
}

void TemplatePoolManager::DestroyTail(IdleList& list, size_t from) {
    // Counts down without the unsigned index wrapping: with 5 entries and from 3 it visits 4, then
    // 3.
    for (size_t i = list.size(); i-- > from;) {
        if (velde::SceneObject* copy = list[i].get()) Core::DestroySceneObject(copy);
    }
    list.resize(from);
}

void TemplatePoolManager::CheckUnusedGo() {
    const float now = Now();
    // Zero means no pass has run yet, so the first call only starts the clock.
    if (_lastCheckTime == 0) {
        _lastCheckTime = now;
        return;
    }
    if (now - _lastCheckTime < _checkInterval) return;
    _lastCheckTime = now;

    _marked.clear();
    for (auto& [key, list] : _assetToGoPool) {
        auto last = _assetLastUseTime.find(key);
        const float idle = now - (last == _assetLastUseTime.end() ? 0.0f : last->second);
        if (idle > _maxCacheTime) {
            _marked.push_back(key);
        } else if (idle > _halfCacheTime && list.size() >= 2) {
            // Keeps the larger half: of 5 copies 3 stay and 2 go. Later passes halve again, down
            // to one copy.
            DestroyTail(list, list.size() - list.size() / 2);
        }
    }
    // Erased after the loop above, because erasing inside it would invalidate its iterator.
    for (int32_t key : _marked) {
        auto it = _assetToGoPool.find(key);
        DestroyTail(it->second, 0);
        _assetToGoPool.erase(it);
        _assetLastUseTime.erase(key);
    }
}

void TemplatePoolManager::ClearCache() {
    for (auto& [key, list] : _assetToGoPool) DestroyTail(list, 0);
}

void TemplatePoolManager::Reset() {
    ClearCache();
    _goToAsset.clear();
    _assetToGoPool.clear();
    _assetLastUseTime.clear();
}

int TemplatePoolManager::idleCount(int32_t templateId) const {
    auto it = _assetToGoPool.find(templateId);
    return it == _assetToGoPool.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace Framework
