#pragma once
// ToggleSwitch: on/off visuals of a toggle. Two canvas groups stand for the states: the one
// of the toggle's state is shown (alpha 1), the other hidden (alpha 0), from when it is
// enabled and on every change of the toggle.

#include "engine/core/behaviour.h"
#include "engine/ui/canvas.h"
#include "engine/ui/toggle.h"

class ToggleSwitch : public velde::Behaviour {
public:
    velde::Ref<velde::ui::Toggle> _toggle;  // the object's own when unset
    velde::Ref<velde::ui::CanvasGroup> switchOn;
    velde::Ref<velde::ui::CanvasGroup> switchOff;

    void OnEnable() override;
    // Stops listening to the toggle.
    void Dispose();

private:
    void Show(bool isOn);
};
