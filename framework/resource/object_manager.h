#pragma once
// The scripts' entry point for copies of object templates, by asset path: plain copies or
// pooled ones (TemplatePoolManager), synchronously or as a waitable request, and giving
// them back.

#include "engine/core/behaviour.h"
#include "engine/core/task.h"

#include <memory>
#include <string>
#include <string_view>

namespace velde {
class SceneObject;
}

namespace Framework {

class ObjectManager : public velde::Behaviour {
public:
    class ObjectCreateRequest;  // object_create_request.h

    ObjectManager() = default;
    ObjectManager(const ObjectManager&) = delete;

    // A copy of the template at assetPath: pooled with isCache, else a new plain copy; null
    // when the template cannot be loaded.
    velde::SceneObject* CreateObjectByPath(std::string_view assetPath, bool isCache);
    // The same as a waitable request; done at once when the template is already cached.
    std::shared_ptr<ObjectCreateRequest> CreateObjectByPathAsync(std::string assetPath, bool isCache);
    // Gives a copy back to the pool (an object that did not come from it is destroyed).
    void DestroyObject(velde::SceneObject* obj);

    // Registers the resource components with serialized content and resolves the assets that
    // templates and scenes refer to through the resource manager's cache.
    void Awake() override;
    void OnDestroy() override;

private:
    friend class ObjectCreateRequest;
    static velde::Task LoadAndCreate(std::shared_ptr<ObjectCreateRequest> request, bool isCache);

    bool _ownsResolver = false;
};

}  // namespace Framework
