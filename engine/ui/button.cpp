/*
 * Raises onClick on a left click or a direct Press, while active and interactable.
 */
#include "engine/ui/button.h"

namespace velde::ui {

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Press();
}

}  // namespace velde::ui
