/*
 * Remembers its object's camera on waking, so camera() is meaningful only after Awake.
 */
#include "framework/ui/camera_setting_platform.h"

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"

namespace Framework {

void CameraSettingPlatform::Awake() { _camera = GetComponent<velde::Camera>(); }

}  // namespace Framework
