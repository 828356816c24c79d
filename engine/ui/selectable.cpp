/*
 * Works out which state a control is in and tints its target graphic to match. Pointer handlers
 * and setters change the stored flags and settings, then call DoStateTransition, which derives the
 * state afresh and passes its colour to StartTint. Update advances the fade and polls for changes
 * that come from outside, and one shared list holds the controls between OnEnable and OnDisable.
 */
#include "engine/ui/selectable.h"

#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>

namespace velde::ui {

namespace {

// allSelectables hands out this very list, so enabling or disabling a control while looping over
// it invalidates the loop's iterators.
std::vector<Selectable*>& Live() {
    static std::vector<Selectable*> list;
    return list;
}

}  // namespace

Selectable::Selectable(const Selectable& other) :
    Behaviour(other), interactable_(other.interactable_), transition_(other.transition_), colors_(other.colors_),
    target_graphic_(other.target_graphic_) {}

const std::vector<Selectable*>& Selectable::allSelectables() { return Live(); }

void Selectable::SetInteractable(bool on) {
    if (interactable_ == on) return;
    interactable_ = on;
    if (!on) {
        pressed_ = false;
        if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == sceneObject())
            es->SetSelectedGameObject(nullptr);
    }
    DoStateTransition(false);
}

bool Selectable::IsInteractable() const {
    return interactable_ && (!sceneObject() || GroupsInteractable(*sceneObject()));
}

void Selectable::SetTransition(Transition t) {
    if (transition_ == t) return;
    if (t == Transition::None) {
        // Back to white before leaving ColorTint, because DoStateTransition does not touch the
        // tint under None.
        if (Graphic* g = targetGraphic()) g->SetTintColor(Color(1.0f));
        fading_ = false;
    }
    transition_ = t;
    DoStateTransition(true);
}

void Selectable::SetColors(const ColorBlock& colors) {
    if (colors_ == colors) return;
    colors_ = colors;
    DoStateTransition(false);
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    if (graphic == targetGraphic()) return;
    if (Graphic* old = targetGraphic()) old->SetTintColor(Color(1.0f));
    target_graphic_ = graphic;
    // The running fade started from the old graphic's tint, so it is dropped and the new graphic
    // is tinted at once.
    fading_ = false;
    DoStateTransition(true);
}

// The order of the tests is the precedence. A left press also selects the control, so it shows
// Pressed, then Highlighted after release with the pointer still over it, then Selected once the
// pointer leaves.
SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    if (EventSystem* es = EventSystem::current(); es && sceneObject() && es->currentSelectedGameObject() == sceneObject())
        return SelectionState::Selected;
    return SelectionState::Normal;
}

void Selectable::Select() {
    if (EventSystem* es = EventSystem::current(); es && IsInteractable()) es->SetSelectedGameObject(sceneObject());
}

RectTransform* Selectable::rectTransform() { return sceneObject() ? EnsureRectTransform(*sceneObject()) : nullptr; }

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left || !IsInteractable()) return;
    Select();
    pressed_ = true;
    DoStateTransition(false);
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    // Cleared without asking IsInteractable, so a control disabled during the press does not stay
    // pressed.
    pressed_ = false;
    DoStateTransition(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    // Tracked even while not interactable, so the control shows Highlighted as soon as it can be
    // used again.
    hovered_ = true;
    DoStateTransition(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    hovered_ = false;
    DoStateTransition(false);
}

void Selectable::Awake() {
    // Without a target, the graphic on the control's own object.
    if (!targetGraphic() && sceneObject()) target_graphic_ = sceneObject()->GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    Live().push_back(this);
    last_interactable_ = IsInteractable();
    shown_valid_ = false;
    DoStateTransition(true);
}

void Selectable::OnDisable() {
    std::erase(Live(), this);
    // Pointer flags must not outlive the disabling, or the next OnEnable would show a stale state.
    pressed_ = false;
    hovered_ = false;
    fading_ = false;
    if (Graphic* g = targetGraphic(); g && transition_ == Transition::ColorTint) g->SetTintColor(Color(1.0f));
    shown_valid_ = false;
}

void Selectable::Update() {
    // A canvas group above may have changed whether the control can be used; the selection
    // may have moved.
    const bool now = IsInteractable();
    if (now != last_interactable_) {
        last_interactable_ = now;
        if (!now) pressed_ = false;
    }
    // Leaves shown_ alone when nothing changed, so a fade under way is not restarted each frame.
    if (!shown_valid_ || currentSelectionState() != shown_) DoStateTransition(false);
    if (fading_) {
        Graphic* g = targetGraphic();
        if (!g) {
            fading_ = false;
            return;
        }
        fade_elapsed_ += float(Time::unscaledDeltaTime());
        // With a duration of 0.1, an elapsed 0.025 gives 0.25. Capping at 1 makes the last step
        // land exactly on fade_to_.
        const float t = colors_.fadeDuration > 0 ? std::min(1.0f, fade_elapsed_ / colors_.fadeDuration) : 1.0f;
        g->SetTintColor(glm::mix(fade_from_, fade_to_, t));
        if (t >= 1.0f) fading_ = false;
    }
}

void Selectable::DoStateTransition(bool instant) {
    if (!isActiveAndEnabled()) return;
    const SelectionState state = currentSelectionState();
    const bool changed = !shown_valid_ || state != shown_;
    // Recorded even when no tint follows; otherwise Update would find a difference every frame
    // under None.
    shown_ = state;
    shown_valid_ = true;
    if (transition_ != Transition::ColorTint) return;
    if (!changed && !instant) return;
    Color c = colors_.normalColor;
    switch (state) {
        case SelectionState::Normal: c = colors_.normalColor; break;
        case SelectionState::Highlighted: c = colors_.highlightedColor; break;
        case SelectionState::Pressed: c = colors_.pressedColor; break;
        case SelectionState::Selected: c = colors_.selectedColor; break;
        case SelectionState::Disabled: c = colors_.disabledColor; break;
    }
    StartTint(c * colors_.colorMultiplier, instant);
}

void Selectable::StartTint(const Color& target, bool instant) {
    Graphic* g = targetGraphic();
    if (!g) return;
    if (instant || colors_.fadeDuration <= 0) {
        g->SetTintColor(target);
        fading_ = false;
        return;
    }
    // Starting from the present tint keeps an interrupted fade from jumping: halfway from 1.0 to
    // 0.784, the next one begins at about 0.892.
    fade_from_ = g->tintColor();
    fade_to_ = target;
    fade_elapsed_ = 0;
    fading_ = true;
}

}  // namespace velde::ui
