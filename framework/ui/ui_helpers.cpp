/*
 * Static helpers for scripts and UI code that keep no state of their own apart from one cached
 * UIRoot reference. Typed loads go through Load to the resource manager and template loads go to
 * the object manager; both managers are read from Services::Current() at each call, so a load made
 * while its manager is absent logs an error and yields null. The conversions build on one another:
 * WorldToUI finds a screen point and hands it to ScreenToUI, which takes its default camera from
 * UICamera and so from CurrentUIRoot. A missing rectangle or a missed plane gives zero rather than
 * an error.
 */
#include "framework/ui/ui_helpers.h"

#include "framework/base/io.h"
#include "framework/base/path_helper.h"
#include "framework/base/util.h"
#include "framework/resource/object_manager.h"
#include "framework/ui/ui_root.h"

#include "engine/content/asset.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"

#include <filesystem>

namespace Framework::UI {

namespace {

// The operation name serves the error line alone, so that the log tells which API call found no
// manager. The pointer is borrowed from the services, and callers here use it within the same
// call.
ResourceManager* Resources(std::string_view operation) {
    ResourceManager* rm = Services::Current().resourceManager.get();
    if (!rm) velde::Log::Error("API.{0}: there is no resource manager", operation);
    return rm;
}

// A missing manager comes back as a null request, so a caller has to test the request before
// waiting on it.
std::shared_ptr<ScriptHelpers::AssetRequest> Load(std::string_view operation, std::string_view path,
                                                  std::string_view type) {
    ResourceManager* rm = Resources(operation);
    return rm ? rm->LoadAssetByPathAsync(path, type) : nullptr;
}

}  // namespace

std::shared_ptr<ScriptHelpers::AssetRequest> ScriptHelpers::LoadAssetAsync(std::string_view path,
                                                                           std::string_view type) {
    return Load("LoadAssetAsync", path, type);
}

std::shared_ptr<ScriptHelpers::ObjectRequest> ScriptHelpers::LoadTemplateAsync(const std::string& path) {
    ObjectManager* om = Services::Current().objectManager.get();
    if (!om) {
        velde::Log::Error("API.LoadTemplateAsync: there is no object manager");
        return nullptr;
    }
    return om->CreateObjectByPathAsync(path, false);
}

// The type comes from the class's kTypeName instead of a literal, so the name asked for follows
// the class. The four loads below work the same way.
std::shared_ptr<ScriptHelpers::AssetRequest> ScriptHelpers::LoadSpriteAsync(std::string_view path) {
    return Load("LoadSpriteAsync", path, velde::Sprite::kTypeName);
}
std::shared_ptr<ScriptHelpers::AssetRequest> ScriptHelpers::LoadTextureAsync(std::string_view path) {
    return Load("LoadTextureAsync", path, velde::Texture::kTypeName);
}
std::shared_ptr<ScriptHelpers::AssetRequest> ScriptHelpers::LoadMaterialAsync(std::string_view path) {
    return Load("LoadMaterialAsync", path, velde::Material::kTypeName);
}
std::shared_ptr<ScriptHelpers::AssetRequest> ScriptHelpers::LoadDataAssetAsync(std::string_view path) {
    return Load("LoadDataAssetAsync", path, velde::DataAsset::kTypeName);
}
std::shared_ptr<ScriptHelpers::AssetRequest> ScriptHelpers::LoadTextAssetAsync(std::string_view path) {
    return Load("LoadTextAssetAsync", path, velde::TextAsset::kTypeName);
}

UIRoot* ScriptHelpers::CurrentUIRoot() {
    // Looked up once per root: the application root makes one "UIRoot" object and keeps it.
    static velde::Ref<UIRoot> current;
    // A failed search is not remembered: while the reference is null each call looks again, so
    // asking before the root exists is harmless and the first call after it appears caches it.
    if (UIRoot* root = current.get()) return root;
    velde::SceneObject* obj = velde::SceneObject::Find("UIRoot");
    current = obj ? obj->GetComponent<UIRoot>() : nullptr;
    return current.get();
}

velde::Camera* ScriptHelpers::UICamera() {
    UIRoot* root = CurrentUIRoot();
    return root ? root->GetUICamera() : nullptr;
}

velde::Transform* ScriptHelpers::GetHudNodeByName(const std::string&) {
    UIRoot* root = CurrentUIRoot();
    velde::SceneObject* hud = root ? root->GetUICanvas("Hud") : nullptr;
    return hud ? hud->transform() : nullptr;
}

void ScriptHelpers::SetOptions(velde::ui::Dropdown* dropdown,
                               const std::vector<velde::ui::Dropdown::OptionData>& optionDatas) {
    if (dropdown) dropdown->SetOptions(optionDatas);
}

glm::vec3 ScriptHelpers::GetLeftPositionX(const velde::ui::RectTransform* rectTransform) {
    if (!rectTransform) return glm::vec3(0.0f);
    // The pivot is the local origin, so the corner lies at minus size times pivot. With size (200,
    // 100) and pivot (0.5, 0.5) the local corner is (-100, -50), which TransformPoint then takes
    // to world space.
    const glm::vec2 size = rectTransform->sizeDelta(), pivot = rectTransform->pivot();
    return rectTransform->transform()->TransformPoint(glm::vec3(-size.x * pivot.x, -size.y * pivot.y, 0.0f));
}

glm::vec3 ScriptHelpers::WorldToUI(const velde::ui::RectTransform* rectTransform, const glm::vec3& worldPos,
                                   const velde::Camera* uiCamera, const velde::Camera* mainCamera) {
    if (!mainCamera) mainCamera = velde::Camera::main();
    if (!mainCamera) return glm::vec3(0.0f);
    // Two cameras take part: mainCamera projects the world position to the screen, and uiCamera
    // reads that screen point back into the rectangle. Depth is dropped between the steps, so z is
    // 0 in the result.
    const glm::vec2 screen = velde::ui::RectTransformUtility::WorldToScreenPoint(mainCamera, worldPos);
    return ScreenToUI(rectTransform, glm::vec3(screen, 0.0f), uiCamera);
}

glm::vec3 ScriptHelpers::ScreenToUI(const velde::ui::RectTransform* rectTransform, const glm::vec3& screenPos,
                                    const velde::Camera* uiCamera) {
    if (!rectTransform) return glm::vec3(0.0f);
    // Null stands for the UI camera here, unlike in ScreenPointToLocalPointInRectangle below,
    // which passes a null camera on as it is.
    if (!uiCamera) uiCamera = UICamera();
    glm::vec2 local(0.0f);
    if (!velde::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rectTransform, glm::vec2(screenPos),
                                                                            uiCamera, local))
        return glm::vec3(0.0f);
    return glm::vec3(local, 0.0f);
}

glm::vec2 ScriptHelpers::ScreenPointToLocalPointInRectangle(const velde::ui::RectTransform* rect,
                                                            glm::vec2 screenPoint, const velde::Camera* cam) {
    glm::vec2 local(0.0f);
    if (!rect || !velde::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint, cam, local))
        return glm::vec2(0.0f);
    return local;
}

glm::vec2 ScriptHelpers::ScreenPointToLocalPointInRectangleWithUICamera(const velde::ui::RectTransform* rect,
                                                                        glm::vec2 screenPoint) {
    return ScreenPointToLocalPointInRectangle(rect, screenPoint, UICamera());
}

glm::vec3 ScriptHelpers::WorldToScreenPointWithUICamera(const glm::vec3& worldPoint) {
    velde::Camera* cam = UICamera();
    // Zero is also the answer without a UI camera, so a caller cannot tell that case from a real
    // point at the origin.
    return cam ? cam->WorldToScreenPoint(worldPoint) : glm::vec3(0.0f);
}

bool ScriptHelpers::CheckRealAssetsPathExist(const std::string& fileName) {
    std::error_code ec;
    // The error_code overload reports a bad or unreadable path as false instead of throwing, and
    // the check then moves on to the bundles.
    if (std::filesystem::is_regular_file(Util::GetPersidentAssetsPathByFile(fileName), ec)) return true;
    ResourceManager* rm = Services::Current().resourceManager.get();
    return rm && rm->CheckBundleNameExist(IO::CombinePath(PathHelper::packagedAssetsPath(), fileName));
}

}  // namespace Framework::UI
