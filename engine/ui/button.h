#pragma once
// Button: raises onClick when it is clicked while interactable.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace velde::ui {

class Button : public Selectable, public IPointerClickHandler {
public:
    UIEvent<> onClick;

    // What a click does (also callable to simulate one): onClick, when active and interactable.
    void Press();
    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace velde::ui
