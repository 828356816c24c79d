#pragma once
// The event system: pointers (touches and the mouse) routed to the UI elements under them.
//
// Each frame, after Start and before Update, the enabled event system reads the device: every
// touch is a pointer of its finger id; the left mouse button is pointer -1 (read only while
// there are no touches, and once the mouse has been moved or pressed). For each pointer it
// casts a ray through every graphic raycaster (RaycastAll: cameras of higher depth first,
// overlays over every camera, then higher canvas sorting order, then what is drawn later in
// the hierarchy) and sends, to the first handler found on the hit object or up its parents:
//
//   press:   enter (touches), down, initialize-potential-drag
//   move:    exit and enter as the pointer leaves and reaches objects (to the whole chain)
//   drag:    begin drag once the pointer is 10 px (pixelDragThreshold) from where it was
//            pressed, then drag on every frame it moves; a drag cancels the click: up goes to
//            the pressed handler at once
//   release: up to the pressed handler, click when the released object's click handler is the
//            pressed one, drop, end drag, exit (touches)
//
// Handlers are behaviours implementing the interfaces below; only active and enabled ones
// receive events.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

#include <glm/glm.hpp>

#include <map>
#include <vector>

namespace velde {
class Camera;
class Engine;
class SceneObject;
}  // namespace velde

namespace velde::ui {

class Canvas;
class Graphic;
class GraphicRaycaster;

struct RaycastResult {
    Ref<SceneObject> gameObject;
    GraphicRaycaster* module = nullptr;
    float distance = 0;
    int index = 0;         // place in the raycaster's hits
    int depth = 0;         // the graphic's drawing order
    int sortingOrder = 0;  // its canvas's
    glm::vec2 screenPosition{0.0f};
    glm::vec3 worldPosition{0.0f};
    bool isValid() const { return bool(gameObject); }
};

enum class InputButton { Left, Right, Middle };

class PointerEventData {
public:
    int pointerId = -1;
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};
    glm::vec2 pressPosition{0.0f};
    float clickTime = 0;
    int clickCount = 0;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    bool dragging = false;
    InputButton button = InputButton::Left;
    Ref<SceneObject> pointerEnter;
    Ref<SceneObject> pointerPress;     // the object that took the down event (or would take the click)
    Ref<SceneObject> rawPointerPress;  // what was under the pointer when pressed
    Ref<SceneObject> pointerDrag;
    Ref<SceneObject> lastPress;
    std::vector<Ref<SceneObject>> hovered;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool used = false;

    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    Camera* enterEventCamera() const;
    Camera* pressEventCamera() const;
};

class IEventSystemHandler {
public:
    virtual ~IEventSystemHandler() = default;
};
class IPointerEnterHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler : public virtual IEventSystemHandler {
public:
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler {
public:
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler : public virtual IEventSystemHandler {
public:
    virtual void OnDrop(PointerEventData& e) = 0;
};

// Sending one kind of event: the handler interface and its method.
namespace ExecuteEvents {

template <typename I>
using Function = void (I::*)(PointerEventData&);

// Whether the object has an active and enabled behaviour implementing I.
template <typename I>
bool CanHandle(const SceneObject* object);
// Calls fn on every such behaviour of the object; false when there was none.
template <typename I>
bool Execute(SceneObject* object, PointerEventData& e, Function<I> fn);
// The object itself or the first parent that can handle I; null when none can.
template <typename I>
SceneObject* GetEventHandler(SceneObject* object);
// Execute on GetEventHandler(object); returns the object that handled it (or null).
template <typename I>
SceneObject* ExecuteHierarchy(SceneObject* object, PointerEventData& e, Function<I> fn);

}  // namespace ExecuteEvents

// Finds the graphics of its canvas under a screen point. On the canvas's object.
struct DrawEntry;

class GraphicRaycaster : public Behaviour {
public:
    bool ignoreReversedGraphics = true;

    Canvas* canvas() const;
    Camera* eventCamera() const;
    // Appends the hits (topmost first) with their canvas's sorting order and drawing depth.
    void Raycast(const PointerEventData& e, std::vector<RaycastResult>& results);
    // The same over a drawing order already collected (DrawOrder::Collect), so one pass over
    // every raycaster walks the canvases once.
    void Raycast(const PointerEventData& e, std::vector<RaycastResult>& results, const std::vector<DrawEntry>& order);
    static std::vector<GraphicRaycaster*> allRaycasters();
};

class EventSystem : public Behaviour {
public:
    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;

    // The last event system enabled; null when none is.
    static EventSystem* current();

    // Every raycaster's hits, the topmost first.
    void RaycastAll(const PointerEventData& e, std::vector<RaycastResult>& results);
    // Whether the pointer (-1: the mouse; else a finger id) is over a UI element now.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    // The pointer's state; null when the pointer is not down or tracked.
    const PointerEventData* GetPointerData(int pointerId) const;

    SceneObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(SceneObject* object) { selected_ = object; }

    // One pass of the input module over the device (what the frame hook runs).
    void Process();

    void OnEnable() override;
    void OnDisable() override;

    EventSystem() = default;
    // A copy (instantiation) takes the settings only: no pointers, no frame hook.
    EventSystem(const EventSystem& other) :
        Behaviour(other), pixelDragThreshold(other.pixelDragThreshold), sendNavigationEvents(other.sendNavigationEvents) {}

private:
    PointerEventData& PointerData(int id, bool& created);
    void ProcessPress(PointerEventData& e, bool pressed, bool released, bool isTouch);
    void ProcessMove(PointerEventData& e);
    void ProcessDrag(PointerEventData& e);
    void HandlePointerExitAndEnter(PointerEventData& e, SceneObject* newEnter);
    void Cast(PointerEventData& e);
    void ClearPointer(PointerEventData& e);

    std::map<int, PointerEventData> pointers_;
    std::vector<RaycastResult> hits_;
    Ref<SceneObject> selected_;
    Engine* engine_ = nullptr;
    int hook_ = 0;
    bool mouse_seen_ = false;
    glm::vec2 first_mouse_{0.0f};
    bool first_mouse_read_ = false;
};

// ----- templates -----

template <typename I>
bool ExecuteEvents::CanHandle(const SceneObject* object) {
    if (!object) return false;
    for (Behaviour* b : object->GetComponents<Behaviour>())
        if (b->isActiveAndEnabled() && dynamic_cast<I*>(b)) return true;
    return false;
}

template <typename I>
bool ExecuteEvents::Execute(SceneObject* object, PointerEventData& e, Function<I> fn) {
    if (!object) return false;
    // Collected first: a handler may add, remove or destroy components.
    std::vector<Ref<Behaviour>> targets;
    for (Behaviour* b : object->GetComponents<Behaviour>())
        if (b->isActiveAndEnabled() && dynamic_cast<I*>(b)) targets.emplace_back(b);
    for (auto& ref : targets) {
        Behaviour* b = ref.get();
        if (b && b->isActiveAndEnabled()) (dynamic_cast<I*>(b)->*fn)(e);
    }
    return !targets.empty();
}

template <typename I>
SceneObject* ExecuteEvents::GetEventHandler(SceneObject* object) {
    for (SceneObject* o = object; o;) {
        if (CanHandle<I>(o)) return o;
        Transform* parent = o->transform()->parent();
        o = parent ? parent->sceneObject() : nullptr;
    }
    return nullptr;
}

template <typename I>
SceneObject* ExecuteEvents::ExecuteHierarchy(SceneObject* object, PointerEventData& e, Function<I> fn) {
    SceneObject* handler = GetEventHandler<I>(object);
    if (handler) Execute<I>(handler, e, fn);
    return handler;
}

}  // namespace velde::ui
