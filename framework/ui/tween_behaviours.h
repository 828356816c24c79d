#pragma once
// Behaviours that run one tween configured on their object (mostly by scene data) when the
// object is enabled. Each keeps at most one tween: made on the first start, restarted on a
// later start while it is still alive (a killed one is made again), and killed without
// completing on disable, stop and disposal, except ShakePositionTween, which completes its
// shake and puts the object back where the shake began.

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/color.h"
#include "engine/tween/tween.h"
#include "engine/tween/tweeners.h"
#include "engine/ui/event_system.h"
#include "framework/scene/animation_curve_data.h"

#include <glm/glm.hpp>

#include <memory>

namespace velde::ui {
class Graphic;
class Image;
}  // namespace velde::ui

namespace Framework::TweenSupport {

// A tween handle that a copy of its behaviour (an instantiated template) does not share: the
// copy starts without a tween of its own.
template <class T>
class OwnTween : public std::shared_ptr<T> {
public:
    OwnTween() = default;
    OwnTween(const OwnTween&) : std::shared_ptr<T>() {}
    OwnTween& operator=(const OwnTween&) { return *this; }
    OwnTween& operator=(std::shared_ptr<T> tween) {
        std::shared_ptr<T>::operator=(std::move(tween));
        return *this;
    }
};

// The ease a curve asset gives: its curve when its ease is the custom one (37), else that ease;
// linear without an asset.
void ApplyCurveEase(velde::tween::Tween& tween, const AnimationCurveData* curveData);
// The ease of a curve: the curve itself over 0..1.
void ApplyCurveEase(velde::tween::Tween& tween, const velde::AnimationCurve& curve);
// Kills the tween without completing it (nothing when there is none).
void KillTween(const velde::tween::TweenPtr& tween);
// Restarts the tween when it is still alive; false when it has to be made again.
bool RestartTween(const velde::tween::TweenPtr& tween);

}  // namespace Framework::TweenSupport

// Fades a UI graphic from startColor to endColor over duration, eased by curveData.
class ColorTween : public velde::Behaviour {
public:
    velde::Ref<velde::ui::Graphic> target;
    float duration = 1;
    velde::Color startColor{1, 1, 1, 1};
    velde::Color endColor{1, 1, 1, 1};
    velde::Ref<AnimationCurveData> curveData;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { Dispose(); }
    void Dispose();

    velde::tween::TweenPtr tween() const { return _tween; }

private:
    Framework::TweenSupport::OwnTween<velde::tween::Tween> _tween;
};

// Moves the local position of target (the own transform when none) to endVal.
class LocalMoveTween : public velde::Behaviour {
public:
    velde::Ref<velde::Transform> target;
    float duration = 1;
    bool snapping = false;
    glm::vec3 endVal{0, 0, 0};
    int32_t loops = -1;
    int32_t loopType = 1;
    int32_t easeType = 1;
    bool autoPlay = true;
    Framework::TweenSupport::OwnTween<velde::tween::Tween> tweenerCore;

    void OnEnable() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Dispose(); }
    // Restarts the tween, or makes it.
    void Play();
    void Stop();
    void Dispose();
};

// Turns the local rotation of target (the own transform when none) to endVal in rotateMode.
class LocalRotateTween : public velde::Behaviour {
public:
    velde::Ref<velde::Transform> target;
    float duration = 1;
    int32_t rotateMode = 1;
    glm::vec3 endVal{0, 0, 360};
    int32_t loops = -1;
    int32_t loopType = 2;
    velde::Ref<AnimationCurveData> curveData;
    bool autoPlay = true;
    Framework::TweenSupport::OwnTween<velde::tween::Tween> tweenerCore;

    // Restarts an existing tween whatever autoPlay says; makes one only with autoPlay.
    void OnEnable() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Dispose(); }
    void Play();
    void Stop();
    void Dispose();
};

// Shakes the world position of target (the own transform when none) each time it is enabled,
// and puts it back where the shake began when the shake ends, however it ends.
class ShakePositionTween : public velde::Behaviour {
public:
    velde::Ref<velde::Transform> target;
    float duration = 1;
    glm::vec3 strength{1, 1, 1};
    int32_t vibrato = 10;
    float randomness = 90;
    bool snapping = false;
    bool fadeOut = true;
    velde::Ref<AnimationCurveData> curveData;

    void OnEnable() override;
    void OnDisable() override { EndShake(); }
    void OnDestroy() override { EndShake(); }

    velde::tween::TweenPtr tween() const { return _tween; }
    const glm::vec3& startPosition() const { return _startPosition; }

private:
    velde::Transform* Target();
    // Completes and kills the shake, then puts the target back.
    void EndShake();

    Framework::TweenSupport::OwnTween<velde::tween::Tween> _tween;
    glm::vec3 _startPosition{0};
};

// Scales its own transform to targetScale, eased by curve (linear when it has no keys).
class ScaleTween : public velde::Behaviour {
public:
    float duration = 1;
    glm::vec3 targetScale{1, 1, 1};
    int32_t loops = -1;
    int32_t loopType = 1;
    velde::AnimationCurve curve;
    Framework::TweenSupport::OwnTween<velde::tween::Tween> tweenerCore;

    void OnEnable() override;
    void OnDisable() override { Framework::TweenSupport::KillTween(tweenerCore); }
    void OnDestroy() override { Dispose(); }
    void Dispose();
};

// Presses a button in: its scale drops to targetScale times its rest scale while a pointer is
// down on it and comes back when the pointer is up, at once (the durations are kept for the
// scripts, not used).
class ButtonEffectTween : public velde::Behaviour,
                          public velde::ui::IPointerDownHandler,
                          public velde::ui::IPointerUpHandler {
public:
    float downDuration = 0.2f;
    float upDuration = 0.15f;
    float targetScale = 0.9f;

    // Remembers the rest scale of the button's transform (the button is on this object).
    void Start() override;
    void OnPointerDown(velde::ui::PointerEventData& e) override;
    void OnPointerUp(velde::ui::PointerEventData& e) override;
    void PointerDown();
    void PointerUp();
    void Dispose() { _button = {}; }

    const glm::vec3& restScale() const { return _restScale; }

private:
    velde::Ref<velde::Transform> _button;
    glm::vec3 _restScale{1, 1, 1};
};

// Fades the image on its object from startColor to targetColor, on request or when enabled
// with activePlay. A request made before it woke is kept and carried out when it wakes, unless
// the fade was stopped in between.
class UIImageFade : public velde::Behaviour {
public:
    velde::Color startColor{1, 1, 1, 1};
    velde::Color targetColor{1, 1, 1, 1};
    velde::AnimationCurve easeCurve = velde::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float duration = 1;
    bool loop = false;
    bool activePlay = false;
    int32_t updateType = 0;
    bool isIndependentUpdate = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override { StopDoColor(); }
    void OnDestroy() override { StopDoColor(); }

    void DoColorFromStartColor();
    void StopDoColor();
    void SetStartColor(const velde::Color& color) { startColor = color; }
    void SetTargetColor(const velde::Color& color) { targetColor = color; }
    void SetDuration(float second) { duration = second; }
    void SetLoop(bool value) { loop = value; }
    // Stores both and applies them to a running fade.
    void SetUpdateIsIndependentUpdate(int32_t pUpdateType, bool pIsIndependentUpdate);
    // Applies to a running fade only; the stored value stays.
    void SetIsIndependentUpdate(bool pIsIndependentUpdate);
    void SetActivePlay(bool pActivePlay) { activePlay = pActivePlay; }

    velde::tween::TweenPtr tween() const { return _tween; }

private:
    void Begin();

    velde::Ref<velde::ui::Image> _image;
    Framework::TweenSupport::OwnTween<velde::tween::Tween> _tween;
    bool _awake = false;
    bool _requested = false;
    bool _stopped = false;
};

// Spins its rectangle about the view axis: every frame the world rotation is
// (0, 0, -100 x rotateSpeed x game time) degrees.
class UIRotate : public velde::Behaviour {
public:
    float rotateSpeed = 1;
    void Update() override;
};
