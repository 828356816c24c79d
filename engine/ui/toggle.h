#pragma once
// Toggle: an on/off control; a click flips it. Its graphic (the check mark) is shown while it
// is on (through the graphic's tint alpha). In a ToggleGroup at most one toggle is on: turning
// one on turns the others off, and unless the group allows switching off, clicking the toggle
// that is on leaves it on.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

#include <vector>

namespace velde::ui {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    UIEvent<bool> onValueChanged;

    bool isOn() const { return is_on_; }
    // Sets the state, tells the group and raises onValueChanged when it changed.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* group() const { return group_.get(); }
    // Leaves the old group and joins the new one (null: none).
    void SetGroup(ToggleGroup* group);
    Graphic* graphic() const { return graphic_.get(); }
    void SetGraphic(Graphic* graphic);

    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    Toggle() = default;
    Toggle(const Toggle& other);

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void ShowGraphic();

    bool is_on_ = true;
    Ref<ToggleGroup> group_;
    Ref<Graphic> graphic_;
};

class ToggleGroup : public Behaviour {
public:
    bool allowSwitchOff() const { return allow_switch_off_; }
    void SetAllowSwitchOff(bool on);

    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // Turns every other toggle of the group off (each raising its onValueChanged).
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    // The first toggle that is on, null when none is.
    Toggle* GetFirstActiveToggle() const;
    // Turns every toggle off (only possible when switching off is allowed).
    void SetAllTogglesOff(bool sendCallback = true);
    // With switching off not allowed, turns the first toggle on when none is.
    void EnsureValidState();
    const std::vector<Ref<Toggle>>& toggles() const { return toggles_; }

    void Start() override { EnsureValidState(); }
    void OnEnable() override { EnsureValidState(); }

    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other) : Behaviour(other), allow_switch_off_(other.allow_switch_off_) {}

private:
    bool allow_switch_off_ = false;
    std::vector<Ref<Toggle>> toggles_;
};

}  // namespace velde::ui
