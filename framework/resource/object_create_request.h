#pragma once
// The waitable creation of one copy of an object template (ObjectManager).

#include "framework/base/frame_task_request.h"
#include "framework/resource/object_manager.h"

#include "engine/core/object.h"

#include <string>

namespace Framework {

class ObjectManager::ObjectCreateRequest : public FrameTaskRequest {
public:
    // The created copy; null until done, and after a failed load.
    velde::SceneObject* sceneObject() const { return _sceneObject.get(); }
    const std::string& assetPath() const { return _assetPath; }

private:
    friend class ObjectManager;
    velde::Ref<velde::SceneObject> _sceneObject;
    std::string _assetPath;
    ObjectManager* _mgr = nullptr;
};

using ObjectCreateRequest = ObjectManager::ObjectCreateRequest;

}  // namespace Framework
