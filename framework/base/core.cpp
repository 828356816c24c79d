#include "framework/base/core.h"

#include "framework/base/disposable.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

#include <vector>

namespace Framework {

void Core::DestroySceneObject(velde::SceneObject* obj) {
    if (!obj || !obj->alive()) return;
    for (auto* reference : obj->GetComponentsInChildren<IAssetBinder>(true)) reference->UnBindAllAssets();
    // obj's own components are disposed even when obj is inactive (an idle pooled copy);
    // below it, only active objects take part.
    for (auto* disposable : obj->GetComponents<IDisposable>()) disposable->Dispose();
    std::vector<velde::Transform*> children = obj->transform()->children();
    for (velde::Transform* child : children)
        for (auto* disposable : child->sceneObject()->GetComponentsInChildren<IDisposable>(false))
            disposable->Dispose();
    velde::Destroy(obj);
}

void Core::InitSceneObject(velde::SceneObject* obj) { (void)obj; }

}  // namespace Framework
