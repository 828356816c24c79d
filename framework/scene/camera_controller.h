#pragma once
// CameraController: the behaviour on the world camera. Every late frame step it raises
// "OnCameraLateUpdate" for the scripts, who move the camera in it, unless a guide shot was
// asked for: then the camera glides (local position) to guidePosition while its field of view
// goes linearly in game time to guideFieldOfView, stays there stayDuration, and glides back to
// where it was when the shot began, the field of view going back with it. No script event is
// raised while the shot runs; the late step after it ends restores the saved field of view.
// OnStartCompleteAction comes when the approach ends, OnCompleteAction when the whole shot
// does (after showGuide is cleared). Clearing showGuide during a shot aborts it at the next
// late step: the position stays, the field of view jumps back.
//
// The camera area and the limits are only stored for the scripts.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/tween/sequence.h"

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>

namespace velde {
class Camera;
}

class CameraController : public velde::Behaviour {
public:
    using Action = std::function<void()>;

    // The controller that woke last; cleared by Dispose.
    inline static velde::Ref<CameraController> ins;

    std::string _onLateUpdate = "OnCameraLateUpdate";
    velde::Ref<velde::Camera> _camera;
    float _fieldOfView = 0;
    float _startTime = 0;
    glm::vec3 cameraAreaPos{0, 45, -30};
    glm::vec3 guidePosition{0, 0, 0};
    float guideFieldOfView = 0;
    bool showGuide = false;
    float startDuration = 0.2f;
    float stayDuration = 1;
    float backDuration = 0.2f;
    std::shared_ptr<velde::tween::Sequence> _sequence;
    Action OnCompleteAction;
    Action OnStartCompleteAction;
    glm::vec3 cameraMinPos{0, 0, -35};
    glm::vec3 cameraMaxPos{17, 0, -17};

    CameraController() = default;
    // A copy (an instantiated template) starts without a shot of its own.
    CameraController(const CameraController& other);

    // Becomes the current controller, finds its camera, and fills a guide position left at
    // zero (with its world position) and a guide field of view left at 0 (with the camera's).
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // cameraAreaPos of the current controller; throws std::runtime_error when there is none.
    static glm::vec3 GetCameraAreaPos();
    // No longer the current controller; a running shot is killed without completing; the
    // actions are cleared.
    void Dispose();

private:
    void BeginShot();
    // Kills the held shot without its completion callback.
    void DropShot();
};
