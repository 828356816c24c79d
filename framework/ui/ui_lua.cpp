// The UI for the scripts: canvases by id through the root, pointer events through a handler
// on an element, and the tutorial mask.
//
//   local root = App.Instance.uiRoot
//   local hud = root:CreateUICanvas("Hud", 10)
//   local handler = UIEventHandler.Get(button, panel)     -- events go to panel's class
//   function Panel:OnUIEvent(eventName, eventData)        -- Panel: the class of panel
//       if eventName == UIEventHandler.UIEventPointerClick then ... eventData.position ... end
//   end
//   mask:SetInnerTrans(target.rectTransform); mask:UpdateCalcBounds()
#include "framework/ui/ui_lua.h"

#include "engine/content/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/field_codecs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "framework/ui/camera_setting_platform.h"
#include "framework/ui/guide_mask.h"
#include "framework/ui/ui_event_handler.h"
#include "framework/ui/ui_graphics_lua.h"
#include "framework/ui/ui_root.h"
#include "framework/ui/ui_utils.h"
#include "framework/base/script_values.h"
#include "lua/binding.h"

#include <array>

namespace Framework::UI {

using velde::ui::PointerEventData;

// Chooses what a script receives as eventData. A record that came from a script goes back as the
// same shared object, so changes made by a listener are seen by the script that sent it. An engine
// record is borrowed through a raw pointer, so the script gets its own copy: it may keep that copy
// after the event, but writing to it does not change the engine's record. With neither, the script
// gets nil.
void PushLuaValue(lua_State* L, const UIEventData& data) {
    // This test has to come first: EventMethod fills both fields for a script's record, and
    // testing record first would hand out a copy instead of the shared object.
    if (data.scriptRecord)
        velde::lua::PushShared(L, data.scriptRecord);
    else if (data.record)
        velde::lua::PushShared(L, std::make_shared<PointerEventData>(*data.record));
    else
        lua_pushnil(L);
}

namespace {

using velde::lua::Class;
using velde::lua::Convert;

// UIEventHandler.Get(go, scriptHandler): a destroyed scriptHandler counts as none rather
// than as an error, so a panel that went away leaves the handler as it was.
int GetHandler(lua_State* L) {
    velde::SceneObject* go = Convert<velde::SceneObject*>::Get(L, 1);
    velde::Object* scriptHandler = nullptr;
    // A missing argument and an explicit nil mean the same, no script handler, and skip the type
    // checks below.
    if (!lua_isnoneornil(L, 2)) {
        velde::lua::Proxy* proxy = velde::lua::ToProxy(L, 2);
        // A value that is no proxy, such as a number or a plain table, and a proxy whose class is
        // not held as an engine object are both argument errors. The check comes before the cast,
        // which relies on an engine class.
        if (!proxy || proxy->cls->holding != velde::lua::Holding::Engine)
            velde::lua::ThrowArgError(L, 2, "Object");
        // Liveness is tested after the type, so a wrong type raises an error even though a
        // destroyed object of the right type passes quietly as null. The cast goes through the
        // class table because the proxy's pointer is typed by its own class, not by Object.
        if (proxy->alive())
            scriptHandler = static_cast<velde::Object*>(
                velde::lua::CastTo(proxy->cls, proxy->ptr, velde::lua::ClassOf<velde::Object>(L)));
    }
    // The one pushed value may stand for a null handler; the signature declared in BindRoot lists
    // nil as a possible result.
    Convert<UIEventHandler*>::Push(L, UIEventHandler::Get(go, scriptHandler));
    return 1;
}

// Makes a script method that sends one pointer event by hand. It captures the address of the
// event's name and reads the name at each call, so a name changed through NameProperty takes
// effect at once without binding again.
template <class M>
auto EventMethod(M name) {
    return [name](UIEventHandler& handler, std::shared_ptr<PointerEventData> eventData) {
        // The same record goes in twice, as the raw pointer that engine events also use and as the
        // shared one that marks it as a script's. PushLuaValue then returns the script's own
        // object. A null eventData leaves both empty and arrives as nil.
        handler.Send(*name, UIEventData{eventData.get(), eventData});
    };
}

// Exposes an event name as a static property that scripts can read and replace. The lambdas keep
// the bare pointer, so field has to outlive the script state; the callers pass static members of
// UIEventHandler. An assignment changes the C++ string itself, so listeners should compare with
// the property and not with a literal.
template <class C>
void NameProperty(C& cls, const char* name, std::string* field) {
    cls.StaticProperty(name, [field] { return *field; }, [field](const std::string& value) { *field = value; });
}

// Binds the engine types that the root, the handler and the mask expose to scripts: rectangles,
// the Graphic base and the pointer record.
void BindEngineUI(velde::lua::State& state) {
    using velde::ui::RectTransform;
    Class<RectTransform>(state, "RectTransform")
        .Base<velde::Component>()
        .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
        .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
        .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
        .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
        .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
        .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
        .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
        .Property("rect", &RectTransform::rect);
    // A UI element's rectangle transform (nil for an object that is none).
    Class<velde::SceneObject>(state, "SceneObject")
        .Property("rectTransform", [](velde::SceneObject& o) { return o.GetComponent<RectTransform>(); });

    using velde::ui::Graphic;
    // The color getter builds a new ScriptColor at each read, so a script changes the color by
    // assigning a whole value, which goes through SetColor.
    Class<Graphic>(state, "Graphic")
        .Base<velde::Behaviour>()
        .Property("color",
[](const Graphic& g) { return ScriptColor(g.color()); },
                  [](Graphic& g, const ScriptColor& c) { g.SetColor(c); })
        .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::raycastTarget)
        .Property("rectTransform", [](Graphic& g) { return g.rectTransform(); })
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("SetAllDirty", &Graphic::SetAllDirty);

    using P = PointerEventData;
    // Scripts can make a record with New, fill it in and pass it to a handler's OnPointerClick and
    // the like. Position, counters and flags can be written; the button, the objects and the
    // cameras have getters alone, and the button is read as a plain int.
    Class<P>(state, "PointerEventData")
        .Static("New", [] { return std::make_shared<P>(); })
        .Property("pointerId", &P::pointerId, &P::pointerId)
        .Property("position", &P::position, &P::position)
        .Property("delta", &P::delta, &P::delta)
        .Property("pressPosition", &P::pressPosition, &P::pressPosition)
        .Property("clickTime", &P::clickTime, &P::clickTime)
        .Property("clickCount", &P::clickCount, &P::clickCount)
        .Property("eligibleForClick", &P::eligibleForClick, &P::eligibleForClick)
        .Property("useDragThreshold", &P::useDragThreshold, &P::useDragThreshold)
        .Property("dragging", &P::dragging, &P::dragging)
        .Property("used", &P::used, &P::used)
        .Property("button", [](const P& e) { return int(e.button); })
        .Property("pointerEnter", &P::pointerEnter)
        .Property("pointerPress", &P::pointerPress)
        .Property("rawPointerPress", &P::rawPointerPress)
        .Property("pointerDrag", &P::pointerDrag)
        .Property("enterEventCamera", &P::enterEventCamera)
        .Property("pressEventCamera", &P::pressEventCamera)
        .Method("IsPointerMoving", &P::IsPointerMoving);
}

// Binds the canvas root, the camera component and the event handler. The culling tag is a C++
// static that UIRoot reads when it wakes and when it creates a canvas, so a new value affects
// later canvases and leaves existing ones on their layer.
void BindRoot(velde::lua::State& state) {
    Class<UIRoot>(state, "UIRoot")
        .Base<velde::Behaviour>()
        .StaticProperty("UICullingMaskTag", [] { return UIRoot::UICullingMaskTag; },
                        [](const std::string& tag) { UIRoot::UICullingMaskTag = tag; })
        .Method("SetCamera", &UIRoot::SetCamera, {"go"})
        .Method("GetUICamera", &UIRoot::GetUICamera)
        .Method("GetUICanvas", &UIRoot::GetUICanvas, {"canvasId"})
        .Method("CreateUICanvas", &UIRoot::CreateUICanvas, {"canvasId", "sortingOrder"})
        .Method("ShowUICanvas", &UIRoot::ShowUICanvas, {"canvasId", "isShow"})
        .Method("DestroyUICanvas", &UIRoot::DestroyUICanvas, {"canvasId"})
        .Method("ClearUICanvas", &UIRoot::ClearUICanvas)
        .Method("SetCanvasResolution", &UIRoot::SetCanvasResolution, {"canvasId", "width", "height", "matchWidthOrHeight"});
    Class<CameraSettingPlatform>(state, "CameraSettingPlatform")
        .Base<velde::Behaviour>()
        .Property("camera", &CameraSettingPlatform::camera);

    using H = UIEventHandler;
    Class<H> handler(state, "UIEventHandler");
    // Get is bound raw because it inspects its second argument itself: the usual conversion would
    // not let a destroyed panel count as none. Its signature is written out by hand and has to
    // follow GetHandler.
    handler.Base<velde::Behaviour>()
        .Raw("Get", GetHandler, false, {{"go", "SceneObject"}, {"scriptHandler", "Object|nil"}}, "UIEventHandler|nil")
        .Method("OnPointerClick", EventMethod(&H::UIEventPointerClick), {"eventData"})
        .Method("OnPointerEnter", EventMethod(&H::UIEventPointerEnter), {"eventData"})
        .Method("OnPointerExit", EventMethod(&H::UIEventPointerExit), {"eventData"})
        .Method("OnPointerDown", EventMethod(&H::UIEventPointerDown), {"eventData"})
        .Method("OnPointerUp", EventMethod(&H::UIEventPointerUp), {"eventData"})
        .Method("OnBeginDrag", EventMethod(&H::UIEventBeginDrag), {"eventData"})
        .Method("OnEndDrag", EventMethod(&H::UIEventEndDrag), {"eventData"})
        .Method("OnDrag", EventMethod(&H::UIEventDrag), {"eventData"})
        .ScriptEvent("OnUIEvent", {{"eventName", "string"}, {"eventData", "PointerEventData"}},
                     "a pointer event of the handler's element; defined on the class of the handler's script "
                     "handler while it lives, else on UIEventHandler");
    // The names below are the same strings that the On methods above send, so a script that
    // compares eventName with these properties stays right after a rename.
    NameProperty(handler, "UIEventPointerClick", &H::UIEventPointerClick);
    NameProperty(handler, "UIEventPointerEnter", &H::UIEventPointerEnter);
    NameProperty(handler, "UIEventPointerExit", &H::UIEventPointerExit);
    NameProperty(handler, "UIEventPointerDown", &H::UIEventPointerDown);
    NameProperty(handler, "UIEventPointerUp", &H::UIEventPointerUp);
    NameProperty(handler, "UIEventBeginDrag", &H::UIEventBeginDrag);
    NameProperty(handler, "UIEventEndDrag", &H::UIEventEndDrag);
    NameProperty(handler, "UIEventDrag", &H::UIEventDrag);
    NameProperty(handler, "UIEventSubmit", &H::UIEventSubmit);

    Class<Utils>(state, "Utils").Static("SetUITexture", &Utils::SetUITexture, {"obj", "assetPath"});
}

void BindGuideMask(velde::lua::State& state) {
    // Assigning inner_trans stores the target and does nothing more, while SetInnerTrans is the
    // mask's own call; the example at the top follows it with UpdateCalcBounds.
    Class<GuideMask>(state, "GuideMask")
        .Base<velde::ui::Graphic>()
        .Property("Radius", &GuideMask::Radius, &GuideMask::Radius)
        .Property("TriangleNum", &GuideMask::TriangleNum, &GuideMask::TriangleNum)
        .Property("inner_trans", [](const GuideMask& m) { return m.inner_trans.get(); },
                  [](GuideMask& m, velde::ui::RectTransform* t) { m.inner_trans = t; })
        .Property("realtimeRefresh", &GuideMask::realtimeRefresh, &GuideMask::realtimeRefresh)
        .Property("ShowHollowOut", &GuideMask::ShowHollowOut, &GuideMask::ShowHollowOut)
        .Method("SetInnerTrans", &GuideMask::SetInnerTrans, {"targetTran"})
        .Method("UpdateCalcBounds", &GuideMask::UpdateCalcBounds)
        .Method("IsRaycastLocationValid",
                [](const GuideMask& m, glm::vec2 sp, velde::Camera* eventCamera) {
                    return m.IsRaycastLocationValid(sp, eventCamera);
                },
                {"sp", "eventCamera"});
}

}  // namespace

void RegisterUIComponents() {
    using velde::ComponentRegistry;
    // The strings are the keys under which templates and scenes store the component and its
    // fields, so renaming one cuts it off from saved content. Color goes through SetColor, the
    // same route as the script property. For raycastTarget a member pointer would have the type of
    // the base Graphic, where the field is declared, so a lambda names GuideMask instead.
    ComponentRegistry::Register<GuideMask>("GuideMask")
        .Field<velde::Color>("color", [](GuideMask& m, velde::Color c) { m.SetColor(c); })
        .Field<bool>("raycastTarget", [](GuideMask& m, bool v) { m.raycastTarget = v; })
        .Field("Radius", &GuideMask::Radius)
        .Field("TriangleNum", &GuideMask::TriangleNum)
        .Field("inner_trans", &GuideMask::inner_trans)
        .Field("realtimeRefresh", &GuideMask::realtimeRefresh)
        .Field("ShowHollowOut", &GuideMask::ShowHollowOut);
    ComponentRegistry::Register<UIEventHandler>("UIEventHandler").Field("_scriptHandler", &UIEventHandler::_scriptHandler);
    ComponentRegistry::Register<CameraSettingPlatform>("CameraSettingPlatform");
}

// Base classes come before the classes built on them: BindEngineUI declares Graphic, which
// BindGuideMask names as its base. PointerEventData is likewise bound before the handler methods
// that take it.
void RegisterUIBindings(velde::lua::State& state) {
    RegisterUIComponents();
    BindEngineUI(state);
    RegisterUIGraphicBindings(state);
    BindRoot(state);
    BindGuideMask(state);
}

}  // namespace Framework::UI
