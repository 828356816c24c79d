/*
 * Tells the content system how to fill the UI components from stored JSON. The codecs at the top
 * read the UI's enums, colour blocks and dropdown options; the registrations below tie each stored
 * field name to a member or to a setter, and GraphicFields and SelectableFields add the fields
 * their families share. RegisterUITypes is the entry point: it registers the font asset type, the
 * components and the "rect" object entry. Rect values reach a RectTransform by two ways, that
 * entry and the component's own fields, and both end in ApplyRect.
 */
#include "engine/ui/register.h"

#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/content/serialized_object.h"
#include "engine/core/log.h"
#include "engine/render/field_codecs.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_draw.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

namespace velde {

// The codecs are specialised in the namespace of the FieldCodec template, and before the
// registrations that use them: a specialisation must be declared before the first use that would
// instantiate the general template. A new enum used as a field type needs its own line here.
template <>
struct FieldCodec<ui::RenderMode> : NamedEnumCodec<ui::RenderMode> {};
template <>
struct FieldCodec<ui::ScaleMode> : NamedEnumCodec<ui::ScaleMode> {};
template <>
struct FieldCodec<ui::ScreenMatchMode> : NamedEnumCodec<ui::ScreenMatchMode> {};
template <>
struct FieldCodec<ui::ImageType> : NamedEnumCodec<ui::ImageType> {};
template <>
struct FieldCodec<ui::FillMethod> : NamedEnumCodec<ui::FillMethod> {};
template <>
struct FieldCodec<ui::TextAnchor> : NamedEnumCodec<ui::TextAnchor> {};
template <>
struct FieldCodec<ui::HorizontalWrapMode> : NamedEnumCodec<ui::HorizontalWrapMode> {};
template <>
struct FieldCodec<ui::Selectable::Transition> : NamedEnumCodec<ui::Selectable::Transition> {};
template <>
struct FieldCodec<ui::Slider::Direction> : NamedEnumCodec<ui::Slider::Direction> {};
template <>
struct FieldCodec<ui::ScrollRect::MovementType> : NamedEnumCodec<ui::ScrollRect::MovementType> {};
template <>
struct FieldCodec<ui::InputField::ContentType> : NamedEnumCodec<ui::InputField::ContentType> {};
template <>
struct FieldCodec<ui::InputField::LineType> : NamedEnumCodec<ui::InputField::LineType> {};
template <>
struct FieldCodec<ui::InputField::InputType> : NamedEnumCodec<ui::InputField::InputType> {};
template <>
struct FieldCodec<ui::InputField::CharacterValidation> : NamedEnumCodec<ui::InputField::CharacterValidation> {};

// {"normalColor": [r, g, b, a], ..., "colorMultiplier": 1, "fadeDuration": 0.1}; entries left
// out keep their defaults.
template <>
struct FieldCodec<ui::ColorBlock> {
    static constexpr std::string_view kKind = "colors";
    // Only a value that is not an object fails as a whole. An unknown or unreadable entry does not
    // stop the others, so {"fadeDuration": 0.2, "tint": 1} sets the fade, warns about "tint" and
    // still returns true.
    static bool Read(const nlohmann::json& j, FieldContext& ctx, ui::ColorBlock& out) {
        if (!j.is_object()) {
            ctx.Warn("expected an object of normalColor, highlightedColor, pressedColor, selectedColor, disabledColor, "
                     "colorMultiplier and fadeDuration");
            return false;
        }
        // A copy, since ctx.field is overwritten for each entry so that warnings name the exact
        // place, such as "colors.pressedColor".
        const std::string field = ctx.field;
        for (auto it = j.begin(); it != j.end(); ++it) {
            ctx.field = field + "." + it.key();
            const std::string& k = it.key();
            // Null means the key is not one of the five colours; the two numbers and the unknown
            // keys are then sorted out below.
            Color* c = k == "normalColor"        ? &out.normalColor
                       : k == "highlightedColor" ? &out.highlightedColor
                       : k == "pressedColor"     ? &out.pressedColor
                       : k == "selectedColor"    ? &out.selectedColor
                       : k == "disabledColor"    ? &out.disabledColor
                                                 : nullptr;
            if (c) FieldCodec<glm::vec4>::Read(*it, ctx, *c);
            else if (k == "colorMultiplier") FieldCodec<float>::Read(*it, ctx, out.colorMultiplier);
            else if (k == "fadeDuration") FieldCodec<float>::Read(*it, ctx, out.fadeDuration);
            else ctx.Warn("no such entry");
        }
        // Put back for the caller, whose later warnings would otherwise carry the last entry's
        // name.
        ctx.field = field;
        return true;
    }
};

// An option: its text alone, or {"text": ..., "image": {"$asset": ...}}.
template <>
struct FieldCodec<ui::Dropdown::OptionData> {
    static constexpr std::string_view kKind = "option";
    // Reads into an option the caller made, and an entry left out keeps what it holds. Keys other
    // than text and image are passed over without a warning, unlike in ColorBlock.
    static bool Read(const nlohmann::json& j, FieldContext& ctx, ui::Dropdown::OptionData& out) {
        if (j.is_string()) {
            out.text = j.get<std::string>();
            return true;
        }
        if (!j.is_object()) {
            ctx.Warn("expected a text or an object of text and image");
            return false;
        }
        if (auto t = j.find("text"); t != j.end()) FieldCodec<std::string>::Read(*t, ctx, out.text);
        if (auto i = j.find("image"); i != j.end()) {
            // Starts at null, so an image entry that yields no sprite does not hand on an unset
            // pointer.
            Sprite* sprite = nullptr;
            FieldCodec<Sprite*>::Read(*i, ctx, sprite);
            out.image = sprite;
        }
        return true;
    }
};

}  // namespace velde

namespace velde::ui {

namespace {

// Adds the fields shared by Image, RawImage and Text. It takes and returns the registration typed
// by the component itself, so the caller can go on chaining fields with setters that only that
// component has.
template <typename G>
ComponentRegistration<G> GraphicFields(ComponentRegistration<G> reg) {
    // The chain's result is dropped and reg is returned, so this relies on Field recording through
    // reg itself. The word template is needed because the type of reg depends on G.
    reg.template Field<Color>("color", [](G& g, Color c) { g.SetColor(c); })
        .template Field<bool>("raycastTarget", [](G& g, bool v) { g.raycastTarget = v; })
        .template Field<Material*>("material", [](G& g, Material* m) { g.material = m; })
        .template Field<bool>("enabled", [](G& g, bool v) { g.SetEnabled(v); });
    return reg;
}

// Goes through the setters rather than the members, so the transform is placed again after each
// value. A key that matches no branch is ignored, so a name added to kRectKeys needs a branch here
// too.
void ApplyRect(RectTransform& rt, const std::string& key, glm::vec2 v) {
    if (key == "anchorMin") rt.SetAnchorMin(v);
    else if (key == "anchorMax") rt.SetAnchorMax(v);
    else if (key == "pivot") rt.SetPivot(v);
    else if (key == "anchoredPosition") rt.SetAnchoredPosition(v);
    else if (key == "sizeDelta") rt.SetSizeDelta(v);
    else if (key == "offsetMin") rt.SetOffsetMin(v);
    else if (key == "offsetMax") rt.SetOffsetMax(v);
}

// The order matters to ReadRectEntry, which applies the values in it. The pivot has to come before
// the offsets, since offsetMin is the position minus size delta times pivot, and a pivot set later
// would move the corners just placed.
constexpr const char* kRectKeys[] = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "offsetMin", "offsetMax"};

// Reads an object's "rect" entry in two passes: the first applies the known keys in the table's
// order, the second warns about the keys the table lacks.
void ReadRectEntry(SceneObject& obj, const nlohmann::json& j, FieldContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("expected an object of anchorMin, anchorMax, pivot, anchoredPosition and sizeDelta");
        return;
    }
    // Added before the values are looked at, so even an empty "rect" object gives the scene object
    // a RectTransform.
    RectTransform* rt = EnsureRectTransform(obj);
    // Anchors and pivot before positions and sizes, whatever the stored order.
    for (const char* key : kRectKeys) {
        // The offsets come last and override the position and size on the axes they set. From the
        // default pivot 0.5 and size delta 100, offsetMin 10 gives size delta 40 and position 30;
        // offsetMax -10 then gives size delta -20 and position 0, an inset of 10 on both sides of
        // stretched anchors.
        auto it = j.find(key);
        if (it == j.end()) continue;
        ctx.field = std::string("rect.") + key;
        glm::vec2 v;
        // v has no starting value, so it is used only when the read succeeded; a bad entry leaves
        // the rect's value as it was.
        if (FieldCodec<glm::vec2>::Read(*it, ctx, v)) ApplyRect(*rt, key, v);
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        // The key is a std::string, so this compares the characters and not the pointers.
        if (std::find_if(std::begin(kRectKeys), std::end(kRectKeys), [&](const char* k) { return it.key() == k; }) ==
            std::end(kRectKeys)) {
            ctx.field = "rect." + it.key();
            ctx.Warn("no such entry");
        }
    }
    // The name this function is registered under in RegisterObjectEntry; the two have to stay the
    // same for warnings to name the right entry.
    ctx.field = "rect";
}

// The counterpart of GraphicFields for the controls built on Selectable: Button, Toggle, Slider,
// InputField and Dropdown.
template <typename S>
ComponentRegistration<S> SelectableFields(ComponentRegistration<S> reg) {
    reg.template Field<bool>("interactable", [](S& s, bool v) { s.SetInteractable(v); })
        .template Field<Selectable::Transition>("transition", [](S& s, Selectable::Transition t) { s.SetTransition(t); })
        .template Field<ColorBlock>("colors", [](S& s, ColorBlock c) { s.SetColors(c); })
        .template Field<Graphic*>("targetGraphic", [](S& s, Graphic* g) { s.SetTargetGraphic(g); })
        .template Field<bool>("enabled", [](S& s, bool v) { s.SetEnabled(v); });
    return reg;
}

// A stored state such as isOn, value or text goes through a WithoutNotify setter, so that filling
// in a component is not treated like a change made by the player.
void RegisterControls() {
    SelectableFields(ComponentRegistry::Register<Button>("Button"));
    SelectableFields(ComponentRegistry::Register<Toggle>("Toggle"))
        .Field<bool>("isOn", [](Toggle& t, bool v) { t.SetIsOnWithoutNotify(v); })
        .Field<Graphic*>("graphic", [](Toggle& t, Graphic* g) { t.SetGraphic(g); })
        .Field<ToggleGroup*>("group", [](Toggle& t, ToggleGroup* g) { t.SetGroup(g); });
    ComponentRegistry::Register<ToggleGroup>("ToggleGroup")
        .Field<bool>("allowSwitchOff", [](ToggleGroup& g, bool v) { g.SetAllowSwitchOff(v); });
    // An inactive slider keeps its value as stored and clamps it to the range once enabled, so
    // the stored order of value and range does not matter.
    SelectableFields(ComponentRegistry::Register<Slider>("Slider"))
        .Field<float>("minValue", [](Slider& s, float v) { s.SetMinValue(v); })
        .Field<float>("maxValue", [](Slider& s, float v) { s.SetMaxValue(v); })
        .Field<bool>("wholeNumbers", [](Slider& s, bool v) { s.SetWholeNumbers(v); })
        .Field<float>("value", [](Slider& s, float v) { s.SetValueWithoutNotify(v); })
        .Field<Slider::Direction>("direction", [](Slider& s, Slider::Direction d) { s.SetDirection(d); })
        .Field<RectTransform*>("fillRect", [](Slider& s, RectTransform* r) { s.SetFillRect(r); })
        .Field<RectTransform*>("handleRect", [](Slider& s, RectTransform* r) { s.SetHandleRect(r); });
    // Does not pass through SelectableFields, so interactable, transition, colors and
    // targetGraphic are not registered for it.
    ComponentRegistry::Register<ScrollRect>("ScrollRect")
        .Field<RectTransform*>("content", [](ScrollRect& s, RectTransform* r) { s.SetContent(r); })
        .Field<RectTransform*>("viewport", [](ScrollRect& s, RectTransform* r) { s.SetViewport(r); })
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        .Field("handOverDrag", &ScrollRect::handOverDrag);
    using IF = InputField;
    // A content type brings its own validation, line type and input type. The three also have
    // fields of their own because Custom keeps them as set.
    SelectableFields(ComponentRegistry::Register<IF>("InputField"))
        .Field<Text*>("textComponent", [](IF& f, Text* t) { f.SetTextComponent(t); })
        .Field<Graphic*>("placeholder", [](IF& f, Graphic* g) { f.SetPlaceholder(g); })
        .Field<IF::ContentType>("contentType", [](IF& f, IF::ContentType t) { f.SetContentType(t); })
        .Field<IF::LineType>("lineType", [](IF& f, IF::LineType t) { f.SetLineType(t); })
        .Field<IF::InputType>("inputType", [](IF& f, IF::InputType t) { f.SetInputType(t); })
        .Field<IF::CharacterValidation>("characterValidation", [](IF& f, IF::CharacterValidation v) { f.SetCharacterValidation(v); })
        .Field<int32_t>("characterLimit", [](IF& f, int32_t v) { f.SetCharacterLimit(v); })
        .Field<std::string>("text", [](IF& f, std::string t) { f.SetTextWithoutNotify(t); })
        .Field("readOnly", &IF::readOnly)
        .Field<float>("caretBlinkRate", [](IF& f, float v) { f.caretBlinkRate = v; })
        .Field<int32_t>("caretWidth", [](IF& f, int32_t v) { f.caretWidth = v; })
        .Field<Color>("selectionColor", [](IF& f, Color c) { f.selectionColor = c; })
        .Field<std::string>("asteriskChar", [](IF& f, std::string s) {
            // An empty string leaves the character at its default.
            if (!s.empty()) f.asteriskChar = char32_t(static_cast<unsigned char>(s[0]));
        });
    // The options are read element by element with the OptionData codec above, so one list may mix
    // plain texts and objects.
    SelectableFields(ComponentRegistry::Register<Dropdown>("Dropdown"))
        .Field<RectTransform*>("template", [](Dropdown& d, RectTransform* r) { d.SetTemplate(r); })
        .Field<Text*>("captionText", [](Dropdown& d, Text* t) { d.SetCaptionText(t); })
        .Field<Image*>("captionImage", [](Dropdown& d, Image* i) { d.SetCaptionImage(i); })
        .Field<Text*>("itemText", [](Dropdown& d, Text* t) { d.SetItemText(t); })
        .Field<Image*>("itemImage", [](Dropdown& d, Image* i) { d.SetItemImage(i); })
        .Field<std::vector<Dropdown::OptionData>>("options", [](Dropdown& d, std::vector<Dropdown::OptionData> o) {
            // The list arrives by value and is moved on, which spares a second copy of its texts.
            d.SetOptions(std::move(o));
        })
        .Field<int32_t>("value", [](Dropdown& d, int32_t v) { d.SetValueWithoutNotify(v); });
}

void RegisterComponents() {
    // Registered as a component too, with the same key table. Each setter keeps its own copy of
    // the key, because one lambda serves all seven names and ApplyRect picks the value by it.
    auto rect = ComponentRegistry::Register<RectTransform>("RectTransform");
    for (const char* key : kRectKeys)
        rect.Field<glm::vec2>(key, [k = std::string(key)](RectTransform& rt, glm::vec2 v) { ApplyRect(rt, k, v); });
    // Two forms of Field are mixed from here on: a member pointer for a plain member, and a lambda
    // where the stored type is named outright or a setter has to run.
    ComponentRegistry::Register<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field<Camera*>("worldCamera", [](Canvas& c, Camera* cam) { c.worldCamera = cam; })
        .Field("planeDistance", &Canvas::planeDistance)
        .Field<int32_t>("sortingOrder", [](Canvas& c, int32_t v) { c.sortingOrder = v; })
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("referencePixelsPerUnit", &Canvas::referencePixelsPerUnit);
    ComponentRegistry::Register<CanvasScaler>("CanvasScaler")
        .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit)
        .Field("physicalUnitDpi", &CanvasScaler::physicalUnitDpi);
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    ComponentRegistry::Register<RectMask2D>("RectMask2D");
    ComponentRegistry::Register<GraphicRaycaster>("GraphicRaycaster")
        .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
    ComponentRegistry::Register<EventSystem>("EventSystem")
        .Field<int32_t>("pixelDragThreshold", [](EventSystem& e, int32_t v) { e.pixelDragThreshold = v; })
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents);
    // Past the shared graphic fields, each value goes through an Image setter instead of being
    // written to a member.
    GraphicFields(ComponentRegistry::Register<Image>("Image"))
        .Field<Sprite*>("sprite", [](Image& i, Sprite* s) { i.SetSprite(s); })
        .Field<ImageType>("type", [](Image& i, ImageType t) { i.SetType(t); })
        .Field<FillMethod>("fillMethod", [](Image& i, FillMethod m) { i.SetFillMethod(m); })
        .Field<float>("fillAmount", [](Image& i, float v) { i.SetFillAmount(v); })
        .Field<bool>("fillClockwise", [](Image& i, bool v) { i.SetFillClockwise(v); })
        .Field<int32_t>("fillOrigin", [](Image& i, int32_t v) { i.SetFillOrigin(v); })
        .Field<bool>("fillCenter", [](Image& i, bool v) { i.SetFillCenter(v); })
        .Field<bool>("preserveAspect", [](Image& i, bool v) { i.SetPreserveAspect(v); })
        .Field<float>("pixelsPerUnitMultiplier", [](Image& i, float v) { i.SetPixelsPerUnitMultiplier(v); })
        .Field<glm::vec4>("border", [](Image& i, glm::vec4 b) { i.SetBorder(b); });
    GraphicFields(ComponentRegistry::Register<RawImage>("RawImage"))
        .Field<Texture2D*>("texture", [](RawImage& r, Texture2D* t) { r.SetTexture(t); })
        .Field<glm::vec4>("uvRect", [](RawImage& r, glm::vec4 v) { r.SetUvRect(v); });
    GraphicFields(ComponentRegistry::Register<Text>("Text"))
        .Field<std::string>("text", [](Text& t, std::string s) { t.SetText(std::move(s)); })
        .Field<Font*>("font", [](Text& t, Font* f) { t.SetFont(f); })
        .Field<int32_t>("fontSize", [](Text& t, int32_t v) { t.SetFontSize(v); })
        .Field<TextAnchor>("alignment", [](Text& t, TextAnchor a) { t.SetAlignment(a); })
        .Field<bool>("supportRichText", [](Text& t, bool v) { t.SetSupportRichText(v); })
        .Field<float>("lineSpacing", [](Text& t, float v) { t.SetLineSpacing(v); })
        .Field<HorizontalWrapMode>("horizontalOverflow", [](Text& t, HorizontalWrapMode m) { t.SetHorizontalOverflow(m); });
    // The effect's members are written directly, so each lambda calls Touch itself, after the new
    // value is in place.
    ComponentRegistry::Register<Outline>("Outline")
        .Field<Color>("effectColor", [](Outline& o, Color c) { o.effectColor = c, o.Touch(); })
        .Field<glm::vec2>("effectDistance", [](Outline& o, glm::vec2 d) { o.effectDistance = d, o.Touch(); })
        .Field<bool>("useGraphicAlpha", [](Outline& o, bool v) { o.useGraphicAlpha = v, o.Touch(); });
    RegisterControls();
}

// Makes .ttf and .otf files load as Font assets. The base name is kAnyAssetType, so Font is not
// registered under a more specific asset type.
void RegisterAssets() {
    AssetTypeInfo info;
    info.fullName = std::string(Font::kTypeName);
    info.baseName = std::string(kAnyAssetType);
    info.extensions = {".ttf", ".otf"};
    info.decoder = [](AssetSource& src) -> std::unique_ptr<Object> {
        std::string error;
        // The bytes are moved into the font, so src.bytes must not be read after this call. The
        // name and path are still taken from src.assetPath.
        auto font = Font::FromBytes(std::move(src.bytes), AssetNameFromPath(src.assetPath), std::string(src.assetPath), &error);
        // A failed decode is logged with its path and the null pointer is returned, so the caller
        // has to cope with a missing font.
        if (!font) Log::Error("{0}: {1}", src.assetPath, error);
        return font;
    };
    // info is moved from here and must not be used for a second type without being filled again.
    AssetTypeRegistry::Register(std::move(info));
}

}  // namespace

// Has to run before content that uses these component names, font files or "rect" entries is
// loaded.
void RegisterUITypes() {
    RegisterAssets();
    RegisterComponents();
    RegisterObjectEntry("rect", ReadRectEntry);
    InstallCanvasOverlay();
}

}  // namespace velde::ui
