#pragma once
// UIEventHandler: the behaviour the scripts put on a UI element to hear its pointer events.
// It takes the element's enter, exit, down, up, click, begin drag, drag and end drag
// callbacks and forwards each one as the script event "OnUIEvent"(target, eventName,
// eventData) to the method the scripts defined on target's class, where target is the
// script handler given to Get while it lives, else the handler itself. The event names are
// process-wide strings the scripts may replace; a callback sends the name its field holds at
// the time.
//
// Because the handler takes the drag callbacks, a drag that starts on its element goes to it
// and not to a scroll view around it.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/ui/event_system.h"

#include <memory>
#include <string>

struct lua_State;

namespace Framework::UI {

// The pointer event record as an argument of "OnUIEvent". The scripts receive the record the
// event system sent (a copy of it taken at the call: the event system reuses and drops its
// records, the scripts may keep theirs), or the very record a script passed in when it
// simulates an event.
struct UIEventData {
    const velde::ui::PointerEventData* record = nullptr;
    std::shared_ptr<velde::ui::PointerEventData> scriptRecord;
};
// Pushes the record as the scripts' PointerEventData (ui_lua.cpp).
void PushLuaValue(lua_State* L, const UIEventData& data);

class UIEventHandler : public velde::Behaviour,
                       public velde::ui::IPointerClickHandler,
                       public velde::ui::IPointerEnterHandler,
                       public velde::ui::IPointerExitHandler,
                       public velde::ui::IPointerDownHandler,
                       public velde::ui::IPointerUpHandler,
                       public velde::ui::IBeginDragHandler,
                       public velde::ui::IEndDragHandler,
                       public velde::ui::IDragHandler {
public:
    inline static std::string UIEventPointerClick = "UIEventPointerClick";
    inline static std::string UIEventPointerEnter = "UIEventPointerEnter";
    inline static std::string UIEventPointerExit = "UIEventPointerExit";
    inline static std::string UIEventPointerDown = "UIEventPointerDown";
    inline static std::string UIEventPointerUp = "UIEventPointerUp";
    inline static std::string UIEventBeginDrag = "UIEventBeginDrag";
    inline static std::string UIEventEndDrag = "UIEventEndDrag";
    inline static std::string UIEventDrag = "UIEventDrag";
    // Offered to the scripts as a name; no callback sends it.
    inline static std::string UIEventSubmit = "UIEventSubmit";
    // The script method that receives every event.
    inline static std::string _scriptHandleFuncName = "OnUIEvent";

    // Receives the events instead of the handler while it lives.
    velde::Ref<velde::Object> _scriptHandler;

    // The handler on go, attached when it has none; a live scriptHandler becomes its script
    // handler (null leaves the one it has). Null for a null go.
    static UIEventHandler* Get(velde::SceneObject* go, velde::Object* scriptHandler = nullptr);

    void OnPointerClick(velde::ui::PointerEventData& eventData) override;
    void OnPointerEnter(velde::ui::PointerEventData& eventData) override;
    void OnPointerExit(velde::ui::PointerEventData& eventData) override;
    void OnPointerDown(velde::ui::PointerEventData& eventData) override;
    void OnPointerUp(velde::ui::PointerEventData& eventData) override;
    void OnBeginDrag(velde::ui::PointerEventData& eventData) override;
    void OnEndDrag(velde::ui::PointerEventData& eventData) override;
    void OnDrag(velde::ui::PointerEventData& eventData) override;

    // The object "OnUIEvent" goes to now.
    velde::Object* target();
    // Sends one event under the given name (what the callbacks do; the bindings pass the
    // script's own record).
    void Send(const std::string& eventName, const UIEventData& data);

private:
    void Send(const std::string& eventName, const velde::ui::PointerEventData& eventData) {
        Send(eventName, UIEventData{&eventData, nullptr});
    }
};

}  // namespace Framework::UI
