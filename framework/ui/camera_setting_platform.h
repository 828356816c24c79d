#pragma once
// CameraSettingPlatform: the marker the UI root puts on the UI camera. It finds the camera on
// its object when it wakes and changes nothing; platform-specific camera settings would go
// here.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/render/camera.h"

namespace Framework {

class CameraSettingPlatform : public velde::Behaviour {
public:
    void Awake() override;
    velde::Camera* camera() const { return _camera.get(); }

private:
    velde::Ref<velde::Camera> _camera;
};

}  // namespace Framework
