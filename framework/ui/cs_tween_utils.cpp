/*
 * Turns one-call requests into tween sequences. Most methods wrap the target in a weak getter and
 * setter, build one step, set its ease, and let WithCallback append the completion call; looping
 * is then set on the whole sequence. TweenSliderValue instead chains several steps and hangs the
 * callback on the last one. Some methods also write a start value to the target immediately,
 * before the sequence plays. A null target yields a null handle and the callback is not run.
 */
#include "framework/ui/cs_tween_utils.h"

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/tween/tweeners.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "lua/call.h"
#include "lua/refs.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace Framework {

namespace tw = velde::tween;

namespace {

// A plain cast without a range check, so the numbers scripts pass must match the order of the
// tw::Ease enumerators.
tw::Ease EaseOf(int easeType) { return static_cast<tw::Ease>(easeType); }

// Any number other than 1 or 2 falls back to Restart, so 0, 7 and -1 all behave alike.
tw::LoopType LoopOf(int loopType) {
    return loopType == 1 ? tw::LoopType::Yoyo : loopType == 2 ? tw::LoopType::Incremental : tw::LoopType::Restart;
}

// The sequence of one step followed by the callback.
CSTweenUtils::Handle WithCallback(const tw::TweenPtr& step, CSTweenUtils::Callback onComplete) {
    // A null step is allowed: TweenFade passes one when it finds nothing to fade, and the sequence
    // then completes with the callback alone.
    auto sequence = tw::MakeSequence();
    if (step) sequence->Append(step);
    sequence->AppendCallback(std::move(onComplete));
    return sequence;
}

// Getter and setter pairs over a weakly held object.
template <class V, class T, class Get, class Set>
std::shared_ptr<tw::ValueTweener<V>> TweenOn(T* object, Get get, Set set, V endValue, float duration) {
    // The tween keeps this Ref in place of the raw pointer. Once the object is gone the getter
    // gives a default value, such as 0 for a float, and the setter is skipped.
    velde::Ref<T> ref(object);
    return tw::To<V>([ref, get] { return ref ? get(*ref.get()) : V{}; },
                     [ref, set](const V& v) {
                         if (T* o = ref.get()) set(*o, v);
                     },
                     endValue, duration);
}

}  // namespace

CSTweenUtils::Callback CSTweenUtils::ScriptCallback(velde::lua::FunctionRef luaHandler, velde::lua::TableRef luaTarget) {
    // An empty handler gives an empty Callback, which TweenSliderValue tests for before calling or
    // attaching it.
    if (!luaHandler) return {};
    return [luaHandler = std::move(luaHandler), luaTarget = std::move(luaTarget)] {
        lua_State* L = luaHandler.state();
        // Checked when the callback fires and not when it is made, because the script state or the
        // function may go away while the tween runs.
        if (!L || !luaHandler.valid()) return;
        // The stack height is restored at the end, so nothing left by the call piles up on a stack
        // shared with other code.
        const int top = lua_gettop(L);
        luaHandler.Push(L);
        // The target goes on top of the function as its single argument. If it cannot be pushed,
        // the count is 0 and the handler is called without arguments.
        const int nargs = luaTarget.Push(L) ? 1 : 0;
        velde::lua::CallAndLog(L, nargs, 0, "CSTweenUtils callback");
        lua_settop(L, top);
    };
}

CSTweenUtils::Handle CSTweenUtils::TweenRotate(velde::Transform* target, bool isWorldPos, glm::vec3 endValue,
                                               float duration, bool isLoop, Callback onComplete, int easeType) {
    if (!target) return nullptr;
    velde::Ref<velde::Transform> ref(target);
    auto rotate = tw::ToRotation(
        [ref, isWorldPos] {
            // The glm constructor takes w first, so this is the identity rotation, given when the
            // target no longer exists.
            if (!ref) return glm::quat(1, 0, 0, 0);
            return isWorldPos ? ref->rotation() : ref->localRotation();
        },
        [ref, isWorldPos](const glm::quat& q) {
            velde::Transform* t = ref.get();
            if (!t) return;
            // Must use the same space as the getter. Reading world rotation and writing local
            // would make a parented object jump.
            if (isWorldPos)
                t->SetRotation(q);
            else
                t->SetLocalRotation(q);
        },
        endValue, duration, tw::RotateMode::FastBeyond360);
    rotate->SetEase(EaseOf(easeType));
    auto sequence = WithCallback(rotate, std::move(onComplete));
    // A count of -1 means endless. The loop is set on the sequence, while the ease above belongs
    // to the step.
    if (isLoop) sequence->SetLoops(-1, tw::LoopType::Restart);
    return sequence;
}

CSTweenUtils::Handle CSTweenUtils::TweenFade(velde::Transform* target, float sAlpha, float eAlpha, float duration,
                                             bool isLoop, Callback onComplete) {
    if (!target) return nullptr;
    velde::SceneObject* object = target->sceneObject();
    tw::TweenPtr fade;
    // Shared by the three Graphic kinds. It writes sAlpha right away, so the object already shows
    // the start alpha when the handle is returned and the getter reads the fade's starting point
    // from it.
    auto graphicFade = [&](velde::ui::Graphic* graphic) {
        velde::Color c = graphic->color();
        c.a = sAlpha;
        graphic->SetColor(c);
        return TweenOn<float>(
            graphic, [](velde::ui::Graphic& g) { return g.color().a; },
            [](velde::ui::Graphic& g, float a) {
                // The colour is read afresh on each update and only its alpha replaced, so a tint
                // set by other code during the fade survives.
                velde::Color color = g.color();
                color.a = a;
                g.SetColor(color);
            },
            eAlpha, duration);
    };
    // The order decides which one fades when an object has several: with both an image and a
    // canvas group, only the image changes.
    if (auto* image = object->GetComponent<velde::ui::Image>()) {
        fade = graphicFade(image);
    } else if (auto* text = object->GetComponent<velde::ui::Text>()) {
        fade = graphicFade(text);
    } else if (auto* raw = object->GetComponent<velde::ui::RawImage>()) {
        fade = graphicFade(raw);
    } else if (auto* group = object->GetComponent<velde::ui::CanvasGroup>()) {
        group->alpha = sAlpha;
        fade = TweenOn<float>(
            group, [](velde::ui::CanvasGroup& g) { return g.alpha; },
            [](velde::ui::CanvasGroup& g, float a) { g.alpha = a; }, eAlpha, duration);
    }
    auto sequence = WithCallback(fade, std::move(onComplete));
    if (isLoop) sequence->SetLoops(-1, tw::LoopType::Yoyo);
    return sequence;
}

CSTweenUtils::Handle CSTweenUtils::TweenScale(velde::Transform* target, glm::vec3 toScale, float duration, bool isLoop,
                                              Callback onComplete, int easeType, int loopType) {
    if (!target) return nullptr;
    // No start value is written, so the tween begins from the scale the target already has.
    // loopType matters only when isLoop is set.
    auto scale = TweenOn<glm::vec3>(
        target, [](velde::Transform& t) { return t.localScale(); },
        [](velde::Transform& t, const glm::vec3& s) { t.SetLocalScale(s); }, toScale, duration);
    scale->SetEase(EaseOf(easeType));
    auto sequence = WithCallback(scale, std::move(onComplete));
    if (isLoop) sequence->SetLoops(-1, LoopOf(loopType));
    return sequence;
}

// Going from 0.5 to 2.25 in 3.5 s gives n = 2, f = 0.25 and perUnit = 2. The steps are 0.5 to 1 in
// 1 s, 0 to 1 in 2 s, and 0 to 0.25 in 0.5 s, which add up to the full duration.
CSTweenUtils::Handle CSTweenUtils::TweenSliderValue(std::function<float()> getter, std::function<void(float)> setter,
                                                    float startValue, float endValue, float duration,
                                                    Callback onComplete, int easeType) {
    if (startValue >= endValue) {
        // Runs synchronously, before the caller has a handle, and the setter is not touched in
        // this case.
        if (onComplete) onComplete();
        return nullptr;
    }
    setter(startValue);
    // Floor, not truncation, makes -0.5 become -1 and fail the next test. By then startValue has
    // already been written, and onComplete is not called.
    const int n = static_cast<int>(std::floor(endValue));
    if (n < 0) return nullptr;
    const float f = std::max(endValue - static_cast<float>(n), 0.0f);
    // The early return above guarantees a positive divisor.
    const float perUnit = duration / (endValue - startValue);
    auto sequence = tw::MakeSequence();
    for (int k = 0; k <= n; ++k) {
        const bool last = k == n;
        // A whole endValue leaves no fraction, so a tiny last step stands in for it. From 0 to 2
        // in 4 s there are two laps of 2 s, then 0.01 s towards 0.001, making 4.01 s in total.
        const float target = last ? (f == 0 ? 0.001f : f) : 1.0f;
        // Only the first lap starts from the live value, read back after the setter call above.
        // Later laps start at 0, where the previous step's completion leaves the value.
        const float start = k == 0 ? getter() : 0.0f;
        // Clamping at 0 keeps a start above the target from giving a negative duration.
        const float stepDuration = last && f == 0 ? 0.01f : perUnit * std::max(0.0f, target - start);
        auto step = tw::To<float>(getter, [setter](const float& v) { setter(v); }, target, stepDuration);
        // The start is fixed explicitly because all steps are built now, while the value still
        // stands at the first lap's start.
        step->From(start);
        if (last) {
            step->SetEase(EaseOf(easeType));
            if (onComplete) step->OnComplete(onComplete);
        } else {
            step->SetEase(tw::Ease::Linear);
            // Empties the bar between laps. The last step has no such reset, so the final value
            // stays visible.
            step->OnComplete([setter] { setter(0); });
        }
        sequence->Append(step);
    }
    return sequence;
}

CSTweenUtils::Handle CSTweenUtils::TweenNumber(velde::ui::Text* text, int startValue, int endValue,
                                               const std::string& numberDesc, float duration, Callback onComplete,
                                               int easeType) {
    if (!text) return nullptr;
    velde::Ref<velde::ui::Text> ref(text);
    // The getter returns the constant startValue, since the displayed text is not parsed back into
    // a number. The int32_t type keeps the displayed values whole.
    auto count = tw::To<int32_t>([startValue] { return startValue; },
                                 [ref, numberDesc](const int32_t& n) {
                                     velde::ui::Text* t = ref.get();
                                     if (!t) return;
                                     if (numberDesc.empty()) {
                                         t->SetText(std::to_string(n));
                                         return;
                                     }
                                     try {
                                         // The pattern is known only at run time, so mistakes in
                                         // it surface as format_error. "Score: {0}" with 42 shows
                                         // "Score: 42"; a malformed pattern is logged and the bare
                                         // number shown, so counting goes on.
                                         t->SetText(fmt::format(fmt::runtime(numberDesc), n));
                                     } catch (const fmt::format_error& e) {
                                         velde::Log::Error("TweenNumber: cannot format \"{0}\": {1}", numberDesc, e.what());
                                         t->SetText(std::to_string(n));
                                     }
                                 },
                                 endValue, duration);
    count->From(startValue);
    count->SetEase(EaseOf(easeType));
    return WithCallback(count, std::move(onComplete));
}

CSTweenUtils::Handle CSTweenUtils::TweenSizeDelta(velde::ui::RectTransform* target, glm::vec2 toSizeDelta,
                                                  float duration, Callback onComplete, int easeType) {
    if (!target) return nullptr;
    // Starts from the current size delta. toSizeDelta is the final value, not an amount to add.
    auto size = TweenOn<glm::vec2>(
        target, [](velde::ui::RectTransform& r) { return r.sizeDelta(); },
        [](velde::ui::RectTransform& r, const glm::vec2& v) { r.SetSizeDelta(v); }, toSizeDelta, duration);
    size->SetEase(EaseOf(easeType));
    return WithCallback(size, std::move(onComplete));
}

CSTweenUtils::Handle CSTweenUtils::TweenShake(velde::Transform* target, float duration, float strength, int vibrato,
                                              float randomness, bool snapping, bool fadeout, Callback onComplete) {
    if (!target) return nullptr;
    velde::Ref<velde::Transform> ref(target);
    auto shake = tw::Shake([ref] { return ref ? ref->localPosition() : glm::vec3(0); },
                           [ref](const glm::vec3& p) {
                               if (velde::Transform* t = ref.get()) t->SetLocalPosition(p);
                           },
                           duration, glm::vec3(strength), vibrato, randomness, snapping, fadeout);
    shake->SetEase(tw::Ease::Linear);
    return WithCallback(shake, std::move(onComplete));
}

CSTweenUtils::Handle CSTweenUtils::TweenText(velde::ui::Text* text, const std::string& endValue, float duration,
                                             bool richTextEnabled, Callback onComplete) {
    if (!text) return nullptr;
    velde::Ref<velde::ui::Text> ref(text);
    // The text already on display is the starting point, so clear it first if typing should begin
    // from nothing.
    auto type = tw::ToText([ref] { return ref ? ref->text() : std::string(); },
                           [ref](const std::string& s) {
                               if (velde::ui::Text* t = ref.get()) t->SetText(s);
                           },
                           endValue, duration, richTextEnabled);
    type->SetEase(tw::Ease::Linear);
    return WithCallback(type, std::move(onComplete));
}

CSTweenUtils::Handle CSTweenUtils::TweenLocalMoveY(velde::Transform* target, float startValue, float endValue,
                                                   float duration, bool snapping, bool loop, Callback onComplete) {
    if (!target) return nullptr;
    // This also sets local x and z to 0, so any earlier sideways or depth offset of the target is
    // lost.
    target->SetLocalPosition(glm::vec3(0, startValue, 0));
    auto move = TweenOn<float>(
        target, [](velde::Transform& t) { return t.localPosition().y; },
        [](velde::Transform& t, float y) {
            // Reads the whole position on each update and changes y alone, so x and z set by other
            // code during the move are kept.
            glm::vec3 p = t.localPosition();
            p.y = y;
            t.SetLocalPosition(p);
        },
        endValue, duration);
    move->SetSnapping(snapping);
    move->SetEase(tw::Ease::Linear);
    auto sequence = WithCallback(move, std::move(onComplete));
    if (loop) sequence->SetLoops(-1, tw::LoopType::Yoyo);
    return sequence;
}

CSTweenUtils::Handle CSTweenUtils::TweenRotateRelative(velde::Transform* target, glm::vec3 sVect, glm::vec3 eVect,
                                                       float duration, bool isLoop, int loopType, Callback onComplete) {
    if (!target) return nullptr;
    target->SetLocalEulerAngles(target->localEulerAngles() + sVect);
    // Read after the offset was applied, so it includes sVect: a z angle of 10 with sVect 20 and
    // eVect 90 starts at 30 and ends at 120.
    const glm::vec3 end = target->localEulerAngles() + eVect;
    velde::Ref<velde::Transform> ref(target);
    auto rotate = tw::ToRotation([ref] { return ref ? ref->localRotation() : glm::quat(1, 0, 0, 0); },
                                 [ref](const glm::quat& q) {
                                     if (velde::Transform* t = ref.get()) t->SetLocalRotation(q);
                                 },
                                 end, duration, tw::RotateMode::Fast);
    auto sequence = WithCallback(rotate, std::move(onComplete));
    if (isLoop) sequence->SetLoops(-1, LoopOf(loopType));
    return sequence;
}

CSTweenUtils::Handle CSTweenUtils::TweenLocalMove(velde::Transform* target, glm::vec3 eVect, float duration,
                                                  bool snapping, Callback onComplete, int easeType) {
    if (!target) return nullptr;
    // eVect is the absolute local destination, not an offset, and the move starts from wherever
    // the target is now.
    auto move = TweenOn<glm::vec3>(
        target, [](velde::Transform& t) { return t.localPosition(); },
        [](velde::Transform& t, const glm::vec3& p) { t.SetLocalPosition(p); }, eVect, duration);
    move->SetSnapping(snapping);
    move->SetEase(EaseOf(easeType));
    return WithCallback(move, std::move(onComplete));
}

}  // namespace Framework
