/*
 * Builds and controls the tweens behind the UI effects. Most behaviours first try to restart the
 * tween they hold and build a new one only when that fails; the image fade and the shake build a
 * fresh one each time. The getter and setter closures hold references to the animated object, not
 * to the behaviour, and check them on each call, so a tween can outlive its target. The button
 * effect and the rotation use no tween and write the transform directly.
 */
#include "framework/ui/tween_behaviours.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

#include <glm/gtc/quaternion.hpp>

namespace Framework::TweenSupport {

using velde::tween::Ease;

void ApplyCurveEase(velde::tween::Tween& tween, const AnimationCurveData* curveData) {
    if (!curveData) {
        tween.SetEase(Ease::Linear);
    } else if (curveData->ease == AnimationCurveData::kCustomCurveEase) {
        // A copy: the asset may be unloaded while the tween runs.
        tween.SetEase([curve = curveData->curve](float t) { return curve.Evaluate(t); });
    } else {
        // The number is cast unchecked, so the asset's numbering has to match velde::tween::Ease.
        tween.SetEase(static_cast<Ease>(curveData->ease));
    }
}

void ApplyCurveEase(velde::tween::Tween& tween, const velde::AnimationCurve& curve) {
    tween.SetEase([curve](float t) { return curve.Evaluate(t); });
}

void KillTween(const velde::tween::TweenPtr& tween) {
    // The handle itself is not cleared here; RestartTween tells a killed tween by IsActive.
    if (tween) tween->Kill(false);
}

bool RestartTween(const velde::tween::TweenPtr& tween) {
    if (!tween || !tween->IsActive()) return false;
    // Only restarts: values changed on the behaviour since the tween was made, such as duration or
    // the target, are not passed on.
    tween->Restart();
    return true;
}

}  // namespace Framework::TweenSupport

using namespace Framework::TweenSupport;
namespace tw = velde::tween;

namespace {

tw::LoopType LoopOf(int32_t loopType) {
    // Any number other than 1 and 2 falls back to Restart.
    return loopType == 1 ? tw::LoopType::Yoyo : loopType == 2 ? tw::LoopType::Incremental : tw::LoopType::Restart;
}

}  // namespace

// ---------------------------------------------------------------- ColorTween

void ColorTween::OnEnable() {
    velde::ui::Graphic* graphic = target.get();
    // Set before the restart or the new tween, so that a new tween's getter finds startColor as
    // its beginning.
    if (graphic) graphic->SetColor(startColor);
    if (RestartTween(_tween)) return;
    velde::Ref<velde::ui::Graphic> ref = target;
    auto tween = tw::To<velde::Color>(
        [ref] { return ref ? ref->color() : velde::Color(1); },
        [ref](const velde::Color& c) {
            if (velde::ui::Graphic* g = ref.get()) g->SetColor(c);
        },
        endColor, duration);
    ApplyCurveEase(*tween, curveData.get());
    _tween = tween;
}

void ColorTween::OnDisable() { KillTween(_tween); }

void ColorTween::Dispose() {
    KillTween(_tween);
    target = {};
    curveData = {};
}

// ---------------------------------------------------------------- LocalMoveTween

void LocalMoveTween::OnEnable() {
    if (autoPlay) Play();
}

void LocalMoveTween::Play() {
    if (RestartTween(tweenerCore)) return;
    // The target is settled when the tween is made; assigning another one has no effect while this
    // tween can still be restarted.
    velde::Ref<velde::Transform> ref = target ? target : velde::Ref<velde::Transform>(transform());
    auto tween = tw::To<glm::vec3>(
        [ref] { return ref ? ref->localPosition() : glm::vec3(0); },
        [ref](const glm::vec3& p) {
            if (velde::Transform* t = ref.get()) t->SetLocalPosition(p);
        },
        endVal, duration);
    tween->SetSnapping(snapping);
    // easeType is cast directly, so it must be a valid Ease number.
    tween->SetLoops(loops, LoopOf(loopType)).SetEase(static_cast<tw::Ease>(easeType));
    tweenerCore = tween;
}

void LocalMoveTween::Stop() { KillTween(tweenerCore); }

void LocalMoveTween::Dispose() {
    KillTween(tweenerCore);
    tweenerCore = nullptr;
    target = {};
}

// ---------------------------------------------------------------- LocalRotateTween

void LocalRotateTween::OnEnable() {
    if (RestartTween(tweenerCore)) return;
    if (autoPlay) Play();
}

void LocalRotateTween::Play() {
    // Needed for direct calls: OnEnable has already tried this, but a script may call Play while
    // the tween runs, and a second tween would then fight over the same rotation.
    if (RestartTween(tweenerCore)) return;
    velde::Ref<velde::Transform> ref = target ? target : velde::Ref<velde::Transform>(transform());
    // Out-of-range scene values are brought to the nearest mode: -1 becomes 0, 7 becomes 3.
    const auto mode = static_cast<tw::RotateMode>(std::clamp(rotateMode, 0, 3));
    // The end is handed over as angles, because a quaternion cannot tell the default turn of 360
    // degrees from no turn at all.
    auto tween = tw::ToRotation(
        [ref] { return ref ? ref->localRotation() : glm::quat(1, 0, 0, 0); },
        [ref](const glm::quat& q) {
            if (velde::Transform* t = ref.get()) t->SetLocalRotation(q);
        },
        endVal, duration, mode);
    tween->SetLoops(loops, LoopOf(loopType));
    ApplyCurveEase(*tween, curveData.get());
    tweenerCore = tween;
}

void LocalRotateTween::Stop() { KillTween(tweenerCore); }

void LocalRotateTween::Dispose() {
    KillTween(tweenerCore);
    tweenerCore = nullptr;
    target = {};
    curveData = {};
}

// ---------------------------------------------------------------- ShakePositionTween

velde::Transform* ShakePositionTween::Target() { return target ? target.get() : transform(); }

void ShakePositionTween::OnEnable() {
    velde::Transform* t = Target();
    if (!t) return;
    _startPosition = t->position();
    EndShake();
    velde::Ref<velde::Transform> ref = t;
    auto shake = tw::Shake(
        [ref] { return ref ? ref->position() : glm::vec3(0); },
        [ref](const glm::vec3& p) {
            if (velde::Transform* tr = ref.get()) tr->SetPosition(p);
        },
        duration, strength, vibrato, randomness, snapping, fadeOut);
    ApplyCurveEase(*shake, curveData.get());
    // The callback holds a checked reference instead of a bare this, as the behaviour may be gone
    // when the shake completes.
    velde::Ref<ShakePositionTween> self(this);
    shake->OnComplete([self] {
        if (ShakePositionTween* s = self.get()) s->EndShake();
    });
    _tween = shake;
}

void ShakePositionTween::EndShake() {
    if (!_tween) return;
    // Dropped first: completing it calls back into here.
    const tw::TweenPtr shake = std::move(_tween);
    _tween = nullptr;
    // The local handle keeps the tween alive through this call. The nested EndShake finds _tween
    // empty and returns at once, which stops the recursion.
    shake->Kill(true);
    // Comes after the kill, because completing the shake may still write a position through the
    // setter.
    if (velde::Transform* t = Target()) t->SetPosition(_startPosition);
}

// ---------------------------------------------------------------- ScaleTween

void ScaleTween::OnEnable() {
    if (RestartTween(tweenerCore)) return;
    // There is no separate target here, and the start is whatever scale the transform has when the
    // tween is made.
    velde::Ref<velde::Transform> ref(transform());
    auto tween = tw::To<glm::vec3>(
        [ref] { return ref ? ref->localScale() : glm::vec3(1); },
        [ref](const glm::vec3& s) {
            if (velde::Transform* t = ref.get()) t->SetLocalScale(s);
        },
        targetScale, duration);
    tween->SetLoops(loops, LoopOf(loopType));
    if (curve.length() > 0)
        ApplyCurveEase(*tween, curve);
    else
        tween->SetEase(tw::Ease::Linear);
    tweenerCore = tween;
}

void ScaleTween::Dispose() {
    KillTween(tweenerCore);
    tweenerCore = nullptr;
}

// ---------------------------------------------------------------- ButtonEffectTween

void ButtonEffectTween::Start() {
    velde::ui::Button* button = sceneObject()->GetComponent<velde::ui::Button>();
    if (!button) {
        velde::Log::Warning("ButtonEffectTween on {0}: there is no button on the object", sceneObject()->name());
        return;
    }
    _button = button->transform();
    // Read once: a scale given to the button later is overwritten with this one at the next
    // pointer up. Without a button, _button stays empty and both pointer methods do nothing.
    _restScale = _button->localScale();
}

void ButtonEffectTween::OnPointerDown(velde::ui::PointerEventData&) { PointerDown(); }
void ButtonEffectTween::OnPointerUp(velde::ui::PointerEventData&) { PointerUp(); }

void ButtonEffectTween::PointerDown() {
    // Computed from the rest scale, not the current one, so two downs in a row give 0.9 of it and
    // not 0.81.
    if (velde::Transform* t = _button.get()) t->SetLocalScale(targetScale * _restScale);
}

void ButtonEffectTween::PointerUp() {
    if (velde::Transform* t = _button.get()) t->SetLocalScale(_restScale);
}

// ---------------------------------------------------------------- UIImageFade

void UIImageFade::Awake() {
    _image = sceneObject()->GetComponent<velde::ui::Image>();
    _awake = true;
    // Carries out a request that DoColorFromStartColor could only note, because _image was not yet
    // known.
    if (_requested && !_stopped) Begin();
    _requested = false;
}

void UIImageFade::OnEnable() {
    if (activePlay) DoColorFromStartColor();
}

void UIImageFade::DoColorFromStartColor() {
    if (_awake)
        Begin();
    else
        _requested = true;
}

void UIImageFade::Begin() {
    velde::ui::Image* image = _image.get();
    if (!image) return;
    // The old fade is replaced, not restarted, so colours, duration, curve and loop changed since
    // then take effect on each call.
    KillTween(_tween);
    image->SetColor(startColor);
    velde::Ref<velde::ui::Image> ref = _image;
    auto tween = tw::To<velde::Color>(
        [ref] { return ref ? ref->color() : velde::Color(1); },
        [ref](const velde::Color& c) {
            if (velde::ui::Image* i = ref.get()) i->SetColor(c);
        },
        targetColor, duration);
    tween->SetLoops(loop ? -1 : 1, tw::LoopType::Restart);
    ApplyCurveEase(*tween, easeCurve);
    // The update type is limited to 0..3 before the cast, here and in
    // SetUpdateIsIndependentUpdate.
    tween->SetUpdate(static_cast<tw::UpdateType>(std::clamp(updateType, 0, 3)), isIndependentUpdate);
    _tween = tween;
    _stopped = false;
}

void UIImageFade::StopDoColor() {
    KillTween(_tween);
    // Read only in Awake, where it cancels a waiting request; after waking, Begin starts a fade
    // regardless and clears it. The image keeps the colour it had when the fade was killed.
    _stopped = true;
}

void UIImageFade::SetUpdateIsIndependentUpdate(int32_t pUpdateType, bool pIsIndependentUpdate) {
    updateType = pUpdateType;
    isIndependentUpdate = pIsIndependentUpdate;
    if (_tween && _tween->IsActive())
        _tween->SetUpdate(static_cast<tw::UpdateType>(std::clamp(updateType, 0, 3)), isIndependentUpdate);
}

void UIImageFade::SetIsIndependentUpdate(bool pIsIndependentUpdate) {
    // Passes the tween's own update type back so that only the flag changes; the next Begin uses
    // the stored isIndependentUpdate again.
    if (_tween && _tween->IsActive()) _tween->SetUpdate(_tween->updateType(), pIsIndependentUpdate);
}

// ---------------------------------------------------------------- UIRotate

void UIRotate::Update() {
    // The angle comes from total time, not from the previous frame, so it does not drift with the
    // frame rate: at speed 1 and time 0.9 it is -90 degrees. Changing rotateSpeed makes it jump,
    // at time 10 from -1000 to -2000 for a speed of 2. Rotation about x and y is reset to 0.
    transform()->SetEulerAngles(glm::vec3(0, 0, -100.0f * rotateSpeed * static_cast<float>(velde::Time::time())));
}
