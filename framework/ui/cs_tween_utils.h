#pragma once
// CSTweenUtils: the common tweens the scripts start with one call, each ending with a
// completion callback. Every operation builds a sequence of its tween step(s) followed by the
// callback, which starts playing by itself, and returns it (the scripts keep it to kill or
// complete it); it returns none when its target is none. The tweens hold their targets
// weakly: a destroyed target is left alone.
//
// Numbers for the settings: ease 0 unset (the default ease), 1 linear, 2-31 the Penner
// eases, 32-35 the flashes, 36 internal zero, 37 custom curve (linear here); loop type
// 0 restart, 1 yoyo, 2 incremental.

#include "engine/tween/sequence.h"

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>

namespace velde {
class Transform;
namespace ui {
class RectTransform;
class Slider;
class Text;
}  // namespace ui
namespace lua {
class FunctionRef;
class TableRef;
}  // namespace lua
}  // namespace velde

namespace Framework {

class CSTweenUtils {
public:
    using Handle = std::shared_ptr<velde::tween::Sequence>;
    // Called once when a sequence ends (not when it is killed); may be empty.
    using Callback = std::function<void()>;

    // The scripts' completion callback: luaHandler(luaTarget) when there is a target, else
    // luaHandler(); nothing once the handler is gone. A failing handler is logged.
    static Callback ScriptCallback(velde::lua::FunctionRef luaHandler, velde::lua::TableRef luaTarget);

    // Rotation to the Euler angles endValue (world or local) with the angles themselves
    // interpolated (a full 360 spins); endless restarts with isLoop.
    static Handle TweenRotate(velde::Transform* target, bool isWorldPos, glm::vec3 endValue, float duration, bool isLoop,
                              Callback onComplete, int easeType);
    // The alpha of the first image, text, raw image or canvas group on the target: sAlpha at
    // once, then to eAlpha; endless back and forth with isLoop. Without any of them the
    // sequence holds the callback alone.
    static Handle TweenFade(velde::Transform* target, float sAlpha, float eAlpha, float duration, bool isLoop,
                            Callback onComplete);
    static Handle TweenScale(velde::Transform* target, glm::vec3 toScale, float duration, bool isLoop,
                             Callback onComplete, int easeType, int loopType);
    // A progress bar over several laps: the integer part of a value counts full laps of the
    // slider (0..1). Steps to 1 (the slider back to 0 after each), then to the fraction left
    // (0.001 for a whole endValue, in a last step of 0.01 s) eased by easeType, after which the
    // callback comes. The step durations share duration in proportion to the distance each
    // covers. startValue >= endValue calls the callback at once and returns none; a negative
    // endValue returns none. The value is never snapped.
    static Handle TweenSlider(velde::ui::Slider* slider, float startValue, float endValue, float duration, bool snapping,
                              Callback onComplete, int easeType);
    // The same steps on any value (the slider's is one of them).
    static Handle TweenSliderValue(std::function<float()> getter, std::function<void(float)> setter, float startValue,
                                   float endValue, float duration, Callback onComplete, int easeType);
    // Counts from startValue to endValue on the text: the bare number, or numberDesc with
    // the number in its {0}.
    static Handle TweenNumber(velde::ui::Text* text, int startValue, int endValue, const std::string& numberDesc,
                              float duration, Callback onComplete, int easeType);
    static Handle TweenSizeDelta(velde::ui::RectTransform* target, glm::vec2 toSizeDelta, float duration,
                                 Callback onComplete, int easeType);
    // Shakes the local position, linear.
    static Handle TweenShake(velde::Transform* target, float duration, float strength, int vibrato, float randomness,
                             bool snapping, bool fadeout, Callback onComplete);
    // Types the text out to endValue, linear.
    static Handle TweenText(velde::ui::Text* text, const std::string& endValue, float duration, bool richTextEnabled,
                            Callback onComplete);
    // Local position (0, startValue, 0) at once, then local y to endValue, linear; endless
    // back and forth with loop.
    static Handle TweenLocalMoveY(velde::Transform* target, float startValue, float endValue, float duration,
                                  bool snapping, bool loop, Callback onComplete);
    // Local Euler angles := current + sVect at once, then the shortest way to those + eVect
    // with the default ease; endless loops of loopType with isLoop.
    static Handle TweenRotateRelative(velde::Transform* target, glm::vec3 sVect, glm::vec3 eVect, float duration,
                                      bool isLoop, int loopType, Callback onComplete);
    static Handle TweenLocalMove(velde::Transform* target, glm::vec3 eVect, float duration, bool snapping,
                                 Callback onComplete, int easeType);
};

}  // namespace Framework
