/*
 * Runs on/off controls and the group rule that ties them together. State changes go through Set,
 * which writes is_on_, lets the group switch the others off or put this toggle back on, then
 * updates the graphic and the listeners. Group and toggle call each other, as NotifyToggleOn leads
 * back into Set for the other members. A toggle registers with its group while active and leaves
 * the list when disabled, but group_ keeps the reference.
 */
#include "engine/ui/toggle.h"

#include "engine/ui/graphic.h"

#include <algorithm>

namespace velde::ui {

// Listeners are not copied. The copy refers to the same group but is not in its list until
// OnEnable or SetGroup registers it.
Toggle::Toggle(const Toggle& other) :
    Selectable(other), is_on_(other.is_on_), group_(other.group_), graphic_(other.graphic_) {}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
    if (is_on_ == on) return;
    // Written before the group is told, since the others look for a toggle that is on when they
    // switch off. With A on and B turned on, NotifyToggleOn turns A off, and A stays off because
    // AnyTogglesOn finds B.
    is_on_ = on;
    ToggleGroup* g = group();
    if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
        // The last toggle on in a group that must keep one stays on.
        if (is_on_ || (!g->AnyTogglesOn() && !g->allowSwitchOff())) {
            is_on_ = true;
            g->NotifyToggleOn(this, notify);
        }
    }
    ShowGraphic();
    // Passes is_on_ rather than on, since the group may have turned the toggle back on.
    if (notify) onValueChanged.Invoke(is_on_);
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get()) old->UnregisterToggle(this);
    group_ = group;
    if (group && isActiveAndEnabled()) {
        group->RegisterToggle(this);
        if (is_on_) group->NotifyToggleOn(this);
    }
}

void Toggle::SetGraphic(Graphic* graphic) {
    // ShowGraphic may have left the old graphic at alpha 0, so its tint is reset when the toggle
    // lets go of it.
    if (Graphic* old = graphic_.get(); old && old != graphic) old->SetTintColor(Color(1.0f));
    graphic_ = graphic;
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic_.get()) {
        Color tint = g->tintColor();
        tint.a = is_on_ ? 1.0f : 0.0f;
        g->SetTintColor(tint);
    }
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!is_on_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group()) {
        g->RegisterToggle(this);
        if (is_on_) g->NotifyToggleOn(this);
    }
    ShowGraphic();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = group()) g->UnregisterToggle(this);
    Selectable::OnDisable();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group()) {
        g->UnregisterToggle(this);
        g->EnsureValidState();
    }
}

void ToggleGroup::SetAllowSwitchOff(bool on) { allow_switch_off_ = on; }

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (!toggle) return;
    for (auto& t : toggles_)
        if (t.get() == toggle) return;
    toggles_.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    std::erase_if(toggles_, [toggle](const Ref<Toggle>& t) { return !t.get() || t.get() == toggle; });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    // Loops over a copy because listeners called from SetIsOn may register or unregister toggles.
    const std::vector<Ref<Toggle>> now = toggles_;
    for (const auto& ref : now) {
        Toggle* t = ref.get();
        if (!t || t == toggle) continue;
        if (sendCallback) t->SetIsOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& t) { return t.get() && t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (const auto& t : toggles_)
        if (t.get() && t->isOn()) out.push_back(t.get());
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (const auto& t : toggles_)
        if (t.get() && t->isOn()) return t.get();
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = allow_switch_off_;
    // Without this, the last toggle to go off would turn itself back on in Set.
    allow_switch_off_ = true;
    const std::vector<Ref<Toggle>> now = toggles_;
    for (const auto& ref : now) {
        if (Toggle* t = ref.get()) {
            if (sendCallback) t->SetIsOn(false);
            else t->SetIsOnWithoutNotify(false);
        }
    }
    allow_switch_off_ = old;
}

void ToggleGroup::EnsureValidState() {
    // Dropping dead references first makes sure front() below is a live toggle.
    std::erase_if(toggles_, [](const Ref<Toggle>& t) { return !t.get(); });
    if (!allow_switch_off_ && !AnyTogglesOn() && !toggles_.empty()) {
        toggles_.front()->SetIsOn(true);
        NotifyToggleOn(toggles_.front().get());
    }
    // More than one on (set while the group was away): the first keeps it.
    if (Toggle* first = GetFirstActiveToggle(); first && ActiveToggles().size() > 1) NotifyToggleOn(first);
}

}  // namespace velde::ui
