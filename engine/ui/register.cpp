#include "engine/ui/register.h"

#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/content/serialized_object.h"
#include "engine/core/log.h"
#include "engine/render/field_codecs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_draw.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace velde {

#define VELDE_UI_ENUM_CODEC(E)                                                   \
    template <>                                                                  \
    struct FieldCodec<E> {                                                       \
        static constexpr std::string_view kKind = "enum";                        \
        static bool Read(const nlohmann::json& j, FieldContext& ctx, E& out) {   \
            return ReadEnumByName(j, ctx, out);                                  \
        }                                                                        \
    };
VELDE_UI_ENUM_CODEC(ui::RenderMode)
VELDE_UI_ENUM_CODEC(ui::ScaleMode)
VELDE_UI_ENUM_CODEC(ui::ScreenMatchMode)
VELDE_UI_ENUM_CODEC(ui::ImageType)
VELDE_UI_ENUM_CODEC(ui::FillMethod)
VELDE_UI_ENUM_CODEC(ui::TextAnchor)
VELDE_UI_ENUM_CODEC(ui::HorizontalWrapMode)
#undef VELDE_UI_ENUM_CODEC

}  // namespace velde

namespace velde::ui {

namespace {

template <typename G>
ComponentRegistration<G> GraphicFields(ComponentRegistration<G> reg) {
    reg.template Field<Color>("color", [](G& g, Color c) { g.SetColor(c); })
        .template Field<bool>("raycastTarget", [](G& g, bool v) { g.raycastTarget = v; })
        .template Field<bool>("enabled", [](G& g, bool v) { g.SetEnabled(v); });
    return reg;
}

void ApplyRect(RectTransform& rt, const std::string& key, glm::vec2 v) {
    if (key == "anchorMin") rt.SetAnchorMin(v);
    else if (key == "anchorMax") rt.SetAnchorMax(v);
    else if (key == "pivot") rt.SetPivot(v);
    else if (key == "anchoredPosition") rt.SetAnchoredPosition(v);
    else if (key == "sizeDelta") rt.SetSizeDelta(v);
    else if (key == "offsetMin") rt.SetOffsetMin(v);
    else if (key == "offsetMax") rt.SetOffsetMax(v);
}

constexpr const char* kRectKeys[] = {"anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta", "offsetMin", "offsetMax"};

void ReadRectEntry(SceneObject& obj, const nlohmann::json& j, FieldContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("expected an object of anchorMin, anchorMax, pivot, anchoredPosition and sizeDelta");
        return;
    }
    RectTransform* rt = EnsureRectTransform(obj);
    // Anchors and pivot before positions and sizes, whatever the stored order.
    for (const char* key : kRectKeys) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        ctx.field = std::string("rect.") + key;
        glm::vec2 v;
        if (FieldCodec<glm::vec2>::Read(*it, ctx, v)) ApplyRect(*rt, key, v);
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find_if(std::begin(kRectKeys), std::end(kRectKeys), [&](const char* k) { return it.key() == k; }) ==
            std::end(kRectKeys)) {
            ctx.field = "rect." + it.key();
            ctx.Warn("no such entry");
        }
    }
    ctx.field = "rect";
}

void RegisterComponents() {
    auto rect = ComponentRegistry::Register<RectTransform>("RectTransform");
    for (const char* key : kRectKeys)
        rect.Field<glm::vec2>(key, [k = std::string(key)](RectTransform& rt, glm::vec2 v) { ApplyRect(rt, k, v); });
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
    ComponentRegistry::Register<Outline>("Outline")
        .Field<Color>("effectColor", [](Outline& o, Color c) { o.effectColor = c, o.Touch(); })
        .Field<glm::vec2>("effectDistance", [](Outline& o, glm::vec2 d) { o.effectDistance = d, o.Touch(); })
        .Field<bool>("useGraphicAlpha", [](Outline& o, bool v) { o.useGraphicAlpha = v, o.Touch(); });
}

void RegisterAssets() {
    AssetTypeInfo info;
    info.fullName = std::string(Font::kTypeName);
    info.baseName = std::string(kAnyAssetType);
    info.extensions = {".ttf", ".otf"};
    info.decoder = [](AssetSource& src) -> std::unique_ptr<Object> {
        std::string error;
        auto font = Font::FromBytes(std::move(src.bytes), AssetNameFromPath(src.assetPath), std::string(src.assetPath), &error);
        if (!font) Log::Error("{0}: {1}", src.assetPath, error);
        return font;
    };
    AssetTypeRegistry::Register(std::move(info));
}

}  // namespace

void RegisterUITypes() {
    RegisterAssets();
    RegisterComponents();
    RegisterObjectEntry("rect", ReadRectEntry);
    InstallCanvasOverlay();
}

}  // namespace velde::ui
