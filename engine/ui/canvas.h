#pragma once
// Canvases: where UI elements are drawn and how they meet the screen.
//
// A root canvas covers the screen (ScreenSpaceOverlay: over every camera, its world units are
// screen pixels; ScreenSpaceCamera: planeDistance in front of its camera, filling its view; a
// camera canvas without a camera is drawn as an overlay) or stands in the world (WorldSpace,
// seen by its camera or the main one). Its size is the screen's divided by the scale factor,
// which a CanvasScaler on the same object sets. A canvas inside another draws with its root's
// sorting order unless it overrides sorting.

#include "engine/core/behaviour.h"
#include "engine/core/enum_description.h"
#include "engine/render/camera.h"

#include <glm/glm.hpp>

#include <vector>

namespace velde {
class Engine;
}

namespace velde::ui {

class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    float planeDistance = 100.0f;
    int sortingOrder = 0;
    bool overrideSorting = false;
    float scaleFactor = 1.0f;  // kept by a CanvasScaler when there is one
    float referencePixelsPerUnit = 100.0f;

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // The sorting order this canvas draws with (its root's unless it overrides sorting).
    int renderOrder() const;
    // The camera screen points are read through: null for overlays.
    Camera* eventCamera() const;
    RectTransform* rectTransform();

    // Places a root canvas on its screen (size, position, scale; its elements follow).
    void UpdateLayout();
    // Every active and enabled canvas of the loaded scenes, in hierarchy order. The walk is
    // kept until the hierarchy changes shape (SceneObject::hierarchyVersion).
    static std::vector<Canvas*> allCanvases();
    // UpdateLayout of each root canvas (the root canvases are few: this is cheap while the
    // hierarchy keeps its shape).
    static void UpdateAllLayouts();

    void OnEnable() override;
    void OnDisable() override;

    Canvas() = default;
    // A copy (instantiation) has no frame hook until it is enabled.
    Canvas(const Canvas& other);

private:
    Engine* engine_ = nullptr;
    int rebuild_hook_ = 0;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

class CanvasScaler : public Behaviour {
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // ConstantPixelSize
    glm::vec2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0 width .. 1 height
    float referencePixelsPerUnit = 100.0f;
    float physicalUnitDpi = 96.0f;  // ConstantPhysicalSize: a canvas unit is 1/96 inch

    // The canvas scale for a screen of this size.
    float ComputeScaleFactor(glm::vec2 screenSize) const;
};

// Fades and shields a subtree: alpha multiplies the colour of every graphic below; without
// blocksRaycasts nothing below is hit; interactable is read by the controls.
class CanvasGroup : public Behaviour {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// The product of the groups' alphas above (and on) the object, and whether they let rays in
// or allow interaction.
float GroupAlpha(const SceneObject& object);
bool GroupsBlockRaycasts(const SceneObject& object);
bool GroupsInteractable(const SceneObject& object);

// A component that may refuse a ray at a screen point for its object and those below it.
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(glm::vec2 screenPoint, const Camera* eventCamera) const = 0;
};

// Clips the graphics below it to its rectangle, and lets rays in only inside it.
class RectMask2D : public Behaviour, public ICanvasRaycastFilter {
public:
    bool IsRaycastLocationValid(glm::vec2 screenPoint, const Camera* eventCamera) const override;
};

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::RenderMode> {
    using E = velde::ui::RenderMode;
    static constexpr EnumEntry<E> entries[] = {
        {E::ScreenSpaceOverlay, "ScreenSpaceOverlay"}, {E::ScreenSpaceCamera, "ScreenSpaceCamera"}, {E::WorldSpace, "WorldSpace"}};
};
template <>
struct velde::EnumDescription<velde::ui::ScaleMode> {
    using E = velde::ui::ScaleMode;
    static constexpr EnumEntry<E> entries[] = {{E::ConstantPixelSize, "ConstantPixelSize"},
                                               {E::ScaleWithScreenSize, "ScaleWithScreenSize"},
                                               {E::ConstantPhysicalSize, "ConstantPhysicalSize"}};
};
template <>
struct velde::EnumDescription<velde::ui::ScreenMatchMode> {
    using E = velde::ui::ScreenMatchMode;
    static constexpr EnumEntry<E> entries[] = {
        {E::MatchWidthOrHeight, "MatchWidthOrHeight"}, {E::Expand, "Expand"}, {E::Shrink, "Shrink"}};
};
