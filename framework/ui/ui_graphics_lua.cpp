// What a screen script changes on its elements every frame: texts, fills, sprites, fades,
// sorting, and the pointer facts of the event system.
//
//   title:GetComponent(Text).text = "Round " .. n
//   bar:GetComponent(Image).fillAmount = hp / maxHp
//   panel:GetComponent(CanvasGroup).alpha = 0.5
//   if EventSystem.current:IsPointerOverGameObject(-1) then return end
#include "framework/ui/ui_graphics_lua.h"

#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/base/script_values.h"
#include "lua/binding.h"

#include <optional>
#include <string>

namespace Framework::UI {

namespace {

using velde::lua::Class;
namespace ui = velde::ui;

// Graphic has to be declared before Image and RawImage, and BindText also uses it as the base of
// Text. Sprite is declared first as the type behind Image's sprite property.
void BindImages(velde::lua::State& state) {
    Class<velde::Sprite>(state, "Sprite").Base<velde::Asset>();
    Class<ui::Graphic>(state, "Graphic").Base<velde::Behaviour>();

    using ui::Image;
    // Each write goes through a Set method, not into a field, so the image can react to the
    // change. Keep that pattern for new properties; bar.fillAmount = 0.5 ends up in
    // SetFillAmount(0.5).
    Class<Image>(state, "Image")
        .Base<ui::Graphic>()
        .Enum<ui::ImageType>("Type")
        .Enum<ui::FillMethod>("FillMethod")
        .Property("sprite", &Image::sprite, &Image::SetSprite)
        .Property("type", &Image::type, &Image::SetType)
        .Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod)
        .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
        .Property("fillClockwise", &Image::fillClockwise, &Image::SetFillClockwise)
        .Property("fillOrigin", &Image::fillOrigin, &Image::SetFillOrigin)
        .Property("fillCenter", &Image::fillCenter, &Image::SetFillCenter)
        .Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect)
        .Property("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier, &Image::SetPixelsPerUnitMultiplier);

    using ui::RawImage;
    Class<RawImage>(state, "RawImage")
        .Base<ui::Graphic>()
        .Property("texture", &RawImage::texture, &RawImage::SetTexture)
        .Property("uvRect", &RawImage::uvRect, &RawImage::SetUvRect);
}

void BindText(velde::lua::State& state) {
    Class<ui::Font>(state, "Font").Base<velde::Asset>();
    using ui::Text;
    // preferredWidth and preferredHeight have no setter and take a mutable Text, unlike the text
    // getter, so treat reading them as something that may update the element. The other properties
    // write through Set methods, as Image does.
    Class<Text>(state, "Text")
        .Base<ui::Graphic>()
        .Enum<ui::TextAnchor>("Anchor")
        .Enum<ui::HorizontalWrapMode>("WrapMode")
        .Property("text", [](const Text& t) { return t.text(); }, [](Text& t, const std::string& s) { t.SetText(s); })
        .Property("font", &Text::font, &Text::SetFont)
        .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
        .Property("alignment", &Text::alignment, &Text::SetAlignment)
        .Property("supportRichText", &Text::supportRichText, &Text::SetSupportRichText)
        .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow)
        .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
        .Property("preferredWidth", [](Text& t) { return t.preferredWidth(); })
        .Property("preferredHeight", [](Text& t) { return t.preferredHeight(); });

    using ui::Outline;
    // Outline exposes plain fields, and assigning one signals nothing by itself. Each setter
    // therefore stores the value and then calls Touch, and a new property needs the same pair of
    // steps. Colours cross the border as ScriptColor and are converted on both the read and the
    // write.
    Class<Outline>(state, "Outline")
        .Base<velde::Behaviour>()
        .Property("effectColor", [](const Outline& o) { return ScriptColor(o.effectColor); },
                  [](Outline& o, const ScriptColor& c) {
                      // Store first, then Touch, so that whatever Touch sets off already finds the
                      // new colour.
                      o.effectColor = c;
                      o.Touch();
                  })
        .Property("effectDistance", [](const Outline& o) { return o.effectDistance; },
                  [](Outline& o, const glm::vec2& d) {
                      o.effectDistance = d;
                      o.Touch();
                  })
        .Property("useGraphicAlpha", [](const Outline& o) { return o.useGraphicAlpha; },
                  [](Outline& o, bool on) {
                      o.useGraphicAlpha = on;
                      o.Touch();
                  });
}

void BindCanvases(velde::lua::State& state) {
    using ui::Canvas;
    // Properties given the same member twice are read and written directly, without a setter.
    // scaleFactor, isRootCanvas and rootCanvas have a getter only, so a script cannot assign them.
    // worldCamera is held in a reference wrapper, hence the lambdas that unwrap it for reading and
    // rebind it on assignment.
    Class<Canvas>(state, "Canvas")
        .Base<velde::Behaviour>()
        .Enum<ui::RenderMode>("RenderMode")
        .Property("renderMode", &Canvas::renderMode, &Canvas::renderMode)
        .Property("worldCamera", [](const Canvas& c) { return c.worldCamera.get(); },
                  [](Canvas& c, velde::Camera* camera) { c.worldCamera = camera; })
        .Property("planeDistance", &Canvas::planeDistance, &Canvas::planeDistance)
        .Property("sortingOrder", &Canvas::sortingOrder, &Canvas::sortingOrder)
        .Property("overrideSorting", &Canvas::overrideSorting, &Canvas::overrideSorting)
        .Property("scaleFactor", &Canvas::scaleFactor)
        .Property("isRootCanvas", &Canvas::isRootCanvas)
        .Property("rootCanvas", &Canvas::rootCanvas);

    using ui::CanvasGroup;
    // These are plain field writes, so fading a panel every frame by setting alpha costs no more
    // than the binding call and the store.
    Class<CanvasGroup>(state, "CanvasGroup")
        .Base<velde::Behaviour>()
        .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::alpha)
        .Property("interactable", &CanvasGroup::interactable, &CanvasGroup::interactable)
        .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::blocksRaycasts)
        .Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, &CanvasGroup::ignoreParentGroups);

    using ui::CanvasScaler;
    // scaleFactor is writable here, whereas the property of the same name on Canvas is read-only;
    // a script that wants another scale sets it on the scaler.
    Class<CanvasScaler>(state, "CanvasScaler")
        .Base<velde::Behaviour>()
        .Enum<ui::ScaleMode>("ScaleMode")
        .Enum<ui::ScreenMatchMode>("ScreenMatchMode")
        .Property("uiScaleMode", &CanvasScaler::uiScaleMode, &CanvasScaler::uiScaleMode)
        .Property("scaleFactor", &CanvasScaler::scaleFactor, &CanvasScaler::scaleFactor)
        .Property("referenceResolution", &CanvasScaler::referenceResolution, &CanvasScaler::referenceResolution)
        .Property("screenMatchMode", &CanvasScaler::screenMatchMode, &CanvasScaler::screenMatchMode)
        .Property("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight, &CanvasScaler::matchWidthOrHeight);

    // Neither this class nor the next has members of its own, but declaring them gives scripts the
    // Behaviour members on such components.
    Class<ui::RectMask2D>(state, "RectMask2D").Base<velde::Behaviour>();
    Class<ui::GraphicRaycaster>(state, "GraphicRaycaster").Base<velde::Behaviour>();
}

void BindEventSystem(velde::lua::State& state) {
    using ui::EventSystem;
    // current calls the native function on every access, so scripts should read it when they need
    // it and not keep the result across a change of event system. currentSelectedGameObject has no
    // setter; the selection changes through SetSelectedGameObject.
    Class<EventSystem>(state, "EventSystem")
        .Base<velde::Behaviour>()
        .StaticProperty("current", [] { return EventSystem::current(); })
        .Property("pixelDragThreshold", &EventSystem::pixelDragThreshold, &EventSystem::pixelDragThreshold)
        .Property("currentSelectedGameObject", &EventSystem::currentSelectedGameObject)
        .Method("SetSelectedGameObject", &EventSystem::SetSelectedGameObject, {"selected"})
        // -1 (or nothing): the mouse; else a finger id.
        .Method("IsPointerOverGameObject",
                [](const EventSystem& e, std::optional<int> pointerId) {
                    // Only a missing argument turns into -1. An explicit 0 is passed on unchanged
                    // and asks about finger 0, not the mouse.
                    return e.IsPointerOverGameObject(pointerId.value_or(-1));
                },
                {"pointerId"});
}

}  // namespace

// BindImages runs first because it declares Graphic, the base that BindText names. Call this
// before RegisterTweenBindings, which declares Graphic and Text itself if it does not find them,
// while the functions here declare them unconditionally.
void RegisterUIGraphicBindings(velde::lua::State& state) {
    BindImages(state);
    BindText(state);
    BindCanvases(state);
    BindEventSystem(state);
}

}  // namespace Framework::UI
