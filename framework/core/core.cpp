/*
 * Tears a scene object down in a fixed order: its asset references unbind first, its disposables
 * then release their content, and the object, still holding those components, is destroyed last.
 */
#include "framework/core/core.h"

#include "framework/core/disposable.h"
#include "framework/resource/asset_reference.h"

#include "engine/core/scene_object.h"

namespace Framework {

void Core::DestroySceneObject(velde::SceneObject* obj) {
    if (!obj || !obj->alive()) return;
    for (auto* reference : obj->GetComponentsInChildren<Resource::AssetReference>(true)) reference->UnBindAllAssets();
    for (auto* disposable : obj->GetComponentsInChildren<IDisposable>(false)) disposable->Dispose();
    velde::Destroy(obj);
}

void Core::InitSceneObject(velde::SceneObject* obj) { (void)obj; }

}  // namespace Framework
