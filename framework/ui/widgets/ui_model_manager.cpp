/*
 * Lends each raw image a camera rig from a pool and takes it back. AddModel looks up the image's
 * instance id in a map, gets a rig if there is none, and gives the rig's camera and the image the
 * same new render texture. RemoveModel drops the entry and releases the rig, whose texture is
 * given back on the way into the pool.
 */
#include "framework/ui/widgets/ui_model_manager.h"

#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "framework/base/api.h"
#include "framework/base/core.h"
#include "framework/base/services.h"

namespace {

velde::Camera* RigCamera(velde::SceneObject& rig) { return rig.GetComponentInChildren<velde::Camera>(true); }

}  // namespace

void UIModelManager::Start() {
    if (Framework::AppRoot* app = Framework::Services::Current().app()) app->AddDontDestroyOnLoad(sceneObject());
    MakePool();
    _cameraInstanceMap.clear();
}

void UIModelManager::MakePool() {
    _cameraPool = std::make_unique<ObjectPool<Rig>>(
        [this]() -> Rig {
            if (!cameraTemplate) return {};
            return velde::Instantiate(*cameraTemplate);
        },
        [](Rig& rig) {
            if (rig) rig->SetActive(true);
        },
        [](Rig& rig) {
            if (!rig) return;
            if (velde::Camera* camera = RigCamera(*rig)) {
                // The texture is returned here, so an idle rig holds none and its next user gets
                // one of its own size.
                if (auto* texture = camera->targetTexture.get()) velde::RenderTexture::ReleaseTemporary(texture);
                camera->targetTexture = nullptr;
            }
            rig->SetActive(false);
        },
        [](Rig& rig) { Framework::Core::DestroySceneObject(rig.get()); },
        true, 10, 100);
}

velde::SceneObject* UIModelManager::AddModel(int width, int height, velde::ui::RawImage* rawImage) {
    if (!rawImage) return nullptr;
    const int32_t id = rawImage->GetInstanceID();
    // An image that already has a rig gets it back unchanged, whatever the new width and height;
    // an entry whose rig was destroyed is replaced.
    if (auto it = _cameraInstanceMap.find(id); it != _cameraInstanceMap.end() && it->second) return it->second.get();
    if (!_cameraPool) MakePool();
    if (!cameraTemplate) {
        velde::Log::Error("UIModelManager: no camera template to make a model view from");
        return nullptr;
    }
    ++CAMERA_INDEX;
    Rig rig = _cameraPool->Get();
    if (!rig) return nullptr;
    _cameraInstanceMap[id] = rig;
    rig->transform()->SetParent(transform(), false);
    // The first rig stands at x = 1000, the third at 3000; releasing does not lower the counter,
    // so a reused rig moves to a new place.
    rig->transform()->SetLocalPosition({float(CAMERA_INDEX) * 1000.0f, 0.0f, 0.0f});
    velde::RenderTexture* texture = Framework::API::CreateRenderTexture(width, height);
    if (velde::Camera* camera = RigCamera(*rig)) camera->targetTexture = texture;
    rawImage->SetTexture(texture);
    return rig.get();
}

void UIModelManager::RemoveModel(int32_t instanceId) {
    auto it = _cameraInstanceMap.find(instanceId);
    if (it == _cameraInstanceMap.end()) return;
    // Copied first, because erase destroys the map's own reference.
    Rig rig = it->second;
    _cameraInstanceMap.erase(it);
    if (_cameraPool && rig) _cameraPool->Release(rig);
}

void UIModelManager::Dispose() {
    if (_cameraPool) _cameraPool->Dispose();
    cameraTemplate = nullptr;
    _cameraInstanceMap.clear();
}
