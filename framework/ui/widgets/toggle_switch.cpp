/*
 * Shows the toggle's current state on enable, then follows it through a listener registered with
 * this object as key, the key by which both re-enabling and Dispose remove it.
 */
#include "framework/ui/widgets/toggle_switch.h"

#include "engine/core/scene_object.h"

void ToggleSwitch::OnEnable() {
    if (!_toggle) _toggle = sceneObject()->GetComponent<velde::ui::Toggle>();
    if (!_toggle) return;
    Show(_toggle->isOn());
    // Once, however often it is enabled.
    _toggle->onValueChanged.RemoveListener(this);
    _toggle->onValueChanged.AddListener([this](bool isOn) { Show(isOn); }, this);
}

void ToggleSwitch::Show(bool isOn) {
    if (switchOn) switchOn->alpha = isOn ? 1.0f : 0.0f;
    if (switchOff) switchOff->alpha = isOn ? 0.0f : 1.0f;
}

void ToggleSwitch::Dispose() {
    if (_toggle) _toggle->onValueChanged.RemoveListener(this);
}
