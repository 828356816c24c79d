/*
 * Records the colours below a button on waking and repaints them when a check on each update sees
 * the interactable flag change. _maskableGraphics and _originalColors are parallel: index i in
 * both belongs to one graphic, so they must be filled and cleared together.
 */
#include "framework/ui/widgets/gray_button.h"

#include "engine/core/scene_object.h"

velde::Color GrayButton::Grey(const velde::Color& c, float alpha) {
    const float g = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return {g, g, g, alpha};
}

void GrayButton::Awake() {
    if (!button) button = sceneObject()->GetComponent<velde::ui::Button>();
    if (!button) return;
    _disabledColor = button->colors().disabledColor;
    _interactable = button->interactable();
    _maskableGraphics.clear();
    _originalColors.clear();
    for (velde::ui::Graphic* g : sceneObject()->GetComponentsInChildren<velde::ui::Graphic>(true)) {
        if (g->sceneObject() == sceneObject()) continue;
        _maskableGraphics.emplace_back(g);
        _originalColors.push_back(g->color());
    }
}

void GrayButton::Update() {
    if (!button || button->interactable() == _interactable) return;
    _interactable = button->interactable();
    for (size_t i = 0; i < _maskableGraphics.size(); ++i) {
        velde::ui::Graphic* g = _maskableGraphics[i].get();
        // A destroyed graphic is skipped but keeps its slot, so later indices still match their
        // colours.
        if (!g) continue;
        const velde::Color& original = _originalColors[i];
        g->SetColor(_interactable ? original : Grey(original, _disabledColor.a));
    }
}
