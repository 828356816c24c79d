/*
 * Builds and keeps the UI's scene objects: one camera, one event system and a list of canvases
 * found by id. Awake makes the camera first, since CreateUICanvas copies ui_camera_ into each new
 * canvas, and SetCamera later replaces it in the living ones. The list keeps an id after its
 * canvas is gone, so Registered tells whether an id was ever created and GetUICanvas whether its
 * object still lives. ShowUICanvas and DestroyUICanvas use both: an unknown id is ignored, a
 * destroyed one raises an error.
 */
#include "framework/ui/ui_root.h"

#include "engine/core/destroy.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "framework/base/framework_config.h"
#include "framework/ui/camera_setting_platform.h"
#include "framework/ui/screen_adapt.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Framework::UI {

namespace {

// A negative answer means there is no such layer and becomes 0. The clamp matters because Awake
// shifts by this number, and a negative shift is undefined.
int UILayer() {
    const int layer = velde::LayerMask::NameToLayer(UIRoot::UICullingMaskTag);
    if (layer < 0) velde::Log::Warning("UIRoot: there is no layer named {0}; the UI uses the default layer", UIRoot::UICullingMaskTag);
    return std::max(layer, 0);
}

}  // namespace

void UIRoot::Awake() {
    velde::SceneObject* cameraObj = velde::SceneObject::Create("UICamera");
    auto* camera = cameraObj->AddComponent<velde::Camera>();
    camera->clearFlags = velde::CameraClearFlags::Depth;
    camera->orthographic = true;
    // The mask holds the UI layer alone: layer 5 gives 1 << 5 = 32. The shift is unsigned so that
    // layer 31 also fits. CreateUICanvas puts its canvases on UILayer() too, so the tag has to
    // stay the same between the two for this camera to draw them.
    camera->cullingMask = int(1u << unsigned(UILayer()));
    cameraObj->transform()->SetParent(transform(), false);
    cameraObj->AddComponent<CameraSettingPlatform>();
    ui_camera_ = camera;

    velde::SceneObject* eventObj = velde::SceneObject::Create("EventSystem");
    eventObj->AddComponent<velde::ui::EventSystem>();
    eventObj->transform()->SetParent(transform(), false);
}

bool UIRoot::Registered(const std::string& canvasId) const {
    return std::any_of(canvas_list_.begin(), canvas_list_.end(), [&](const auto& e) { return e.first == canvasId; });
}

// Null has two meanings, an id that was not created and a canvas since destroyed; callers that
// care ask Registered first.
velde::SceneObject* UIRoot::GetUICanvas(const std::string& canvasId) const {
    for (const auto& [id, obj] : canvas_list_)
        if (id == canvasId) return obj.get();
    return nullptr;
}

// Returns a copy in order of creation, including ids whose canvas is gone.
std::vector<std::string> UIRoot::canvasIds() const {
    std::vector<std::string> ids;
    for (const auto& e : canvas_list_) ids.push_back(e.first);
    return ids;
}

velde::SceneObject* UIRoot::CreateUICanvas(const std::string& canvasId, int sortingOrder) {
    // An id already in the list gives back its stored object and leaves its settings alone, so a
    // second call with another sortingOrder does not reorder it.
    if (Registered(canvasId)) return GetUICanvas(canvasId);
    velde::SceneObject* obj = velde::SceneObject::Create(canvasId);
    obj->SetLayer(UILayer());
    canvas_list_.emplace_back(canvasId, obj);
    velde::ui::EnsureRectTransform(*obj);
    auto* canvas = obj->AddComponent<velde::ui::Canvas>();
    canvas->renderMode = velde::ui::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = ui_camera_.get();
    canvas->sortingOrder = sortingOrder;
    auto* scaler = obj->AddComponent<velde::ui::CanvasScaler>();
    scaler->uiScaleMode = velde::ui::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = FrameworkConfig::LandScapeResolution;
    // A starting value of 0 matches the width; the adapter added next makes the real choice, so
    // the scaler has to be there before it.
    scaler->matchWidthOrHeight = 0;
    // Chooses the match for the screen at once, and again whenever the screen size changes.
    obj->AddComponent<CanvasAdapter>();
    obj->AddComponent<velde::ui::GraphicRaycaster>();
    obj->transform()->SetParent(transform(), false);
    return obj;
}

void UIRoot::ShowUICanvas(const std::string& canvasId, bool isShow) {
    if (!Registered(canvasId)) return;
    velde::SceneObject* obj = GetUICanvas(canvasId);
    if (!obj) throw std::runtime_error(fmt::format("UIRoot.ShowUICanvas: the canvas {0} was destroyed", canvasId));
    obj->SetActive(isShow);
}

void UIRoot::DestroyUICanvas(const std::string& canvasId) {
    if (!Registered(canvasId)) return;
    velde::SceneObject* obj = GetUICanvas(canvasId);
    if (!obj) throw std::runtime_error(fmt::format("UIRoot.DestroyUICanvas: the canvas {0} was destroyed", canvasId));
    // Detaching takes the canvas out of the root's children at once, whatever the moment at which
    // Destroy frees it.
    obj->transform()->SetParent(nullptr);
    velde::Destroy(obj);
}

// Clearing is the one call that walks every id, so an id whose canvas is already gone is
// skipped rather than raised: an error there would leave the canvases after it alive, and a
// second clear (a re-initialisation after a failed one) would always fail.
void UIRoot::ClearUICanvas() {
    // The loop runs over a copy of the ids, so it does not depend on the list staying unchanged
    // while canvases go.
    for (const std::string& id : canvasIds())
        if (GetUICanvas(id)) DestroyUICanvas(id);
}

bool UIRoot::SetCanvasResolution(const std::string& canvasId, int width, int height, float matchWidthOrHeight) {
    velde::SceneObject* obj = GetUICanvas(canvasId);
    auto* scaler = obj ? obj->GetComponent<velde::ui::CanvasScaler>() : nullptr;
    // One test covers an unknown id, a destroyed canvas and a canvas that lost its scaler.
    if (!scaler) return false;
    scaler->uiScaleMode = velde::ui::ScaleMode::ScaleWithScreenSize;
    scaler->screenMatchMode = velde::ui::ScreenMatchMode::MatchWidthOrHeight;
    scaler->referenceResolution = {float(width), float(height)};
    scaler->matchWidthOrHeight = matchWidthOrHeight;
    return true;
}

bool UIRoot::SetCamera(velde::SceneObject* go) {
    if (!go) return false;
    velde::Camera* current = ui_camera_.get();
    // Passing the current camera's object again has to stop here, or the code below would destroy
    // the very object it is asked to use.
    if (current && current->sceneObject() == go) return true;
    if (current) {
        current->sceneObject()->set_name("");
        velde::Destroy(current->sceneObject());
    }
    ui_camera_ = go->GetComponent<velde::Camera>();
    go->transform()->SetParent(transform(), false);
    // Each canvas holds its own camera pointer from creation, so the living ones are pointed at
    // the new camera one by one; destroyed entries are skipped. The camera keeps its own settings,
    // since the culling mask and projection set in Awake are not applied to it.
    for (const auto& [id, obj] : canvas_list_)
        if (velde::SceneObject* o = obj.get())
            if (auto* canvas = o->GetComponent<velde::ui::Canvas>()) canvas->worldCamera = ui_camera_.get();
    return true;
}

}  // namespace Framework::UI
