// Tweens for the scripts:
//
//   local seq = CSTweenUtils.TweenLocalMove(tf, Vector3(0, 10, 0), 0.5, false, self.OnMoved, self, 1)
//   seq:Kill()                 -- or seq:Complete(), seq:Kill(true)
//   local fade = go:GetComponent(UIImageFade); fade:SetDuration(2); fade:DoColorFromStartColor()
#include "framework/ui/tween_lua.h"

#include "engine/content/component_registry.h"
#include "engine/tween/sequence.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/ui/cs_tween_utils.h"
#include "framework/ui/tween_behaviours.h"
#include "framework/base/script_values.h"
#include "lua/binding.h"

#include <array>
#include <optional>
#include <string>

// Curves stored with behaviours: the animation curve JSON form.
template <>
struct velde::FieldCodec<velde::AnimationCurve> {
    // This specialization has to stay above RegisterTweenComponents. The AnimationCurve members
    // registered there, ScaleTween::curve and UIImageFade::easeCurve, need it, and C++ requires an
    // explicit specialization to be declared before the first use that would instantiate the
    // general template.
    static constexpr std::string_view kKind = "curve";
    // A curve that FromJson rejects costs only that field: the parser's message becomes a warning
    // on the context and the result is false. Nothing here resets out on that path, so a caller
    // should not rely on its contents after false.
    static bool Read(const nlohmann::json& j, FieldContext& ctx, velde::AnimationCurve& out) {
        std::string error;
        if (velde::AnimationCurve::FromJson(j, out, &error)) return true;
        ctx.Warn(error);
        return false;
    }
};

namespace Framework {

// The quoted names are the keys that stored objects use, so renaming a C++ member is harmless
// while changing a string cuts off the data already saved under it. Nothing here guards against a
// second run: a repeated call goes through Register again for every type. Each block has its own
// alias T, which keeps the member pointers of one behaviour from being mixed with those of
// another.
void RegisterTweenComponents() {
    using velde::ComponentRegistry;
    {
        using T = ColorTween;
        // Stored data is the way to configure this behaviour, because its script class below
        // declares no properties.
        ComponentRegistry::Register<T>("ColorTween")
            .Field("target", &T::target)
            .Field("duration", &T::duration)
            .Field("startColor", &T::startColor)
            .Field("endColor", &T::endColor)
            .Field("curveData", &T::curveData);
    }
    {
        using T = LocalMoveTween;
        // Motion is shaped by the number in easeType here, where LocalRotateTween refers to a
        // curveData object instead. The running tween, tweenerCore, is left out because it exists
        // only at run time.
        ComponentRegistry::Register<T>("LocalMoveTween")
            .Field("target", &T::target)
            .Field("duration", &T::duration)
            .Field("snapping", &T::snapping)
            .Field("endVal", &T::endVal)
            .Field("loops", &T::loops)
            .Field("loopType", &T::loopType)
            .Field("easeType", &T::easeType)
            .Field("autoPlay", &T::autoPlay);
    }
    {
        using T = LocalRotateTween;
        ComponentRegistry::Register<T>("LocalRotateTween")
            .Field("target", &T::target)
            .Field("duration", &T::duration)
            .Field("rotateMode", &T::rotateMode)
            .Field("endVal", &T::endVal)
            .Field("loops", &T::loops)
            .Field("loopType", &T::loopType)
            .Field("curveData", &T::curveData)
            .Field("autoPlay", &T::autoPlay);
    }
    {
        using T = ShakePositionTween;
        // There is no loops, loopType or autoPlay entry, so a stored object that carries such keys
        // has no field here to receive them.
        ComponentRegistry::Register<T>("ShakePositionTween")
            .Field("target", &T::target)
            .Field("duration", &T::duration)
            .Field("strength", &T::strength)
            .Field("vibrato", &T::vibrato)
            .Field("randomness", &T::randomness)
            .Field("snapping", &T::snapping)
            .Field("fadeOut", &T::fadeOut)
            .Field("curveData", &T::curveData);
    }
    {
        using T = ScaleTween;
        // No target is registered, unlike for the move and rotate tweens. The curve is held by
        // value and read through the codec at the top of the file, whereas the curveData fields of
        // other behaviours refer to a separate object.
        ComponentRegistry::Register<T>("ScaleTween")
            .Field("duration", &T::duration)
            .Field("targetScale", &T::targetScale)
            .Field("loops", &T::loops)
            .Field("loopType", &T::loopType)
            .Field("curve", &T::curve);
    }
    {
        using T = ButtonEffectTween;
        ComponentRegistry::Register<T>("ButtonEffectTween")
            .Field("downDuration", &T::downDuration)
            .Field("upDuration", &T::upDuration)
            .Field("targetScale", &T::targetScale);
    }
    {
        using T = UIImageFade;
        // The fields cover the same settings that scripts change through the Set methods bound
        // below, so a setting added to one list usually belongs in the other as well.
        ComponentRegistry::Register<T>("UIImageFade")
            .Field("startColor", &T::startColor)
            .Field("targetColor", &T::targetColor)
            .Field("easeCurve", &T::easeCurve)
            .Field("duration", &T::duration)
            .Field("loop", &T::loop)
            .Field("activePlay", &T::activePlay)
            .Field("updateType", &T::updateType)
            .Field("isIndependentUpdate", &T::isIndependentUpdate);
    }
    ComponentRegistry::Register<UIRotate>("UIRotate").Field("rotateSpeed", &UIRotate::rotateSpeed);
}

// Declarations run from the general to the dependent: the tween handles, the classes used as
// helper arguments, the curve class, CSTweenUtils, and last the behaviours, whose properties hand
// out both handles and curves. Keep a base class ahead of the classes that name it in Base.
void RegisterTweenBindings(velde::lua::State& state) {
    using velde::lua::Class;
    using velde::lua::FunctionRef;
    using velde::lua::TableRef;
    namespace tw = velde::tween;
    RegisterTweenComponents();

    // Kill takes an optional flag, so seq:Kill() passes false and seq:Kill(true) passes true.
    // Restart is wrapped in a lambda that fixes the call to no arguments, which keeps the script
    // signature down to the tween itself.
    Class<tw::Tween>(state, "Tween")
        .Method("Kill", [](tw::Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); }, {"complete"})
        .Method("Complete", &tw::Tween::Complete)
        .Method("Restart", [](tw::Tween& t) { t.Restart(); })
        .Method("Play", &tw::Tween::Play)
        .Method("Pause", &tw::Tween::Pause)
        .Method("IsActive", &tw::Tween::IsActive)
        .Method("IsPlaying", &tw::Tween::IsPlaying)
        .Method("IsComplete", &tw::Tween::IsComplete)
        .Method("Duration", &tw::Tween::Duration)
        .Method("Elapsed", &tw::Tween::Elapsed)
        .Method("CompletedLoops", &tw::Tween::CompletedLoops);
    // Sequence adds no methods of its own. Scripts reach Kill, Complete and the rest through the
    // Tween base, so a method meant for every handle belongs on Tween.
    Class<tw::Sequence>(state, "Sequence").Base<tw::Tween>();

    // The classes the helpers take, unless the UI's own bindings declared them already.
    if (!state.FindClass(typeid(velde::ui::RectTransform)))
        Class<velde::ui::RectTransform>(state, "RectTransform").Base<velde::Component>();
    // BindImages and BindText in ui_graphics_lua.cpp declare Graphic and Text without such a
    // check. These guards therefore prevent a second declaration only if RegisterUIGraphicBindings
    // has run before this function. The fallback classes have no properties; they just give the
    // helpers a typed argument.
    if (!state.FindClass(typeid(velde::ui::Graphic)))
        Class<velde::ui::Graphic>(state, "Graphic").Base<velde::Behaviour>();
    // Must follow the Graphic check, since Text names Graphic as its base.
    if (!state.FindClass(typeid(velde::ui::Text))) Class<velde::ui::Text>(state, "Text").Base<velde::ui::Graphic>();
    if (!state.FindClass(typeid(velde::ui::Slider)))
        Class<velde::ui::Slider>(state, "Slider").Base<velde::Behaviour>();

    // Curves of the behaviours: the scripts read copies and set new ones.
    using velde::AnimationCurve;
    // The class is looked up by C++ type and also by script name, because either one being taken
    // would make this declaration a duplicate. When one is found the whole block is skipped,
    // including the static constructors, and scripts see the members of the earlier declaration.
    if (!state.FindClass(typeid(AnimationCurve)) && !state.FindClass(std::string_view("AnimationCurve")))
        Class<AnimationCurve>(state, "AnimationCurve")
            .Static("Linear",
                    [](float t0, float v0, float t1, float v1) {
                        // The factory result is moved into shared ownership, so the curve lives as
                        // long as a script or native holder keeps the pointer and does not depend
                        // on any behaviour.
                        return std::make_shared<AnimationCurve>(AnimationCurve::Linear(t0, v0, t1, v1));
                    },
                    {"timeStart", "valueStart", "timeEnd", "valueEnd"})
            .Static("EaseInOut",
                    [](float t0, float v0, float t1, float v1) {
                        return std::make_shared<AnimationCurve>(AnimationCurve::EaseInOut(t0, v0, t1, v1));
                    },
                    {"timeStart", "valueStart", "timeEnd", "valueEnd"})
            .Static("Constant",
                    [](float t0, float t1, float value) {
                        // The argument order differs from Linear and EaseInOut: both times come
                        // first and the single value last. Constant(0, 2, 5) spans time 0 to 2
                        // with the value 5.
                        return std::make_shared<AnimationCurve>(AnimationCurve::Constant(t0, t1, value));
                    },
                    {"timeStart", "timeEnd", "value"})
            .Method("Evaluate", &AnimationCurve::Evaluate, {"time"})
            .Method("AddKey",
                    [](AnimationCurve& c, float time, float value, std::optional<float> inTangent,
                       std::optional<float> outTangent) {
                        // Omitted tangents become 0, so AddKey(0.5, 1) adds the key {0.5, 1, 0,
                        // 0}, which is flat on both sides. The script receives whatever the native
                        // AddKey returns.
                        return c.AddKey({time, value, inTangent.value_or(0), outTangent.value_or(0)});
                    },
                    {"time", "value", "inTangent", "outTangent"})
            .Property("length", &AnimationCurve::length);
    // Each read of a curve property makes a new copy, so tween.curve:AddKey(1, 2) changes a
    // temporary and leaves the behaviour as it was. To edit a curve, a script keeps the copy in a
    // local, adds the key, and assigns the local back.
    auto curveOf = [](const AnimationCurve& c) { return std::make_shared<AnimationCurve>(c); };
    // Copies in the other direction, so later edits to the script's object do not reach the
    // behaviour. A null pointer gives a default-constructed curve instead of being dereferenced.
    auto curveFrom = [](const std::shared_ptr<AnimationCurve>& c) { return c ? *c : AnimationCurve(); };

    using U = CSTweenUtils;
    // Joins a handler function and the table it is called for into the one callback value the
    // native helpers take. The lambdas below capture cb by value because they outlive this
    // function; a reference capture would dangle once registration returns.
    auto cb = [](FunctionRef f, TableRef t) { return U::ScriptCallback(std::move(f), std::move(t)); };
    // Arguments are positional for scripts, so the parameter order of each lambda is the contract
    // with existing calls. The names in braces have to list the same parameters in the same order.
    // The helpers do not agree on where flags, easeType and loopType go, so check each one before
    // copying a call.
    Class<U>(state, "CSTweenUtils")
        .Static("TweenRotate",
                [cb](velde::Transform* target, bool isWorldPos, glm::vec3 endValue, float duration, bool isLoop,
                     FunctionRef luaHandler, TableRef luaTarget, int easeType) {
                    // Eight script arguments become seven native ones, because luaHandler and
                    // luaTarget are merged into one callback. easeType stays behind that pair and
                    // is passed on as a plain number.
                    return U::TweenRotate(target, isWorldPos, endValue, duration, isLoop, cb(luaHandler, luaTarget),
                                          easeType);
                },
                {"target", "isWorldPos", "endValue", "duration", "isLoop", "luaHandler", "luaTarget", "easeType"})
        .Static("TweenFade",
                [cb](velde::Transform* target, float sAlpha, float eAlpha, float duration, bool isLoop,
                     FunctionRef luaHandler, TableRef luaTarget) {
                    // Takes both the start and the end alpha, and has no easeType, so the callback
                    // pair closes the list.
                    return U::TweenFade(target, sAlpha, eAlpha, duration, isLoop, cb(luaHandler, luaTarget));
                },
                {"target", "sAlpha", "eAlpha", "duration", "isLoop", "luaHandler", "luaTarget"})
        .Static("TweenScale",
                [cb](velde::Transform* target, glm::vec3 toScale, float duration, bool isLoop, FunctionRef luaHandler,
                     TableRef luaTarget, int easeType, int loopType) {
                    // Two plain numbers follow the callback pair, easeType first and loopType
                    // second. Swapping them raises no type error.
                    return U::TweenScale(target, toScale, duration, isLoop, cb(luaHandler, luaTarget), easeType,
                                         loopType);
                },
                {"target", "toScale", "duration", "isLoop", "luaHandler", "luaTarget", "easeType", "loopType"})
        .Static("TweenSlider",
                [cb](velde::ui::Slider* slider, float startValue, float endValue, float duration, bool snapping,
                     FunctionRef luaHandler, TableRef luaTarget, int easeType) {
                    // The fifth argument is snapping, while in TweenRotate the fifth is isLoop.
                    // Both are booleans, so a call adapted from one to the other runs with the
                    // wrong meaning and no error.
                    return U::TweenSlider(slider, startValue, endValue, duration, snapping, cb(luaHandler, luaTarget),
                                          easeType);
                },
                {"slider", "startValue", "endValue", "duration", "snapping", "luaHandler", "luaTarget", "easeType"})
        .Static("TweenNumber",
                [cb](velde::ui::Text* text, int startValue, int endValue, const std::string& numberDesc,
                     float duration, FunctionRef luaHandler, TableRef luaTarget, int easeType) {
                    // Start and end are integers, unlike the float range of TweenSlider, and the
                    // string numberDesc sits between the range and the duration.
                    return U::TweenNumber(text, startValue, endValue, numberDesc, duration, cb(luaHandler, luaTarget),
                                          easeType);
                },
                {"text", "startValue", "endValue", "numberDesc", "duration", "luaHandler", "luaTarget", "easeType"})
        .Static("TweenSizeDelta",
                [cb](velde::ui::RectTransform* target, glm::vec2 toSizeDelta, float duration, FunctionRef luaHandler,
                     TableRef luaTarget, int easeType) {
                    return U::TweenSizeDelta(target, toSizeDelta, duration, cb(luaHandler, luaTarget), easeType);
                },
                {"target", "toSizeDelta", "duration", "luaHandler", "luaTarget", "easeType"})
        .Static("TweenShake",
                [cb](velde::Transform* target, float duration, float strength, int vibrato, float randomness,
                     bool snapping, bool fadeout, FunctionRef luaHandler, TableRef luaTarget) {
                    // The native order is the script order with the last two arguments merged.
                    // snapping and fadeout are adjacent booleans, easily swapped unnoticed.
                    return U::TweenShake(target, duration, strength, vibrato, randomness, snapping, fadeout,
                                         cb(luaHandler, luaTarget));
                },
                {"target", "duration", "strength", "vibrato", "randomness", "snapping", "fadeout", "luaHandler",
                 "luaTarget"})
        .Static("TweenText",
                [cb](velde::ui::Text* text, const std::string& endValue, float duration, bool richTextEnabled,
                     FunctionRef luaHandler, TableRef luaTarget) {
                    return U::TweenText(text, endValue, duration, richTextEnabled, cb(luaHandler, luaTarget));
                },
                {"text", "endValue", "duration", "richTextEnabled", "luaHandler", "luaTarget"})
        .Static("TweenLocalMoveY",
                [cb](velde::Transform* target, float startValue, float endValue, float duration, bool snapping,
                     bool loop, FunctionRef luaHandler, TableRef luaTarget) {
                    // Two booleans stand side by side, snapping before loop. TweenLocalMoveY(tf,
                    // 0, 10, 0.5, false, true, f, t) loops without snapping.
                    return U::TweenLocalMoveY(target, startValue, endValue, duration, snapping, loop,
                                              cb(luaHandler, luaTarget));
                },
                {"target", "startValue", "endValue", "duration", "snapping", "loop", "luaHandler", "luaTarget"})
        .Static("TweenRotateRelative",
                [cb](velde::Transform* target, glm::vec3 sVect, glm::vec3 eVect, float duration, bool isLoop,
                     int loopType, FunctionRef luaHandler, TableRef luaTarget) {
                    // loopType comes before the callback pair here, while TweenScale takes it as
                    // the very last argument. There is no easeType.
                    return U::TweenRotateRelative(target, sVect, eVect, duration, isLoop, loopType,
                                                  cb(luaHandler, luaTarget));
                },
                {"target", "sVect", "eVect", "duration", "isLoop", "loopType", "luaHandler", "luaTarget"})
        .Static("TweenLocalMove",
                [cb](velde::Transform* target, glm::vec3 eVect, float duration, bool snapping, FunctionRef luaHandler,
                     TableRef luaTarget, int easeType) {
                    // In the example at the top of the file, eVect is (0, 10, 0), duration 0.5 and
                    // snapping false, self.OnMoved and self form the callback, and the final 1 is
                    // easeType.
                    return U::TweenLocalMove(target, eVect, duration, snapping, cb(luaHandler, luaTarget), easeType);
                },
                {"target", "eVect", "duration", "snapping", "luaHandler", "luaTarget", "easeType"});

    {
        using T = LocalMoveTween;
        // The plain properties write straight into the fields and do nothing more, so setting one
        // does not by itself touch a tween that is already running. target goes through lambdas
        // because the field is a reference wrapper, while scripts deal in the Transform itself.
        // tweenerCore has no setter, and its getter converts to the Tween base, so scripts can use
        // the methods bound for Tween on it.
        Class<T>(state, "LocalMoveTween")
            .Base<velde::Behaviour>()
            .Property("target", [](const T& t) { return t.target.get(); }, [](T& t, velde::Transform* v) { t.target = v; })
            .Property("duration", &T::duration, &T::duration)
            .Property("snapping", &T::snapping, &T::snapping)
            .Property("endVal", &T::endVal, &T::endVal)
            .Property("loops", &T::loops, &T::loops)
            .Property("loopType", &T::loopType, &T::loopType)
            .Property("easeType", &T::easeType, &T::easeType)
            .Property("autoPlay", &T::autoPlay, &T::autoPlay)
            .Property("tweenerCore", [](const T& t) -> std::shared_ptr<tw::Tween> { return t.tweenerCore; })
            .Method("Play", &T::Play)
            .Method("Stop", &T::Stop)
            .Method("Dispose", &T::Dispose);
    }
    {
        using T = LocalRotateTween;
        // curveData hands out and accepts the AnimationCurveData object itself, not a copy, in
        // contrast to ScaleTween's curve. Changes made to that object are seen by every holder of
        // it.
        Class<T>(state, "LocalRotateTween")
            .Base<velde::Behaviour>()
            .Property("target", [](const T& t) { return t.target.get(); }, [](T& t, velde::Transform* v) { t.target = v; })
            .Property("duration", &T::duration, &T::duration)
            .Property("rotateMode", &T::rotateMode, &T::rotateMode)
            .Property("endVal", &T::endVal, &T::endVal)
            .Property("loops", &T::loops, &T::loops)
            .Property("loopType", &T::loopType, &T::loopType)
            .Property("curveData", [](const T& t) { return t.curveData.get(); },
                      [](T& t, AnimationCurveData* data) { t.curveData = data; })
            .Property("autoPlay", &T::autoPlay, &T::autoPlay)
            .Property("tweenerCore", [](const T& t) -> std::shared_ptr<tw::Tween> { return t.tweenerCore; })
            .Method("Play", &T::Play)
            .Method("Stop", &T::Stop)
            .Method("Dispose", &T::Dispose);
    }
    {
        using T = ScaleTween;
        // curve is exchanged by copy through curveOf and curveFrom, and assigning a null curve
        // stores an empty default one. Only Dispose is offered; Play and Stop are not bound for
        // this behaviour.
        Class<T>(state, "ScaleTween")
            .Base<velde::Behaviour>()
            .Property("duration", &T::duration, &T::duration)
            .Property("targetScale", &T::targetScale, &T::targetScale)
            .Property("loops", &T::loops, &T::loops)
            .Property("loopType", &T::loopType, &T::loopType)
            .Property("curve", [curveOf](const T& t) { return curveOf(t.curve); },
                      [curveFrom](T& t, std::shared_ptr<AnimationCurve> c) { t.curve = curveFrom(c); })
            .Property("tweenerCore", [](const T& t) -> std::shared_ptr<tw::Tween> { return t.tweenerCore; })
            .Method("Dispose", &T::Dispose);
    }
    {
        using T = ButtonEffectTween;
        // The script names carry the On prefix but are bound to PointerDown and PointerUp, which
        // take no event record here, so a script can trigger the press effect without building
        // one.
        Class<T>(state, "ButtonEffectTween")
            .Base<velde::Behaviour>()
            .Property("downDuration", &T::downDuration, &T::downDuration)
            .Property("upDuration", &T::upDuration, &T::upDuration)
            .Property("targetScale", &T::targetScale, &T::targetScale)
            .Method("OnPointerDown", &T::PointerDown)
            .Method("OnPointerUp", &T::PointerUp)
            .Method("Dispose", &T::Dispose);
    }
    {
        using T = UIImageFade;
        // easeCurve is the only property, copied both ways. The colours, the duration and the
        // flags can be set through methods but not read back. The two colour methods take a
        // ScriptColor and let it convert to the type the native setter expects.
        Class<T>(state, "UIImageFade")
            .Base<velde::Behaviour>()
            .Property("easeCurve", [curveOf](const T& t) { return curveOf(t.easeCurve); },
                      [curveFrom](T& t, std::shared_ptr<AnimationCurve> c) { t.easeCurve = curveFrom(c); })
            .Method("DoColorFromStartColor", &T::DoColorFromStartColor)
            .Method("StopDoColor", &T::StopDoColor)
            .Method("SetStartColor", [](T& t, Framework::ScriptColor c) { t.SetStartColor(c); }, {"color"})
            .Method("SetTargetColor", [](T& t, Framework::ScriptColor c) { t.SetTargetColor(c); }, {"color"})
            .Method("SetDuration", &T::SetDuration, {"second"})
            .Method("SetLoop", &T::SetLoop, {"value"})
            .Method("SetUpdateIsIndependentUpdate", &T::SetUpdateIsIndependentUpdate,
                    {"pUpdateType", "pIsIndependentUpdate"})
            .Method("SetIsIndependentUpdate", &T::SetIsIndependentUpdate, {"pIsIndependentUpdate"})
            .Method("SetActivePlay", &T::SetActivePlay, {"pActivePlay"});
    }
    // These last three classes declare only their base, so scripts can hold such a component and
    // use its Behaviour members, but none of its own fields.
    Class<ColorTween>(state, "ColorTween").Base<velde::Behaviour>();
    Class<ShakePositionTween>(state, "ShakePositionTween").Base<velde::Behaviour>();
    Class<UIRotate>(state, "UIRotate").Base<velde::Behaviour>();
}

}  // namespace Framework
