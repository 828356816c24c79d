#pragma once
// UIRoot: the behaviour on the kept "UIRoot" object that every canvas hangs under. It makes
// the UI camera ("UICamera": clears depth only, orthographic, sees only the UI layer) and the
// event system ("EventSystem") when it wakes, and keeps a registry of canvases by id: created
// on the UI layer, drawn by the UI camera, scaled with the screen from the landscape reference
// resolution (matching width or height as the canvas adapter chooses), with a graphic raycaster. Ids stay registered for the root's lifetime: a
// destroyed canvas's id yields none and cannot carry a canvas again.

#include "engine/core/behaviour.h"
#include "engine/render/camera.h"

#include <string>
#include <utility>
#include <vector>

namespace velde {
class SceneObject;
}  // namespace velde

namespace Framework::UI {

class UIRoot : public velde::Behaviour {
public:
    // The layer the UI camera draws and every canvas is put on; a new value applies to
    // canvases created afterwards.
    inline static std::string UICullingMaskTag = "UI";

    void Awake() override;

    // Makes the camera on go the UI camera: false for none; the current one's object is
    // renamed "" and destroyed; every registered canvas is pointed at the new camera.
    bool SetCamera(velde::SceneObject* go);
    velde::Camera* GetUICamera() const { return ui_camera_.get(); }
    velde::SceneObject* GetUICanvas(const std::string& canvasId) const;
    // The canvas registered under the id (its sorting order unchanged), else a new one.
    velde::SceneObject* CreateUICanvas(const std::string& canvasId, int sortingOrder);
    // An unregistered id does nothing; an id whose canvas was destroyed throws
    // std::runtime_error (a Lua error for the calling script).
    void ShowUICanvas(const std::string& canvasId, bool isShow);
    // Detaches the canvas's object and destroys it; the id stays registered.
    void DestroyUICanvas(const std::string& canvasId);
    // DestroyUICanvas of every registered id whose canvas still exists, in registration order.
    void ClearUICanvas();
    // False when the canvas or its scaler does not exist.
    bool SetCanvasResolution(const std::string& canvasId, int width, int height, float matchWidthOrHeight);

    // Registered ids in the order they were registered.
    std::vector<std::string> canvasIds() const;

private:
    bool Registered(const std::string& canvasId) const;
    std::vector<std::pair<std::string, velde::Ref<velde::SceneObject>>> canvas_list_;
    velde::Ref<velde::Camera> ui_camera_;
};

}  // namespace Framework::UI
