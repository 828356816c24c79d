/*
 * Places root canvases on their screen, computes their scale, and answers what the canvases and
 * groups above an object impose on it. UpdateAllLayouts takes the cached canvas list and lays out
 * the roots; each asks an enabled CanvasScaler on its object for the scale before sizing its
 * rectangle. The group functions share one upward walk that each of them stops by its own rule.
 * Enabled canvases also hook the rebuilding of dirty graphics into the engine's phase after
 * LateUpdate.
 */
#include "engine/ui/canvas.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/device/device.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/ui/component_cast.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace velde::ui {

// Disabled canvases above do not count, so disabling an outer canvas can turn an inner one into a
// root.
bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return false;
    return true;
}

// The walk goes on to the top and keeps the last match, so the outermost enabled canvas wins; with
// none above, the canvas is its own root.
Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (const Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) root = c;
    return root;
}

// Asks the nearest enabled canvas above, which may answer for itself. Inside a root of order 5, a
// canvas overriding with 10 passes 10, not 5, to the plain canvases within it.
int Canvas::renderOrder() const {
    if (overrideSorting || isRootCanvas()) return sortingOrder;
    for (const Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return c->renderOrder();
    return sortingOrder;
}

Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    Camera* cam = root->worldCamera.get();
    // A camera canvas without a camera stays at null and so behaves as an overlay; the main camera
    // stands in for world canvases alone.
    if (!cam && root->renderMode == RenderMode::WorldSpace) cam = Camera::main();
    return cam;
}

RectTransform* Canvas::rectTransform() { return EnsureRectTransform(*sceneObject()); }

void Canvas::UpdateLayout() {
    // The elements keep themselves placed as their rectangles change (a change of this
    // canvas's size places them all again); here only the root meets the screen.
    RectTransform* rt = rectTransform();
    if (!isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
    Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.get() : nullptr;
    const ScreenSize screen = RenderScreen::size();
    const glm::vec2 pixels = cam ? glm::vec2(cam->pixelWidth(), cam->pixelHeight()) : glm::vec2(screen.width, screen.height);
    // The scaler overwrites these two fields on every layout, so values set on the canvas by hand
    // do not last beside it.
    if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled()) {
        scaleFactor = scaler->ComputeScaleFactor(pixels);
        referencePixelsPerUnit = scaler->referencePixelsPerUnit;
    }
    const float scale = scaleFactor > 0.0f ? scaleFactor : 1.0f;
    Transform* t = transform();
    // Each setter runs just on a difference, since a change of size places all the elements again.
    // At 1920x1080 pixels and scale 2 the size becomes 960x540 units.
    if (rt->anchorMin() != glm::vec2(0.0f)) rt->SetAnchorMin(glm::vec2(0.0f));
    if (rt->anchorMax() != glm::vec2(0.0f)) rt->SetAnchorMax(glm::vec2(0.0f));
    if (rt->pivot() != glm::vec2(0.5f)) rt->SetPivot(glm::vec2(0.5f));
    if (rt->anchoredPosition() != glm::vec2(0.0f)) rt->SetAnchoredPosition(glm::vec2(0.0f));
    if (rt->sizeDelta() != pixels / scale) rt->SetSizeDelta(pixels / scale);
    if (!cam) {
        // With the pivot in the middle, half the screen size as position puts the lower left
        // corner at the world origin, so world units match pixels.
        t->SetPosition(glm::vec3(pixels * 0.5f, 0.0f));
        t->SetRotation(glm::quat(1, 0, 0, 0));
        t->SetLocalScale(glm::vec3(scale));
    } else {
        const Transform* ct = cam->transform();
        // The height of the camera's view in world units: a 90 degree field of view at distance
        // 100 gives 200.
        const float height = cam->orthographic ? 2.0f * cam->orthographicSize
                                               : 2.0f * planeDistance * std::tan(glm::radians(cam->fieldOfView) * 0.5f);
        // The middle of the camera's rectangle, planeDistance ahead.
        t->SetPosition(ct->position() + ct->forward() * planeDistance);
        t->SetRotation(ct->rotation());
        // World units per canvas unit. A view 200 high over 1000 pixels at scale 2 gives 0.4, and
        // the canvas's 500 units then fill the 200. The max avoids a division by zero.
        t->SetLocalScale(glm::vec3(height * scale / std::max(pixels.y, 1.0f)));
    }
}

namespace {

// The last walk for canvases, and the hierarchy it was made of. Which canvases are active and
// enabled, and where they stand, changes only with the hierarchy's shape.
struct CanvasList {
    uint64_t version = 0;
    Engine* engine = nullptr;
    std::vector<Canvas*> canvases;
};

const std::vector<Canvas*>& KnownCanvases() {
    static CanvasList list;
    const uint64_t version = SceneObject::hierarchyVersion();
    Engine* engine = Engine::Current();
    // The pointers are reused just while both version and engine match; after a change of either
    // they may refer to canvases that are gone.
    if (list.version != version || list.engine != engine) {
        list.canvases.clear();
        ForEachLoadedRoot([&](SceneObject& root) {
            ForEachInTree<Canvas>(root, [&](Canvas* c) {
                if (c->isActiveAndEnabled()) list.canvases.push_back(c);
            });
        });
        list.version = version;
        list.engine = engine;
    }
    return list.canvases;
}

}  // namespace

std::vector<Canvas*> Canvas::allCanvases() { return KnownCanvases(); }

void Canvas::UpdateAllLayouts() {
    // A copy: placing a canvas may give it its rect transform, which changes the hierarchy.
    for (Canvas* c : allCanvases())
        if (c->isRootCanvas()) c->UpdateLayout();
}

// The engine and hook id are left at their defaults: a copied id would keep OnEnable from adding a
// hook, and would let the copy remove the original's.
Canvas::Canvas(const Canvas& other) :
    Behaviour(other), renderMode(other.renderMode), worldCamera(other.worldCamera), planeDistance(other.planeDistance),
    sortingOrder(other.sortingOrder), overrideSorting(other.overrideSorting), scaleFactor(other.scaleFactor),
    referencePixelsPerUnit(other.referencePixelsPerUnit) {}

void Canvas::OnEnable() {
    engine_ = Engine::Current();
    // The check for 0 keeps a second enable from adding another hook.
    if (engine_ && rebuild_hook_ == 0)
        rebuild_hook_ = engine_->AddFrameHook(Engine::FramePhase::AfterLateUpdate, [] { Graphic::RebuildDirtyGraphics(); });
}

void Canvas::OnDisable() {
    // The stored engine is compared with the current one before it is used, because it may no
    // longer exist.
    if (engine_ && rebuild_hook_ != 0 && Engine::Current() == engine_) engine_->RemoveFrameHook(rebuild_hook_);
    rebuild_hook_ = 0;
    engine_ = nullptr;
}

float CanvasScaler::ComputeScaleFactor(glm::vec2 screen) const {
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize:
            return scaleFactor;
        case ScaleMode::ConstantPhysicalSize: {
            // A screen of 192 dpi with a unit dpi of 96 scales by 2. When the device reports no
            // dpi the result is 1.
            const float dpi = Device::dpi() > 0.0f ? Device::dpi() : physicalUnitDpi;
            return dpi / physicalUnitDpi;
        }
        case ScaleMode::ScaleWithScreenSize:
            break;
    }
    // A zero or negative size would break the divisions and logarithms below.
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
        return 1.0f;
    const float w = screen.x / referenceResolution.x, h = screen.y / referenceResolution.y;
    // For a reference of 800x600 on a 1600x900 screen, w is 2 and h is 1.5. Expand takes 1.5, so
    // the canvas is never smaller than the reference on either axis; Shrink takes 2, so it is
    // never larger.
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(w, h);
        case ScreenMatchMode::Shrink:
            return std::max(w, h);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending logarithms lets opposite ratios cancel: w = 2 and h = 0.5 with match 0.5 give 1,
    // where a plain average would give 1.25.
    return std::exp2(std::log2(w) * (1.0f - match) + std::log2(h) * match);
}

namespace {

// Visits enabled groups from the object outwards until visit returns false. A group that ignores
// its parents is still visited itself, then ends the walk.
template <typename F>
void ForGroups(const SceneObject& object, F visit) {
    for (const Transform* t = object.transform(); t; t = t->parent()) {
        for (CanvasGroup* g : t->sceneObject()->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            if (!visit(*g) || g->ignoreParentGroups) return;
        }
    }
}

}  // namespace

float GroupAlpha(const SceneObject& object) {
    float alpha = 1.0f;
    ForGroups(object, [&](const CanvasGroup& g) {
        alpha *= g.alpha;
        return true;
    });
    return alpha;
}

bool GroupsBlockRaycasts(const SceneObject& object) {
    bool blocks = true;
    // The assignment is also the return value, so the first group that refuses ends the walk and
    // its false stands.
    ForGroups(object, [&](const CanvasGroup& g) { return blocks = g.blocksRaycasts; });
    return blocks;
}

bool GroupsInteractable(const SceneObject& object) {
    bool interactable = true;
    ForGroups(object, [&](const CanvasGroup& g) { return interactable = g.interactable; });
    return interactable;
}

bool RectMask2D::IsRaycastLocationValid(glm::vec2 screenPoint, const Camera* eventCamera) const {
    auto* rt = GetComponent<RectTransform>();
    return !rt || RectTransformUtility::RectangleContainsScreenPoint(*rt, screenPoint, eventCamera);
}

}  // namespace velde::ui
