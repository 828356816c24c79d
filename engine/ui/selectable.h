#pragma once
// Selectable: the base of the controls a pointer works (buttons, toggles, sliders, input
// fields, drop-down lists).
//
// A selectable is interactable when its own flag is set and no canvas group above it says
// otherwise. Its state is disabled (not interactable), pressed (a pointer went down on it and
// is still down), highlighted (a pointer is over it), selected (it is the event system's
// selected object) or normal, in that order of precedence. With the colour tint transition the
// target graphic's tint fades to that state's colour (times the colour multiplier) over
// fadeDuration seconds of unscaled time; a fade duration of 0 tints at once. Pressing a
// selectable makes it the event system's selected object. There is no keyboard or pad
// navigation between selectables.

#include "engine/core/behaviour.h"
#include "engine/core/enum_description.h"
#include "engine/render/color.h"
#include "engine/ui/event_system.h"

#include <vector>

namespace velde::ui {

class Graphic;
class RectTransform;

struct ColorBlock {
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;
    friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    enum class Transition { None, ColorTint };

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Its own flag and the canvas groups above it.
    bool IsInteractable() const;

    Transition transition() const { return transition_; }
    void SetTransition(Transition t);
    const ColorBlock& colors() const { return colors_; }
    void SetColors(const ColorBlock& colors);
    Graphic* targetGraphic() const { return target_graphic_.get(); }
    void SetTargetGraphic(Graphic* graphic);

    SelectionState currentSelectionState() const;
    bool IsPressed() const { return pressed_; }
    bool IsHighlighted() const { return hovered_; }
    // Makes this the event system's selected object.
    virtual void Select();
    RectTransform* rectTransform();

    // Every active and enabled selectable.
    static const std::vector<Selectable*>& allSelectables();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

protected:
    Selectable() = default;
    Selectable(const Selectable& other);
    // Recomputes the state and starts the tint toward it (instant: no fade).
    void DoStateTransition(bool instant);

private:
    void StartTint(const Color& target, bool instant);

    bool interactable_ = true;
    Transition transition_ = Transition::ColorTint;
    ColorBlock colors_;
    Ref<Graphic> target_graphic_;

    bool pressed_ = false;
    bool hovered_ = false;
    SelectionState shown_ = SelectionState::Normal;
    bool shown_valid_ = false;
    bool last_interactable_ = true;
    // The tint fade in progress.
    Color fade_from_{1.0f}, fade_to_{1.0f};
    float fade_elapsed_ = 0.0f;
    bool fading_ = false;
};

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::Selectable::Transition> {
    using E = velde::ui::Selectable::Transition;
    static constexpr EnumEntry<E> entries[] = {{E::None, "None"}, {E::ColorTint, "ColorTint"}};
};
