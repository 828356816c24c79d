/*
 * Turns the pointer callbacks of a UI element into one script event. Get finds or attaches the
 * handler, each callback passes its event name and record to Send, and Send raises the event on
 * whatever target() returns at that moment.
 */
#include "framework/ui/ui_event_handler.h"

#include "engine/core/scene_object.h"
#include "framework/base/script_events.h"

namespace Framework::UI {

UIEventHandler* UIEventHandler::Get(velde::SceneObject* go, velde::Object* scriptHandler) {
    if (!go) return nullptr;
    auto* handler = go->GetComponent<UIEventHandler>();
    if (!handler) handler = go->AddComponent<UIEventHandler>();
    // A dead script handler is treated like null: the one set earlier stays in place.
    if (scriptHandler && scriptHandler->alive()) handler->_scriptHandler = scriptHandler;
    return handler;
}

// Resolved anew for every event, so delivery falls back to this handler once the script handler is
// gone.
velde::Object* UIEventHandler::target() {
    if (velde::Object* handler = _scriptHandler.get()) return handler;
    return this;
}

void UIEventHandler::Send(const std::string& eventName, const UIEventData& data) {
    // The callbacks pass the name fields themselves, so a name a script replaced applies from
    // the next event on.
    RaiseScriptEvent(target(), _scriptHandleFuncName, eventName, data);
}

// The overload used here stores only the record's address, so it must not be kept past the call.
void UIEventHandler::OnPointerClick(velde::ui::PointerEventData& eventData) { Send(UIEventPointerClick, eventData); }
void UIEventHandler::OnPointerEnter(velde::ui::PointerEventData& eventData) { Send(UIEventPointerEnter, eventData); }
void UIEventHandler::OnPointerExit(velde::ui::PointerEventData& eventData) { Send(UIEventPointerExit, eventData); }
void UIEventHandler::OnPointerDown(velde::ui::PointerEventData& eventData) { Send(UIEventPointerDown, eventData); }
void UIEventHandler::OnPointerUp(velde::ui::PointerEventData& eventData) { Send(UIEventPointerUp, eventData); }
void UIEventHandler::OnBeginDrag(velde::ui::PointerEventData& eventData) { Send(UIEventBeginDrag, eventData); }
void UIEventHandler::OnEndDrag(velde::ui::PointerEventData& eventData) { Send(UIEventEndDrag, eventData); }
void UIEventHandler::OnDrag(velde::ui::PointerEventData& eventData) { Send(UIEventDrag, eventData); }

}  // namespace Framework::UI
