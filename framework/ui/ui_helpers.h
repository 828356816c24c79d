#pragma once
// The script helpers that reach the managers and the UI root: typed waitable loads (bound as
// API's), the HUD canvas lookup, conversions between world, screen and UI coordinates (bound as
// methods of rect transforms and as Util's), and the content checks of Util that ask the
// resource manager. The stateless ones (layer masks, bits, render textures) are in
// framework/base/api.h.
//
// "The UI camera" is the camera of the running UIRoot; without one, conversions read screen
// points as an overlay canvas does.

#include "framework/resource/asset_wrap.h"
#include "framework/resource/object_create_request.h"
#include "framework/resource/resource_manager.h"
#include "framework/base/services.h"

#include "engine/ui/dropdown.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {
class Camera;
class SceneObject;
class Transform;
}  // namespace velde

namespace velde::ui {
class RectTransform;
}

namespace Framework::UI {

class UIRoot;

class ScriptHelpers {
public:
    using AssetRequest = ResourceManager::AssetWrapCreateRequest;
    using ObjectRequest = ObjectManager::ObjectCreateRequest;

    // ResourceManager.LoadAssetByPathAsync(path, type); null (with an error line) before the
    // resource manager exists.
    static std::shared_ptr<AssetRequest> LoadAssetAsync(std::string_view path, std::string_view type);
    // A new copy of the template, not pooled.
    static std::shared_ptr<ObjectRequest> LoadTemplateAsync(const std::string& path);
    static std::shared_ptr<AssetRequest> LoadSpriteAsync(std::string_view path);
    static std::shared_ptr<AssetRequest> LoadTextureAsync(std::string_view path);
    static std::shared_ptr<AssetRequest> LoadMaterialAsync(std::string_view path);
    static std::shared_ptr<AssetRequest> LoadDataAssetAsync(std::string_view path);
    static std::shared_ptr<AssetRequest> LoadTextAssetAsync(std::string_view path);

    // The running UIRoot (the one on the "UIRoot" object), or null.
    static UIRoot* CurrentUIRoot();
    static velde::Camera* UICamera();
    // The transform of the "Hud" canvas, whatever the name asked for; null without one.
    static velde::Transform* GetHudNodeByName(const std::string& name);

    // Replaces the dropdown's option list with the given one; nothing for a null dropdown.
    static void SetOptions(velde::ui::Dropdown* dropdown, const std::vector<velde::ui::Dropdown::OptionData>& optionDatas);

    // The world position of the rectangle's lower-left corner (by size delta and pivot).
    static glm::vec3 GetLeftPositionX(const velde::ui::RectTransform* rectTransform);
    // The local position (x, y, 0) in rectTransform of worldPos as mainCamera sees it (null: the
    // main camera; none: zero), read through uiCamera (null: the UI camera); zero when the
    // screen point does not meet the rectangle's plane.
    static glm::vec3 WorldToUI(const velde::ui::RectTransform* rectTransform, const glm::vec3& worldPos,
                               const velde::Camera* uiCamera, const velde::Camera* mainCamera);
    // The same from a screen position (its x and y).
    static glm::vec3 ScreenToUI(const velde::ui::RectTransform* rectTransform, const glm::vec3& screenPos,
                                const velde::Camera* uiCamera);

    // The local point of a screen point inside the rectangle, read through cam (null: an
    // overlay); zero when the point does not meet the rectangle's plane.
    static glm::vec2 ScreenPointToLocalPointInRectangle(const velde::ui::RectTransform* rect, glm::vec2 screenPoint,
                                                        const velde::Camera* cam);
    static glm::vec2 ScreenPointToLocalPointInRectangleWithUICamera(const velde::ui::RectTransform* rect,
                                                                    glm::vec2 screenPoint);
    // The screen point of a world position seen by the UI camera.
    static glm::vec3 WorldToScreenPointWithUICamera(const glm::vec3& worldPoint);

    // True when the local root directory holds fileName, else whether the resource manager
    // knows the packaged assets directory joined with it as a bundle.
    static bool CheckRealAssetsPathExist(const std::string& fileName);
    // The asset at assetPath (loaded at once) bound to obj, or null.
    template <typename T>
    static T* CreateAssetByPath(velde::SceneObject* obj, std::string_view assetPath) {
        ResourceManager* rm = Services::Current().resourceManager.get();
        if (!rm) return nullptr;
        std::shared_ptr<Resource::AssetWrap> handle = rm->LoadAssetByPath<T>(assetPath);
        return handle ? handle->ToAsset<T>(obj) : nullptr;
    }
};

}  // namespace Framework::UI
