/*
 * Runs the guide shot as a tween sequence and leaves the late frame step to the scripts while no
 * shot is asked for. LateUpdate is the switch: it begins a shot when showGuide is set, leaves a
 * playing one alone, and drops one that has ended or was aborted. The position is tweened, while
 * the field of view is computed from _startTime in the update callbacks, so each leg sets that
 * time anew.
 */
#include "framework/scene/camera_controller.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/tween/tweeners.h"
#include "framework/base/script_events.h"

#include <glm/gtx/norm.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

float Now() { return static_cast<float>(velde::Time::time()); }

// The fraction of a leg of the shot that has passed.
float Progress(float startTime, float duration) {
    // A leg without length counts as finished, which also avoids dividing by zero. With a start at
    // 10 and a duration of 0.2, time 10.05 gives 0.25 and time 10.5 is clamped to 1.
    if (duration <= 0) return 1;
    return std::clamp((Now() - startTime) / duration, 0.0f, 1.0f);
}

}  // namespace

// _sequence is not copied, because its callbacks refer to the other controller. The list is
// written by hand, so a new member must be added here or copies will hold its default.
CameraController::CameraController(const CameraController& other)
    : velde::Behaviour(other),
      _onLateUpdate(other._onLateUpdate),
      _camera(other._camera),
      _fieldOfView(other._fieldOfView),
      _startTime(other._startTime),
      cameraAreaPos(other.cameraAreaPos),
      guidePosition(other.guidePosition),
      guideFieldOfView(other.guideFieldOfView),
      showGuide(other.showGuide),
      startDuration(other.startDuration),
      stayDuration(other.stayDuration),
      backDuration(other.backDuration),
      OnCompleteAction(other.OnCompleteAction),
      OnStartCompleteAction(other.OnStartCompleteAction),
      cameraMinPos(other.cameraMinPos),
      cameraMaxPos(other.cameraMaxPos) {}

void CameraController::Awake() {
    ins = this;
    _camera = sceneObject()->GetComponent<velde::Camera>();
    if (glm::length2(guidePosition) < 1e-10f) guidePosition = transform()->position();
    if (guideFieldOfView == 0 && _camera) guideFieldOfView = _camera->fieldOfView;
}

void CameraController::LateUpdate() {
    if (showGuide) {
        if (_sequence && _sequence->IsPlaying()) return;
        // A shot that ended and was asked for again in its own completion: the new one
        // starts from the field of view the last one began with.
        if (_sequence) {
            DropShot();
            if (velde::Camera* camera = _camera.get()) camera->fieldOfView = _fieldOfView;
        }
        BeginShot();
        return;
    }
    // Reached both after a completed shot, whose completion cleared showGuide, and after an abort
    // from outside.
    if (_sequence) {
        DropShot();
        if (velde::Camera* camera = _camera.get()) camera->fieldOfView = _fieldOfView;
    }
    Framework::RaiseScriptEvent(this, _onLateUpdate);
}

void CameraController::BeginShot() {
    namespace tw = velde::tween;
    velde::Camera* camera = _camera.get();
    // Saved before the tweens write to the camera; both legs and the later restore in LateUpdate
    // depend on it.
    _fieldOfView = camera ? camera->fieldOfView : 0;
    // The callbacks hold references and not bare pointers, so each can test whether its object
    // still exists.
    const velde::Ref<CameraController> self(this);
    const velde::Ref<velde::Transform> move(transform());
    auto getter = [move] { return move ? move->localPosition() : glm::vec3(0); };
    auto setter = [move](const glm::vec3& p) {
        if (velde::Transform* t = move.get()) t->SetLocalPosition(p);
    };
    auto setFieldOfView = [self](float fov) {
        if (velde::Camera* c = self ? self->_camera.get() : nullptr) c->fieldOfView = fov;
    };

    auto approach = tw::To<glm::vec3>(getter, setter, guidePosition, startDuration);
    approach->OnUpdate([self, setFieldOfView] {
        if (!self) return;
        const CameraController& c = *self.get();
        // From 60 to 40, halfway through the leg, this gives 60 + (40 - 60) * 0.5 = 50.
        setFieldOfView(c._fieldOfView +
                       (c.guideFieldOfView - c._fieldOfView) * Progress(c._startTime, c.startDuration));
    });
    approach->OnComplete([self] {
        if (self && self->OnStartCompleteAction) self->OnStartCompleteAction();
    });

    // The target of the way back is read now, before the approach has moved anything.
    auto back = tw::To<glm::vec3>(getter, setter, transform()->localPosition(), backDuration);
    back->OnStart([self] {
        // Without this restart the time of the approach and the stay would count too, and with the
        // default durations the field of view would jump straight to its end.
        if (self) self->_startTime = Now();
    });
    back->OnUpdate([self, setFieldOfView] {
        if (!self) return;
        const CameraController& c = *self.get();
        setFieldOfView(c.guideFieldOfView +
                       Progress(c._startTime, c.backDuration) * (c._fieldOfView - c.guideFieldOfView));
    });

    auto sequence = tw::MakeSequence();
    sequence->Append(approach).AppendInterval(stayDuration).Append(back);
    sequence->OnComplete([self] {
        CameraController* c = self.get();
        if (!c) return;
        // Cleared before the action runs, so the action can set it again to ask for another shot.
        c->showGuide = false;
        if (c->OnCompleteAction) c->OnCompleteAction();
    });
    _sequence = sequence;
    sequence->Play();
    _startTime = Now();
}

void CameraController::DropShot() {
    if (!_sequence) return;
    // Moved to a local, so the member is already empty while Kill runs and the sequence lives
    // until the function ends.
    const std::shared_ptr<velde::tween::Sequence> sequence = std::move(_sequence);
    _sequence = nullptr;
    sequence->OnComplete(nullptr);
    sequence->Kill(false);
}

void CameraController::OnDestroy() {
    DropShot();
    // Destroying an older controller must not clear the one that woke after it.
    if (ins.get() == this) ins = nullptr;
}

glm::vec3 CameraController::GetCameraAreaPos() {
    CameraController* current = ins.get();
    if (!current) throw std::runtime_error("CameraController.GetCameraAreaPos: there is no current camera controller");
    return current->cameraAreaPos;
}

void CameraController::Dispose() {
    ins = nullptr;
    DropShot();
    OnCompleteAction = nullptr;
    OnStartCompleteAction = nullptr;
}
