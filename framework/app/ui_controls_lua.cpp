// The standard UI controls for the scripts: buttons, toggles and groups, sliders, scroll
// rects, input fields, drop-down lists, and the layout rebuild. Each event of a control is an
// object with AddListener, RemoveListener, RemoveAllListeners and Invoke:
//
//   button.onClick:AddListener(function() ... end)
//   field.onEndEdit:AddListener(self.OnNameEntered)      -- called with the text
//   field.onValidateInput = function(text, index, char) return char:upper() end
//   local colors = button.colors; colors.disabledColor = Color(0.5, 0.5, 0.5, 1); button.colors = colors
#include "framework/app/bindings.h"

#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout_rebuilder.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "framework/base/script_values.h"
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/stack_guard.h"

#include <array>
#include <memory>

namespace Framework {

namespace {

using velde::lua::Class;
using velde::lua::FunctionRef;
namespace ui = velde::ui;

// One event of one control as the scripts hold it: the control weakly, and how to reach the
// event on it. A destroyed control's event takes nothing and raises nothing.
template <typename... Args>
struct ControlEvent {
    // Held as the common Object type, so the struct depends only on the event's arguments and one
    // Lua class can serve controls of different kinds.
    velde::Ref<velde::Object> owner;
    // Looks the event up again on each use. The event is a member of the control, so a stored
    // pointer to it would dangle once the control is destroyed.
    std::function<ui::UIEvent<Args...>*()> get;
    // The label used when a listener's script error is logged. Listeners keep this bare pointer
    // beyond the life of the ControlEvent, so it must point to text that stays valid, as the
    // string literals passed to EventOf do.
    const char* what = "";

    // Null once the control is gone, so callers test the result before they use it.
    ui::UIEvent<Args...>* event() const { return owner.get() ? get() : nullptr; }
};

// The key of a listener: the identity of its Lua function.
const void* FunctionKey(lua_State* L, const FunctionRef& fn) {
    // The function is pushed only to read its address, and the guard takes it off the stack again
    // on return. The same function gives the same key through different FunctionRefs, while two
    // closures made by running the same source text twice usually differ. A listener that is to be
    // removed later must therefore be kept in a variable, not written out again in the
    // RemoveListener call.
    velde::lua::StackRestore restore(L);
    if (!fn.Push(L)) return nullptr;
    return lua_topointer(L, -1);
}

// A Lua function as a listener; a script error is logged, never raised into the control.
template <typename... Args>
std::function<void(Args...)> KeepListener(FunctionRef fn, const char* what) {
    // Copies of the returned std::function share this one reference, so copying a listener does
    // not create further references to the Lua function.
    auto shared = std::make_shared<FunctionRef>(std::move(fn));
    return [shared, what](Args... args) {
        lua_State* L = shared->state();
        // Without a state, or when the function can no longer be pushed, the listener does nothing
        // and the control carries on.
        if (!L || !shared->Push(L)) return;
        (velde::lua::Convert<std::remove_cvref_t<Args>>::Push(L, args), ...);
        // The function was pushed first and the arguments after it from left to right, as the
        // comma fold guarantees. The count comes from the event's type: none for a button click,
        // one for a slider change. No results are requested, so whatever the script returns is
        // dropped.
        velde::lua::CallAndLog(L, static_cast<int>(sizeof...(Args)), 0, what);
    };
}

// Builds a new wrapper for each read of a property such as button.onClick. All wrappers of one
// control's event lead to the same member, so a listener added through one can be removed through
// another.
template <typename C, typename... Args>
std::shared_ptr<ControlEvent<Args...>> EventOf(C& control, ui::UIEvent<Args...> C::*member, const char* what) {
    auto e = std::make_shared<ControlEvent<Args...>>();
    e->owner = &control;
    // A second reference, typed as C, is needed because the member pointer applies only to a C,
    // while owner knows just the Object.
    velde::Ref<C> ref(&control);
    e->get = [ref, member]() -> ui::UIEvent<Args...>* {
        C* c = ref.get();
        return c ? &(c->*member) : nullptr;
    };
    e->what = what;
    return e;
}

// Registers one Lua class per argument list, shared by all events with that signature: an input
// field's onValueChanged, onEndEdit and onSubmit are all the same class. The argument types must
// match those of the control's event exactly, because ControlEvent<std::string> and
// ControlEvent<const std::string&> are unrelated C++ types.
template <typename... Args>
void BindEvent(velde::lua::State& state, const char* name) {
    using E = ControlEvent<Args...>;
    Class<E>(state, name)
        .Method("AddListener", [](E& e, lua_State* L, FunctionRef fn) {
            auto* event = e.event();
            // A destroyed control or a nil function is ignored without an error.
            if (!event || !fn) return;
            // The key has to be taken before the next line, which moves fn into the listener and
            // leaves nothing here to identify.
            const void* key = FunctionKey(L, fn);
            event->AddListener(KeepListener<Args...>(std::move(fn), e.what), key);
        }, {"call"})
        .Method("RemoveListener", [](E& e, lua_State* L, FunctionRef fn) {
            auto* event = e.event();
            // Gives false when the control is gone or the function is nil, otherwise the event's
            // own answer.
            return event && fn && event->RemoveListener(FunctionKey(L, fn));
        }, {"call"})
        .Method("RemoveAllListeners", [](E& e) {
            if (auto* event = e.event()) event->RemoveAllListeners();
        })
        .Method("Invoke", [](E& e, std::remove_cvref_t<Args>... args) {
            // The arguments are taken by value with references stripped, so a text passed by a
            // script lives in this call while the listeners run. This raises the event only and
            // does not itself set the control's value.
            if (auto* event = e.event()) event->Invoke(args...);
        })
        .Property("listenerCount", [](const E& e) {
            auto* event = e.event();
            return event ? int(event->listenerCount()) : 0;
        });
}

// A script validator: (text, index, char as a one-character string) -> the character to
// insert (a string, its first character; or a code point), nil or "" to drop it.
struct ScriptValidator {
    // Shared because std::function copies its target: each copy of the validator, and the property
    // getter, reach the same Lua function.
    std::shared_ptr<FunctionRef> fn;
    // Two kinds of failure end differently. If there is no Lua state or the function cannot be
    // pushed, the typed character is kept as it is; if the script runs and raises an error, the
    // character is dropped, with 0 as the result.
    char32_t operator()(const std::string& text, int index, char32_t ch) const {
        lua_State* L = fn->state();
        if (!L) return ch;
        velde::lua::StackRestore restore(L);
        if (!fn->Push(L)) return ch;
        std::string added;
        // Encodes the character as UTF-8, since Lua strings are bytes. U+00E9 takes the two-byte
        // branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9. U+20AC takes three bytes: 0xE2,
        // 0x82, 0xAC.
        if (ch < 0x80) {
            added.push_back(char(ch));
        } else if (ch < 0x800) {
            added += char(0xC0 | (ch >> 6));
            added += char(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            added += char(0xE0 | (ch >> 12));
            added += char(0x80 | ((ch >> 6) & 0x3F));
            added += char(0x80 | (ch & 0x3F));
        } else {
            added += char(0xF0 | (ch >> 18));
            added += char(0x80 | ((ch >> 12) & 0x3F));
            added += char(0x80 | ((ch >> 6) & 0x3F));
            added += char(0x80 | (ch & 0x3F));
        }
        // Pushed with an explicit length, so a zero byte does not cut the text short. The index
        // that follows is passed on unchanged, with no shift for Lua's counting from one.
        lua_pushlstring(L, text.data(), text.size());
        lua_pushinteger(L, index);
        lua_pushlstring(L, added.data(), added.size());
        if (!velde::lua::CallAndLog(L, 3, 1, "InputField.onValidateInput")) return 0;
        // The exact type is tested, because Lua converts freely between numbers and numeric
        // strings. The number 65 is the code point of "A", while the string "65" inserts its first
        // character, "6".
        if (lua_type(L, -1) == LUA_TNUMBER) return char32_t(lua_tointeger(L, -1));
        // Besides nil, other results such as a boolean or a table drop the character too.
        if (lua_type(L, -1) != LUA_TSTRING) return 0;
        size_t n = 0;
        // The bytes belong to the Lua string on the stack. They stay valid until the guard
        // restores the stack on return, after the decoding is done.
        const auto* s = reinterpret_cast<const unsigned char*>(lua_tolstring(L, -1, &n));
        if (n == 0) return 0;
        // The first character of the text.
        const unsigned char c = s[0];
        // The high bits of the first byte tell how many bytes follow: 110 means one, 1110 two and
        // 11110 three. ASCII and bytes that fit no pattern count as a single character.
        const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        // If the string ends before the announced bytes, the first byte's value is returned and
        // nothing is read past the end.
        if (extra >= n) return c;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // Each following byte adds its low six bits. For 0xC3 0xA9 the first byte leaves 3, and (3
        // << 6) | 0x29 gives 0xE9.
        for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (s[k] & 0x3F);
        return cp;
    }
};

// Registers Selectable and the controls built directly on it. Properties bound to setter functions
// let the control react to a write, while events have a getter only: scripts add listeners to an
// event but cannot replace it.
void BindSelectables(velde::lua::State& state) {
    using CB = ui::ColorBlock;
    // The color getters return a new ScriptColor, so changing a component of the result leaves the
    // block as it was. Scripts assign a whole color back, and then assign the block to the
    // control's "colors".
    Class<CB>(state, "ColorBlock")
        .Static("New", [] { return std::make_shared<CB>(); })
        .Property("normalColor", [](const CB& c) { return ScriptColor(c.normalColor); },
                  [](CB& c, const ScriptColor& v) { c.normalColor = v; })
        .Property("highlightedColor", [](const CB& c) { return ScriptColor(c.highlightedColor); },
                  [](CB& c, const ScriptColor& v) { c.highlightedColor = v; })
        .Property("pressedColor", [](const CB& c) { return ScriptColor(c.pressedColor); },
                  [](CB& c, const ScriptColor& v) { c.pressedColor = v; })
        .Property("selectedColor", [](const CB& c) { return ScriptColor(c.selectedColor); },
                  [](CB& c, const ScriptColor& v) { c.selectedColor = v; })
        .Property("disabledColor", [](const CB& c) { return ScriptColor(c.disabledColor); },
                  [](CB& c, const ScriptColor& v) { c.disabledColor = v; })
        .Property("colorMultiplier", &CB::colorMultiplier, &CB::colorMultiplier)
        .Property("fadeDuration", &CB::fadeDuration, &CB::fadeDuration);

    using S = ui::Selectable;
    Class<S>(state, "Selectable")
        .Base<velde::Behaviour>()
        .Enum<S::Transition>("Transition")
        .Property("interactable", &S::interactable, &S::SetInteractable)
        .Method("IsInteractable", &S::IsInteractable)
        .Property("transition", &S::transition, &S::SetTransition)
        // A copy: change it and set it back.
        .Property("colors", [](const S& s) { return std::make_shared<CB>(s.colors()); },
                  [](S& s, const CB& c) { s.SetColors(c); })
        .Property("targetGraphic", &S::targetGraphic, &S::SetTargetGraphic)
        .Method("Select", [](S& s) { s.Select(); })
        .Method("IsPressed", &S::IsPressed)
        .Method("IsHighlighted", &S::IsHighlighted);

    using B = ui::Button;
    Class<B>(state, "Button")
        .Base<S>()
        .Property("onClick", [](B& b) { return EventOf(b, &B::onClick, "Button.onClick"); });

    using T = ui::Toggle;
    Class<T>(state, "Toggle")
        .Base<S>()
        .Property("isOn", &T::isOn, &T::SetIsOn)
        .Method("SetIsOnWithoutNotify", &T::SetIsOnWithoutNotify, {"value"})
        .Property("group", &T::group, &T::SetGroup)
        .Property("graphic", &T::graphic, &T::SetGraphic)
        .Property("onValueChanged", [](T& t) { return EventOf(t, &T::onValueChanged, "Toggle.onValueChanged"); });

    using G = ui::ToggleGroup;
    // NotifyToggleOn and SetAllTogglesOff treat a missing or nil sendCallback as true. Only an
    // explicit false reaches the group as false.
    Class<G>(state, "ToggleGroup")
        .Base<velde::Behaviour>()
        .Property("allowSwitchOff", &G::allowSwitchOff, &G::SetAllowSwitchOff)
        .Method("RegisterToggle", &G::RegisterToggle, {"toggle"})
        .Method("UnregisterToggle", &G::UnregisterToggle, {"toggle"})
        .Method("NotifyToggleOn", [](G& g, T* t, std::optional<bool> send) { g.NotifyToggleOn(t, send.value_or(true)); },
                {"toggle", "sendCallback"})
        .Method("AnyTogglesOn", &G::AnyTogglesOn)
        .Method("ActiveToggles", &G::ActiveToggles)
        .Method("GetFirstActiveToggle", &G::GetFirstActiveToggle)
        .Method("SetAllTogglesOff", [](G& g, std::optional<bool> send) { g.SetAllTogglesOff(send.value_or(true)); },
                {"sendCallback"})
        .Method("EnsureValidState", &G::EnsureValidState);

    using Sl = ui::Slider;
    Class<Sl>(state, "Slider")
        .Base<S>()
        .Enum<Sl::Direction>("Direction")
        .Property("value", &Sl::value, &Sl::SetValue)
        .Method("SetValueWithoutNotify", &Sl::SetValueWithoutNotify, {"value"})
        .Property("normalizedValue", &Sl::normalizedValue, &Sl::SetNormalizedValue)
        .Property("minValue", &Sl::minValue, &Sl::SetMinValue)
        .Property("maxValue", &Sl::maxValue, &Sl::SetMaxValue)
        .Property("wholeNumbers", &Sl::wholeNumbers, &Sl::SetWholeNumbers)
        .Property("direction", &Sl::direction, &Sl::SetDirection)
        .Property("fillRect", &Sl::fillRect, &Sl::SetFillRect)
        .Property("handleRect", &Sl::handleRect, &Sl::SetHandleRect)
        .Property("onValueChanged", [](Sl& s) { return EventOf(s, &Sl::onValueChanged, "Slider.onValueChanged"); });
}

// Properties that name the same member twice, such as horizontal or elasticity, are plain fields
// read and written directly. Content, viewport, velocity and the normalized positions go through
// setter functions. The three drag methods take the event data by reference, so a script can pass
// a drag it received on to this control.
void BindScrollRect(velde::lua::State& state) {
    using R = ui::ScrollRect;
    using P = ui::PointerEventData;
    Class<R>(state, "ScrollRect")
        .Base<velde::Behaviour>()
        .Enum<R::MovementType>("MovementType")
        .Property("content", &R::content, &R::SetContent)
        .Property("viewport", &R::viewport, &R::SetViewport)
        .Property("horizontal", &R::horizontal, &R::horizontal)
        .Property("vertical", &R::vertical, &R::vertical)
        .Property("movementType", &R::movementType, &R::movementType)
        .Property("elasticity", &R::elasticity, &R::elasticity)
        .Property("inertia", &R::inertia, &R::inertia)
        .Property("decelerationRate", &R::decelerationRate, &R::decelerationRate)
        .Property("scrollSensitivity", &R::scrollSensitivity, &R::scrollSensitivity)
        .Property("handOverDrag", &R::handOverDrag, &R::handOverDrag)
        .Property("velocity", &R::velocity, &R::SetVelocity)
        .Property("normalizedPosition", &R::normalizedPosition, &R::SetNormalizedPosition)
        .Property("horizontalNormalizedPosition", &R::horizontalNormalizedPosition, &R::SetHorizontalNormalizedPosition)
        .Property("verticalNormalizedPosition", &R::verticalNormalizedPosition, &R::SetVerticalNormalizedPosition)
        .Method("StopMovement", &R::StopMovement)
        .Method("OnBeginDrag", [](R& r, P& e) { r.OnBeginDrag(e); }, {"eventData"})
        .Method("OnDrag", [](R& r, P& e) { r.OnDrag(e); }, {"eventData"})
        .Method("OnEndDrag", [](R& r, P& e) { r.OnEndDrag(e); }, {"eventData"})
        .Property("onValueChanged", [](R& r) { return EventOf(r, &R::onValueChanged, "ScrollRect.onValueChanged"); });
}

void BindInputField(velde::lua::State& state) {
    using F = ui::InputField;
    Class<F>(state, "InputField")
        .Base<ui::Selectable>()
        .Enum<F::ContentType>("ContentType")
        .Enum<F::LineType>("LineType")
        .Enum<F::InputType>("InputType")
        .Enum<F::CharacterValidation>("CharacterValidation")
        .Property("text", [](const F& f) { return f.text(); }, [](F& f, const std::string& t) { f.SetText(t); })
        .Method("SetTextWithoutNotify", [](F& f, const std::string& t) { f.SetTextWithoutNotify(t); }, {"text"})
        .Property("characterLimit", &F::characterLimit, &F::SetCharacterLimit)
        .Property("contentType", &F::contentType, &F::SetContentType)
        .Property("lineType", &F::lineType, &F::SetLineType)
        .Property("inputType", &F::inputType, &F::SetInputType)
        .Property("characterValidation", &F::characterValidation, &F::SetCharacterValidation)
        .Property("readOnly", &F::readOnly, &F::readOnly)
        .Property("caretBlinkRate", &F::caretBlinkRate, &F::caretBlinkRate)
        .Property("textComponent", &F::textComponent, &F::SetTextComponent)
        .Property("placeholder", &F::placeholder, &F::SetPlaceholder)
        .Property("isFocused", &F::isFocused)
        .Property("multiLine", &F::multiLine)
        .Property("caretPosition", &F::caretPosition, &F::SetCaretPosition)
        .Property("selectionAnchorPosition", &F::selectionAnchorPosition, &F::SetSelectionAnchorPosition)
        .Property("selectionFocusPosition", &F::selectionFocusPosition, &F::SetSelectionFocusPosition)
        .Method("ActivateInputField", &F::ActivateInputField)
        .Method("DeactivateInputField", &F::DeactivateInputField)
        .Property("onValidateInput",
                  [](const F& f) {
                      // target() gives null when no validator is set, and also when the one set is
                      // not a ScriptValidator. In both cases the script reads an empty function
                      // reference.
                      const auto* v = f.onValidateInput.target<ScriptValidator>();
                      return v ? *v->fn : FunctionRef();
                  },
                  [](F& f, FunctionRef fn) {
                      // Nil removes whatever validator is set, including one that did not come
                      // from a script. Unlike the events, this holds a single function, so a new
                      // assignment replaces the old one.
                      if (!fn) f.onValidateInput = nullptr;
                      else f.onValidateInput = ScriptValidator{std::make_shared<FunctionRef>(std::move(fn))};
                  })
        .Property("onValueChanged", [](F& f) { return EventOf(f, &F::onValueChanged, "InputField.onValueChanged"); })
        .Property("onEndEdit", [](F& f) { return EventOf(f, &F::onEndEdit, "InputField.onEndEdit"); })
        .Property("onSubmit", [](F& f) { return EventOf(f, &F::onSubmit, "InputField.onSubmit"); });
}

void BindDropdown(velde::lua::State& state) {
    using D = ui::Dropdown;
    using O = D::OptionData;
    // Options made here are separate objects until they are given to a dropdown. Both arguments of
    // New may be left out: a missing text becomes an empty string and a missing image stays null.
    Class<O>(state, "OptionData")
        .Static("New", [](std::optional<std::string> text, velde::Sprite* image) {
            auto o = std::make_shared<O>();
            o->text = text.value_or("");
            o->image = image;
            return o;
        }, {"text", "image"})
        .Property("text", [](const O& o) { return o.text; }, [](O& o, const std::string& t) { o.text = t; })
        .Property("image", [](const O& o) { return o.image.get(); }, [](O& o, velde::Sprite* s) { o.image = s; });
    Class<D>(state, "Dropdown")
        .Base<ui::Selectable>()
        .Property("value", &D::value, &D::SetValue)
        .Method("SetValueWithoutNotify", &D::SetValueWithoutNotify, {"value"})
        // Copies of the options; AddOptions and ClearOptions change them.
        .Property("options",
                  [](const D& d) {
                      // Each option gets its own copy, so changing dropdown.options[1].text alters
                      // only that copy. To apply the change, keep the list in a variable, edit it
                      // and assign the whole list back.
                      std::vector<std::shared_ptr<O>> out;
                      for (const O& o : d.options()) out.push_back(std::make_shared<O>(o));
                      return out;
                  },
                  [](D& d, const std::vector<std::shared_ptr<O>>& options) {
                      std::vector<O> list;
                      // Null entries are skipped and later options move up: with a, null, b the
                      // dropdown receives a and b.
                      for (const auto& o : options)
                          if (o) list.push_back(*o);
                      d.SetOptions(std::move(list));
                  })
        // A list of texts (or of OptionData).
        .Raw("AddOptions", [](lua_State* L) -> int {
            // Reads the Lua stack by hand because one list may mix texts and OptionData. Slot 1 is
            // the dropdown and slot 2 the list.
            auto* d = static_cast<D*>(velde::lua::CheckObject(L, 1, velde::lua::ClassOf<D>(L), false));
            // Checked before the vector exists, because luaL_argerror leaves through a Lua error
            // and does not return.
            if (!lua_istable(L, 2)) return luaL_argerror(L, 2, "a list of texts or OptionData");
            std::vector<O> list;
            const size_t n = lua_objlen(L, 2);
            // Lua lists count from 1, hence the inclusive upper bound. An empty table skips the
            // loop and passes an empty list on.
            for (size_t i = 1; i <= n; ++i) {
                lua_rawgeti(L, 2, int(i));
                // Only real strings count as text. A number is not converted and goes on to the
                // object check instead.
                if (lua_type(L, -1) == LUA_TSTRING) {
                    list.push_back({lua_tostring(L, -1), nullptr});
                } else if (auto* o = static_cast<O*>(velde::lua::CheckObject(L, -1, velde::lua::ClassOf<O>(L), true))) {
                    // Stored by value, so later changes to the script's OptionData do not reach
                    // the dropdown.
                    list.push_back(*o);
                }
                // Takes the entry off again, so the stack does not grow with the length of the
                // list.
                lua_pop(L, 1);
            }
            // The dropdown is changed once, after the whole list has been read, so a bad entry
            // that raises an error leaves its options untouched.
            d->AddOptions(list);
            return 0;
        }, true, {{"options", "string[]|OptionData[]"}}, "")
        .Method("ClearOptions", &D::ClearOptions)
        .Method("RefreshShownValue", &D::RefreshShownValue)
        .Property("template", &D::templateRect, &D::SetTemplate)
        .Property("captionText", &D::captionText, &D::SetCaptionText)
        .Property("captionImage", &D::captionImage, &D::SetCaptionImage)
        .Property("itemText", &D::itemText, &D::SetItemText)
        .Property("itemImage", &D::itemImage, &D::SetItemImage)
        .Method("Show", &D::Show)
        .Method("Hide", &D::Hide)
        .Method("IsExpanded", &D::IsExpanded)
        .Property("onValueChanged", [](D& d) { return EventOf(d, &D::onValueChanged, "Dropdown.onValueChanged"); });
}

// Holds no data and serves only as the C++ type under which the static layout functions are
// registered.
struct LayoutRebuilderTable {};

}  // namespace

// Registers the event classes first, then the classes that controls refer to, and the controls
// last, so that the types a control's properties return are already known to the state. A new
// control whose event has another argument list needs its own BindEvent line here.
void RegisterUIControlBindings(velde::lua::State& state) {
    BindEvent<>(state, "ButtonClickedEvent");
    BindEvent<bool>(state, "ToggleEvent");
    BindEvent<float>(state, "SliderEvent");
    BindEvent<int>(state, "DropdownEvent");
    BindEvent<glm::vec2>(state, "ScrollRectEvent");
    BindEvent<const std::string&>(state, "InputFieldEvent");
    // The classes the controls refer to, for scripts that reach them through a control first.
    Class<ui::RectTransform>(state, "RectTransform").Base<velde::Component>();
    // Only names and bases are given here, without members, and Graphic comes before Text and
    // Image, which derive from it.
    Class<ui::Graphic>(state, "Graphic").Base<velde::Behaviour>();
    Class<ui::Text>(state, "Text").Base<ui::Graphic>();
    Class<ui::Image>(state, "Image").Base<ui::Graphic>();
    // Runs before the input field and the dropdown because it registers Selectable, which both
    // name as their base.
    BindSelectables(state);
    BindScrollRect(state);
    BindInputField(state);
    BindDropdown(state);
    // Both functions are static and are called with a dot, as in
    // LayoutRebuilder.MarkLayoutForRebuild(rect).
    Class<LayoutRebuilderTable>(state, "LayoutRebuilder")
        .Static("ForceRebuildLayoutImmediate", &ui::LayoutRebuilder::ForceRebuildLayoutImmediate, {"layoutRoot"})
        .Static("MarkLayoutForRebuild", &ui::LayoutRebuilder::MarkLayoutForRebuild, {"rect"});
}

}  // namespace Framework
