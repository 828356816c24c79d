#pragma once
// UIModelManager: shows 3-D models inside the UI. Each raw image asks for a camera rig (a
// copy of cameraTemplate, from a pool); the rig's camera draws into a render texture of the
// image's size that the image shows. Rigs stand under the manager 1000 units apart along x,
// so their models do not see each other; the scripts put the model in front of the rig's
// camera.

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "framework/ui/widgets/object_pool.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class UIModelManager : public velde::Behaviour {
public:
    // Rigs handed out since the process started.
    inline static int CAMERA_INDEX = 0;

    velde::Ref<velde::SceneObject> cameraTemplate;

    void Start() override;

    // The image's rig (the one it already has, else a new one from the pool), drawing into
    // a width x height render texture shown by the image. Null for no image or no template.
    velde::SceneObject* AddModel(int width, int height, velde::ui::RawImage* rawImage);
    // Gives the rig of the image with this instance id back to the pool.
    void RemoveModel(int32_t instanceId);
    // Disposes of the pool, drops the template and forgets every image.
    void Dispose();

    // Rigs the pool holds idle; rigs handed out.
    int idleRigCount() const { return _cameraPool ? _cameraPool->CountInactive() : 0; }
    size_t mappedImageCount() const { return _cameraInstanceMap.size(); }

private:
    using Rig = velde::Ref<velde::SceneObject>;
    void MakePool();

    std::unique_ptr<ObjectPool<Rig>> _cameraPool;
    std::unordered_map<int32_t, Rig> _cameraInstanceMap;
};
