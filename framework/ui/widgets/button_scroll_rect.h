#pragma once
// ButtonScrollRect: hands the drags on its element to a scroll view, so that a button inside
// a list still scrolls the list.

#include "engine/core/behaviour.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scroll_rect.h"

class ButtonScrollRect : public velde::Behaviour,
                         public velde::ui::IBeginDragHandler,
                         public velde::ui::IDragHandler,
                         public velde::ui::IEndDragHandler {
public:
    velde::Ref<velde::ui::ScrollRect> scrollRect;

    void OnBeginDrag(velde::ui::PointerEventData& e) override {
        if (scrollRect) scrollRect->OnBeginDrag(e);
    }
    void OnDrag(velde::ui::PointerEventData& e) override {
        if (scrollRect) scrollRect->OnDrag(e);
    }
    void OnEndDrag(velde::ui::PointerEventData& e) override {
        if (scrollRect) scrollRect->OnEndDrag(e);
    }
};
