// The UI widgets for the scripts:
//
//   function DraggableCircleProgressBar:OnDraggableCircleProgressBarEndDrag(quadrant) ... end
//   bar:OnDrag(eventData)   -- a PointerEventData the script received or made
//   local rig = manager:AddModel(256, 256, rawImage); manager:RemoveModel(rawImage:GetInstanceID())
//   line:SetSourcePosition(0, 0); line:SetTargetPosition(Vector2(120, 40))
//   sequence.completeHandler = function() ... end
//   FuncUtil.LerpVector3(0, 0, 0, 10, 10, 10, 0.5); FuncUtil.CheckEnoughFreeRomSpaceMB(100)
#include "framework/ui/widgets/widgets_lua.h"

#include "engine/content/component_registry.h"
#include "engine/physics/register.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/toggle.h"
#include "framework/ui/widgets/box_collider_2d_size_updater.h"
#include "framework/ui/widgets/button_scroll_rect.h"
#include "framework/ui/widgets/draggable_circle_progress_bar.h"
#include "framework/ui/widgets/func_util.h"
#include "framework/ui/widgets/gray_button.h"
#include "framework/ui/widgets/image_line.h"
#include "framework/ui/widgets/image_sequence.h"
#include "framework/ui/widgets/input_field_group.h"
#include "framework/ui/widgets/sorting_order.h"
#include "framework/ui/widgets/toggle_switch.h"
#include "framework/ui/widgets/ui_coner_clip.h"
#include "framework/ui/widgets/ui_draw_line.h"
#include "framework/ui/widgets/ui_model_manager.h"
#include "lua/binding.h"
#include "lua/call.h"

#include <optional>

namespace {

// A scene object argument that reads as none when the object was destroyed (instead of
// raising, as object arguments do).
struct LiveSceneObject {
    velde::SceneObject* object = nullptr;
};

// The first of two coordinates, or a whole Vector2.
struct PointArg {
    glm::vec2 value{0.0f};
    bool isVector = false;
};

// The pointer record a script handed in (PointerEventData.New() or one it received); a
// blank one for nil.
std::shared_ptr<velde::ui::PointerEventData> Event(std::shared_ptr<velde::ui::PointerEventData> e) {
    return e ? e : std::make_shared<velde::ui::PointerEventData>();
}

}  // namespace

// Lets a binding take LiveSceneObject as a parameter type. Nil, a missing argument or a proxy
// whose object is gone gives a null object; a live proxy goes on to CheckObject with the
// SceneObject class; a value that is neither proxy nor nil, such as a number, raises an argument
// error.
template <>
struct velde::lua::Convert<LiveSceneObject> {
    static LiveSceneObject Get(lua_State* L, int idx) {
        Proxy* proxy = ToProxy(L, idx);
        if (!proxy || !proxy->alive()) {
            if (!proxy && !lua_isnoneornil(L, idx)) ThrowArgError(L, idx, "SceneObject");
            return {};
        }
        return {static_cast<velde::SceneObject*>(CheckObject(L, idx, ClassOf<velde::SceneObject>(L), true))};
    }
    static std::string Name(const State& state) { return DeclaredName<velde::SceneObject>(state) + "|nil"; }
};

// Reads the first argument of calls that take either two numbers or one Vector2. isVector records
// which form was used, because the y number is a separate argument this converter does not see.
template <>
struct velde::lua::Convert<PointArg> {
    static PointArg Get(lua_State* L, int idx) {
        if (lua_istable(L, idx)) return {Convert<glm::vec2>::Get(L, idx), true};
        return {{float(CheckNumber(L, idx)), 0.0f}, false};
    }
    static std::string Name(const State&) { return "number|Vector2"; }
};

namespace Framework {

namespace {

// A script function as a native callback of no arguments; a failure is logged.
struct ScriptHandler {
    // Held in a named struct and not a lambda, so that the completeHandler getter can find the
    // callable again by its type and hand this function back.
    velde::lua::FunctionRef function;
    // Not owned, only the pointer is kept: the text must outlive the handler, as a string literal
    // does.
    const char* context;
    void operator()() const {
        lua_State* L = function.state();
        // A reference without a state, or one whose function cannot be pushed, makes the call do
        // nothing. Otherwise the function runs with no arguments and no results, so nothing is
        // left to pop.
        if (L && function.Push(L)) velde::lua::CallAndLog(L, 0, 0, context);
    }
};

// A script function as an input validator: (text, charIndex, addedChar as a code point) ->
// the code point to insert; a failing call or a result that is no number drops the character.
struct ScriptValidator {
    velde::lua::FunctionRef function;
    // Pushes the function, then its three arguments in the order the script receives them, and
    // asks for one result. A script that returns addedChar - 32 turns 97 ('a') into 65 ('A'). The
    // ways out without a usable number return 0.
    char32_t operator()(const std::string& text, int charIndex, char32_t addedChar) const {
        lua_State* L = function.state();
        if (!L || !function.Push(L)) return 0;
        lua_pushlstring(L, text.data(), text.size());
        lua_pushinteger(L, charIndex);
        lua_pushinteger(L, lua_Integer(addedChar));
        if (!velde::lua::CallAndLog(L, 3, 1, "InputFieldGroup.onValidateInput")) return 0;
        // lua_isnumber also accepts a string that reads as a number, so the string "65" counts as
        // 65; nil, a boolean or a table gives 0.
        const char32_t result = lua_isnumber(L, -1) ? char32_t(lua_tointeger(L, -1)) : 0;
        lua_pop(L, 1);
        return result;
    }
};

// Joins the two argument forms into one point. A vector wins and y is ignored: Vector2(120, 40)
// gives (120, 40). The number 5 with y = 7 gives (5, 7), and with y left out (5, 0).
glm::vec2 Point(const PointArg& xOrPoint, std::optional<float> y) {
    return xOrPoint.isVector ? xOrPoint.value : glm::vec2(xOrPoint.value.x, y.value_or(0.0f));
}

}  // namespace

// Ties the names used in stored layouts to members, so a name here has to stay as the data has it
// even if the member is renamed. Fields are given as member pointers or as int32_t setters that
// assign the value themselves.
void RegisterWidgetComponents() {
    using velde::ComponentRegistry;
    // BoxCollider2DSizeUpdater below has a field for a box collider, so the physics types are
    // registered ahead of it.
    velde::RegisterPhysicsTypes();
    using D = DraggableCircleProgressBar;
    ComponentRegistry::Register<D>("DraggableCircleProgressBar")
        .Field("rect", &D::rect)
        .Field("progressBar", &D::progressBar)
        .Field("curPoint", &D::curPoint)
        .Field("progress", &D::progress)
        .Field("relativePoint", &D::relativePoint)
        .Field<int32_t>("_r", [](D& d, int32_t r) { d._r = r; })
        .Field("_onBeginDrag", &D::_onBeginDrag)
        .Field("_onDrag", &D::_onDrag)
        .Field("_onEndDrag", &D::_onEndDrag);
    ComponentRegistry::Register<ImageLine>("ImageLine")
        .Field("fromTarget", &ImageLine::fromTarget)
        .Field("toTarget", &ImageLine::toTarget);
    // Loading srcPos and tarPos only fills the members: Awake and Start do not draw from them, so
    // the line takes them up when RefreshLine runs. A stored rectTransform is kept by Awake, which
    // looks for one only when it is unset.
    ComponentRegistry::Register<UIDrawLine>("UIDrawLine")
        .Field("pivot", &UIDrawLine::pivot)
        .Field("rectTransform", &UIDrawLine::rectTransform)
        .Field("srcPos", &UIDrawLine::srcPos)
        .Field("tarPos", &UIDrawLine::tarPos);
    using S = ImageSequence;
    ComponentRegistry::Register<S>("ImageSequence")
        .Field("spriteList", &S::spriteList)
        .Field("player", &S::player)
        .Field("playSpeed", &S::playSpeed)
        .Field("isLoop", &S::isLoop)
        .Field("isStop", &S::isStop)
        .Field<int32_t>("playIndex", [](S& s, int32_t v) { s.playIndex = v; })
        .Field("playTimeStamp", &S::playTimeStamp)
        .Field<int32_t>("stopCount", [](S& s, int32_t v) { s.stopCount = v; });
    // Both values go straight to the members, not through the setters; the component's Start then
    // applies them together.
    ComponentRegistry::Register<SortingOrder>("SortingOrder")
        .Field<int32_t>("m_sortingOrder", [](SortingOrder& s, int32_t v) { s.m_sortingOrder = v; })
        .Field("m_isUI", &SortingOrder::m_isUI);
    ComponentRegistry::Register<UIModelManager>("UIModelManager").Field("cameraTemplate", &UIModelManager::cameraTemplate);
    ComponentRegistry::Register<BoxCollider2DSizeUpdater>("BoxCollider2DSizeUpdater")
        .Field("boxCollider", &BoxCollider2DSizeUpdater::boxCollider)
        .Field("rectTransform", &BoxCollider2DSizeUpdater::rectTransform);
    ComponentRegistry::Register<GrayButton>("GrayButton").Field("button", &GrayButton::button);
    ComponentRegistry::Register<InputFieldGroup>("InputFieldGroup")
        .Field<int32_t>("characterLimit", [](InputFieldGroup& g, int32_t v) { g.characterLimit = v; })
        .Field<int32_t>("contentType", [](InputFieldGroup& g, int32_t v) { g.contentType = v; })
        .Field("inputFields", &InputFieldGroup::inputFields);
    ComponentRegistry::Register<ToggleSwitch>("ToggleSwitch")
        .Field("_toggle", &ToggleSwitch::_toggle)
        .Field("switchOn", &ToggleSwitch::switchOn)
        .Field("switchOff", &ToggleSwitch::switchOff);
    ComponentRegistry::Register<ButtonScrollRect>("ButtonScrollRect").Field("scrollRect", &ButtonScrollRect::scrollRect);
    using C = GameProject::UIConerClip;
    // The last sent values are not stored fields, so they start at 0; a stored clipRange of, say,
    // 0.5 is seen as a change and written on the first Update that has a material.
    ComponentRegistry::Register<C>("UIConerClip")
        .Field("clipRange", &C::clipRange)
        .Field("kSlope", &C::kSlope)
        .Field("imageMat", &C::imageMat);
}

// Registers the components, then declares the script classes. A method is bound directly, or
// through a lambda where its arguments need adapting. Many property setters just assign the
// member, so a script that wants the change to take effect at once calls the matching method
// afterwards.
void RegisterWidgetBindings(velde::lua::State& state) {
    using velde::lua::Class;
    RegisterWidgetComponents();

    // The UI classes the widgets take and give (the UI's own bindings may declare more of them).
    Class<velde::ui::RectTransform>(state, "RectTransform").Base<velde::Component>();
    // Bases come before the classes that name them: Graphic ahead of Image and RawImage,
    // Selectable ahead of InputField. Keep that order when adding a class.
    Class<velde::ui::Graphic>(state, "Graphic").Base<velde::Behaviour>();
    Class<velde::ui::Image>(state, "Image").Base<velde::ui::Graphic>();
    Class<velde::ui::RawImage>(state, "RawImage").Base<velde::ui::Graphic>();
    Class<velde::Sprite>(state, "Sprite").Base<velde::Asset>();
    Class<velde::ui::Selectable>(state, "Selectable").Base<velde::Behaviour>();
    Class<velde::ui::InputField>(state, "InputField").Base<velde::ui::Selectable>();

    using G = InputFieldGroup;
    // The text is written through SetText, while characterLimit, contentType and inputFields are
    // plain assignments. The inputFields getter returns a copy of the list, so a script that
    // changes what it read has to assign the list back.
    Class<G>(state, "InputFieldGroup")
        .Base<velde::Behaviour>()
        .Method("Dispose", &G::Dispose)
        .Property("text", &G::text, [](G& g, const std::string& t) { g.SetText(t); })
        .Property("characterLimit", [](const G& g) { return g.characterLimit; }, [](G& g, int v) { g.characterLimit = v; })
        .Property("contentType", [](const G& g) { return g.contentType; }, [](G& g, int v) { g.contentType = v; })
        .Property("inputFields", [](const G& g) { return g.inputFields; },
                  [](G& g, std::vector<velde::Ref<velde::ui::InputField>> boxes) { g.inputFields = std::move(boxes); })
        // (text, charIndex, addedChar as a code point) -> the code point to insert, 0 for none;
        // read back as the script function set (nil for none or a native one).
        .Property("onValidateInput",
                  [](const G& g) -> std::optional<velde::lua::FunctionRef> {
                      // target() gives a pointer only when the stored callable is exactly a
                      // ScriptValidator; a native validator or an empty slot gives null, which
                      // takes the nullopt path.
                      if (const auto* v = g.onValidateInput.target<ScriptValidator>()) return v->function;
                      return std::nullopt;
                  },
                  [](G& g, velde::lua::FunctionRef f) {
                      if (f) g.onValidateInput = ScriptValidator{std::move(f)};
                      else g.onValidateInput = nullptr;
                  });

    using D = DraggableCircleProgressBar;
    // The drag methods let a script pass pointer events by hand. They dereference what Event
    // returns, so nil arrives as a blank record. The temporary shared pointer lives until the call
    // has ended, which keeps such a record valid for the call but no longer.
    Class<D>(state, "DraggableCircleProgressBar")
        .Base<velde::Behaviour>()
        .Method("OnBeginDrag", [](D& d, std::shared_ptr<velde::ui::PointerEventData> e) { d.OnBeginDrag(*Event(e)); },
                {"eventData"})
        .Method("OnDrag", [](D& d, std::shared_ptr<velde::ui::PointerEventData> e) { d.OnDrag(*Event(e)); },
                {"eventData"})
        .Method("OnEndDrag", [](D& d, std::shared_ptr<velde::ui::PointerEventData> e) { d.OnEndDrag(*Event(e)); },
                {"eventData"})
        .Method("ClearDrag", &D::ClearDrag)
        .Method("SetR", &D::SetR, {"r"})
        .Method("SetProgress", &D::SetProgress)
        .Property("rect", [](const D& d) { return d.rect; }, [](D& d, velde::ui::RectTransform* r) { d.rect = r; })
        .Property("progressBar", [](const D& d) { return d.progressBar; },
                  [](D& d, velde::ui::Image* i) { d.progressBar = i; })
        .Property("curPoint", [](const D& d) { return d.curPoint; },
                  [](D& d, velde::ui::RectTransform* r) { d.curPoint = r; })
        .ScriptEvent("OnDraggableCircleProgressBarBeginDrag", {}, "a drag of the ring began (progress back to 0)")
        .ScriptEvent("OnDraggableCircleProgressBarDrag", {{"angle", "number"}},
                     "the handle moved: degrees clockwise from the bottom, 0 to 360")
        .ScriptEvent("OnDraggableCircleProgressBarEndDrag", {{"quadrant", "integer"}},
                     "the drag ended and snapped to its quadrant (1 to 4)");

    Class<ImageLine>(state, "ImageLine")
        .Base<velde::Behaviour>()
        .Method("RefreshLine", &ImageLine::RefreshLine)
        .Method("Dispose", &ImageLine::Dispose)
        .Property("fromTarget", [](const ImageLine& l) { return l.fromTarget; },
                  [](ImageLine& l, velde::Transform* t) { l.fromTarget = t; })
        .Property("toTarget", [](const ImageLine& l) { return l.toTarget; },
                  [](ImageLine& l, velde::Transform* t) { l.toTarget = t; });

    // The position lambdas accept both script forms: Point makes one vec2 of them, and the vec2
    // overload passes it on. Assigning srcPos or tarPos only stores the value: the element is not
    // moved, and width and angle stay as they are until RefreshLine runs.
    Class<UIDrawLine>(state, "UIDrawLine")
        .Base<velde::Behaviour>()
        .Method("SetSourcePosition",
                [](UIDrawLine& l, PointArg xOrPoint, std::optional<float> y) { l.SetSourcePosition(Point(xOrPoint, y)); },
                {"x", "y"})
        .Method("SetTargetPosition",
                [](UIDrawLine& l, PointArg xOrPoint, std::optional<float> y) { l.SetTargetPosition(Point(xOrPoint, y)); },
                {"x", "y"})
        .Method("RefreshLine", &UIDrawLine::RefreshLine)
        .Method("Dispose", &UIDrawLine::Dispose)
        .Property("rectTransform", [](const UIDrawLine& l) { return l.rectTransform; },
                  [](UIDrawLine& l, velde::ui::RectTransform* r) { l.rectTransform = r; })
        .Property("srcPos", [](const UIDrawLine& l) { return l.srcPos; }, [](UIDrawLine& l, glm::vec2 v) { l.srcPos = v; })
        .Property("tarPos", [](const UIDrawLine& l) { return l.tarPos; }, [](UIDrawLine& l, glm::vec2 v) { l.tarPos = v; });

    using S = ImageSequence;
    // Reading spriteList gives a copy and assigning it replaces the whole list; the setter leaves
    // playIndex and stopCount alone, so a script that wants to start over sets them as well.
    Class<S>(state, "ImageSequence")
        .Base<velde::Behaviour>()
        .Method("Dispose", &S::Dispose)
        .Property("spriteList", [](const S& s) { return s.spriteList; },
                  [](S& s, std::vector<velde::Ref<velde::Sprite>> list) { s.spriteList = std::move(list); })
        .Property("player", [](const S& s) { return s.player; }, [](S& s, velde::ui::Image* i) { s.player = i; })
        .Property("playSpeed", [](const S& s) { return s.playSpeed; }, [](S& s, float v) { s.playSpeed = v; })
        .Property("isLoop", [](const S& s) { return s.isLoop; }, [](S& s, bool v) { s.isLoop = v; })
        .Property("isStop", [](const S& s) { return s.isStop; }, [](S& s, bool v) { s.isStop = v; })
        .Property("playIndex", [](const S& s) { return s.playIndex; }, [](S& s, int v) { s.playIndex = v; })
        .Property("playTimeStamp", [](const S& s) { return s.playTimeStamp; }, [](S& s, float v) { s.playTimeStamp = v; })
        .Property("stopCount", [](const S& s) { return s.stopCount; }, [](S& s, int v) { s.stopCount = v; })
        // The script function set as the handler (nil for none or a native one).
        .Property("completeHandler",
                  [](const S& s) -> std::optional<velde::lua::FunctionRef> {
                      if (const auto* h = s.completeHandler.target<ScriptHandler>()) return h->function;
                      return std::nullopt;
                  },
                  [](S& s, velde::lua::FunctionRef f) {
                      if (f) s.completeHandler = ScriptHandler{std::move(f), "ImageSequence.completeHandler"};
                      else s.completeHandler = nullptr;
                  });

    using M = UIModelManager;
    // RemoveModel takes the instance id and not the image, so a script that kept the id can give
    // the rig back even after the image is gone. A new cameraTemplate counts for rigs the pool
    // makes later; idle ones remain copies of the earlier template.
    Class<M>(state, "UIModelManager")
        .Base<velde::Behaviour>()
        .Method("AddModel", &M::AddModel, {"width", "height", "rawImage"})
        .Method("RemoveModel", &M::RemoveModel, {"instanceId"})
        .Method("Dispose", &M::Dispose)
        .Property("cameraTemplate", [](const M& m) { return m.cameraTemplate; },
                  [](M& m, velde::SceneObject* t) { m.cameraTemplate = t; });

    using F = GameProject::FuncUtil;
    // An empty tag type for a script table of static functions; no instance of it is made here.
    struct FuncUtilTable {};
    // Functions that take an effect or mesh object go through LiveSceneObject, so a late call with
    // a destroyed object passes null on instead of raising an error in the script. The other
    // entries are bound directly. The listed parameter names have to stay in the order of the
    // native arguments.
    Class<FuncUtilTable>(state, "FuncUtil")
        .Static("LerpVector2", &F::LerpVector2, {"x1", "y1", "x2", "y2", "tValue"})
        .Static("LerpVector3", &F::LerpVector3, {"x1", "y1", "z1", "x2", "y2", "z2", "tValue"})
        .Static("LerpVector4", &F::LerpVector4, {"x1", "y1", "z1", "w1", "x2", "y2", "z2", "w2", "tValue"})
        .Static("SetParticleSystemsOrderInLayer",
                [](LiveSceneObject go, int order) { F::SetParticleSystemsOrderInLayer(go.object, order); },
                {"effectGo", "orderInlayer"})
        .Static("IncParticleSystemsOrderInLayer",
                [](LiveSceneObject go, int offset) { F::IncParticleSystemsOrderInLayer(go.object, offset); },
                {"effectGo", "offsetOrderInlayer"})
        .Static("SetMeshOrderInLayer", [](LiveSceneObject go, int order) { F::SetMeshOrderInLayer(go.object, order); },
                {"meshGo", "orderInlayer"})
        .Static("CheckEnoughFreeRomSpaceMB", &F::CheckEnoughFreeRomSpaceMB, {"value"})
        .Static("CheckEnoughFreeSDSpaceMB", &F::CheckEnoughFreeSDSpaceMB, {"value"})
        .Static("ForceUpdateRectTransform", &F::ForceUpdateRectTransform, {"rect"});
}

}  // namespace Framework
