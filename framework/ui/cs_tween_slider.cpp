// CSTweenUtils.TweenSlider on a slider's value; the steps themselves are TweenSliderValue's.
#include "framework/ui/cs_tween_utils.h"

#include "engine/core/object.h"
#include "engine/ui/slider.h"

namespace Framework {

// Both lambdas hold the slider through a Ref, so the tween may outlive it: the getter then gives 0
// and the setter does nothing. A null slider returns without running onComplete, and the snapping
// argument is ignored.
CSTweenUtils::Handle CSTweenUtils::TweenSlider(velde::ui::Slider* slider, float startValue, float endValue,
                                               float duration, bool /*snapping*/, Callback onComplete, int easeType) {
    if (!slider) return nullptr;
    velde::Ref<velde::ui::Slider> ref(slider);
    return TweenSliderValue([ref] { return ref ? ref->value() : 0.0f; },
                            [ref](float v) {
                                if (velde::ui::Slider* s = ref.get()) s->SetValue(v);
                            },
                            startValue, endValue, duration, std::move(onComplete), easeType);
}

}  // namespace Framework
