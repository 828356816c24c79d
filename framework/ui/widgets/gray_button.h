#pragma once
// GrayButton: greys the graphics below a button while it is not interactable. When it wakes
// it takes every graphic below the button's object (inactive ones included, not one on the
// object itself) with its colour; whenever the button's interactable flag changes, each
// graphic gets its own colour back, or its luminance as grey with the button's disabled alpha.

#include "engine/core/behaviour.h"
#include "engine/render/color.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"

#include <vector>

class GrayButton : public velde::Behaviour {
public:
    velde::Ref<velde::ui::Button> button;  // the object's own when unset
    bool _interactable = true;
    std::vector<velde::Ref<velde::ui::Graphic>> _maskableGraphics;
    velde::Color _disabledColor{1.0f};
    std::vector<velde::Color> _originalColors;

    void Awake() override;
    void Update() override;

    // The grey of a colour: 0.299 r + 0.587 g + 0.114 b on all three channels, with alpha.
    static velde::Color Grey(const velde::Color& c, float alpha);
};
