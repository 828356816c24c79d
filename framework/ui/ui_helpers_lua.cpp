// Short forms of engine tasks for the scripts:
//
//   local request = API.LoadSpriteAsync("assets/gamesource/ui/icon.png")
//   local mask = API.AddLayerMask(camera.cullingMask, {"UI", "Water"})
//   local rt = API.CreateRenderTexture(512, 512) ... RenderTexture.ReleaseTemporary(rt)
//   local p = panelRect:WorldToUI(enemy.transform.position, nil, nil)   -- markers over the world
//   local y = transform:GetEulerY(); obj:SetLayerAndTag("UI", "Hud", true)
//   dropdown:SetOptions({OptionData.New("Easy"), OptionData.New("Hard", sprite)})
#include "framework/ui/ui_helpers_lua.h"

#include "framework/base/api.h"
#include "framework/base/engine_extensions.h"
#include "framework/base/util.h"
#include "framework/ui/ui_helpers.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/rect_transform.h"
#include "lua/binding.h"

#include <optional>

namespace Framework {

namespace {

using velde::lua::Class;
using H = UI::ScriptHelpers;

// The loads that take a string_view are wrapped in lambdas with std::string parameters, which own
// the text for the length of the call; LoadTemplateAsync takes a std::string already and is bound
// directly. Each load hands the script a request, or null when the manager behind it is absent, so
// scripts have to check before waiting. Parameter names are listed in the order of the C++
// parameters and have to be kept in step with them.
void BindApi(velde::lua::State& state) {
    Class<API>(state, "API")
        .Static("LoadAssetAsync", [](const std::string& path, const std::string& type) {
            return H::LoadAssetAsync(path, type);
        }, {"path", "type"})
        .Static("LoadTemplateAsync", &H::LoadTemplateAsync, {"path"})
        .Static("LoadSpriteAsync", [](const std::string& p) { return H::LoadSpriteAsync(p); }, {"path"})
        .Static("LoadTextureAsync", [](const std::string& p) { return H::LoadTextureAsync(p); }, {"path"})
        .Static("LoadMaterialAsync", [](const std::string& p) { return H::LoadMaterialAsync(p); }, {"path"})
        .Static("LoadDataAssetAsync", [](const std::string& p) { return H::LoadDataAssetAsync(p); }, {"path"})
        .Static("LoadTextAssetAsync", [](const std::string& p) { return H::LoadTextAssetAsync(p); }, {"path"})
        .Static("AddLayerMask", &API::AddLayerMask, {"originalLayerMask", "layerNames"})
        .Static("RemoveLayerMask", &API::RemoveLayerMask, {"originalLayerMask", "layerNames"})
        .Static("CreateRenderTexture", &API::CreateRenderTexture, {"width", "height"})
        .Static("GetHudNodeByName", &H::GetHudNodeByName, {"name"})
        .Static("BitAnd", &API::BitAnd, {"a", "b"})
        .Static("BitLshift", &API::BitLshift, {"a", "b"});

    Class<EditorUtils>(state, "EditorUtils")
        .Static("GetFileNamesByPath", &EditorUtils::GetFileNamesByPath, {"path", "searchPattern"});

    using velde::RenderTexture;
    // The properties have getters and no setters, so scripts choose the size through
    // API.CreateRenderTexture and read the rest. ReleaseTemporary is the matching end of that
    // call, as the example at the top shows.
    Class<RenderTexture>(state, "RenderTexture")
        .Base<velde::Texture>()
        .Property("depth", &RenderTexture::depth)
        .Property("anisoLevel", [](const RenderTexture& t) { return t.anisoLevel; })
        .Property("antiAliasing", [](const RenderTexture& t) { return t.antiAliasing; })
        .Property("autoGenerateMips", [](const RenderTexture& t) { return t.autoGenerateMips; })
        .Static("ReleaseTemporary", &RenderTexture::ReleaseTemporary, {"temp"});
}

// These blocks add helper methods to script classes under the names those classes already have, so
// a name changed in one place has to change in the other. Each lambda passes the address of a live
// object, so the null checks in the helpers serve their C++ callers; the camera arguments are
// different, since null there selects a default.
void BindExtensions(velde::lua::State& state) {
    // The rect transform's own members are declared with the UI root's bindings.
    using velde::ui::RectTransform;
    Class<RectTransform>(state, "RectTransform")
        .Base<velde::Component>()
        .Method("GetLeftPositionX", [](const RectTransform& r) { return H::GetLeftPositionX(&r); })
        .Method("WorldToUI", [](const RectTransform& r, const glm::vec3& worldPos, const velde::Camera* uiCamera,
                                const velde::Camera* mainCamera) { return H::WorldToUI(&r, worldPos, uiCamera, mainCamera); },
                {"worldPos", "uiCamera", "mainCamera"})
        .Method("ScreenToUI", [](const RectTransform& r, const glm::vec3& screenPos, const velde::Camera* uiCamera) {
            // A null uiCamera becomes the UI camera inside ScreenToUI, so a script can leave the
            // choice to the running root.
            return H::ScreenToUI(&r, screenPos, uiCamera);
        }, {"screenPos", "uiCamera"});

    // The drop-down list and its OptionData are declared with the controls' bindings.
    using velde::ui::Dropdown;
    using Option = Dropdown::OptionData;
    Class<Dropdown>(state, "Dropdown")
        .Method("SetOptions", [](Dropdown& d, const std::vector<std::shared_ptr<Option>>& optionDatas) {
            // The script's list holds shared OptionData objects while the dropdown helper wants
            // plain values, so each one is copied. A later change to a script's OptionData does
            // not alter this list; the script has to call SetOptions again.
            std::vector<Option> options;
            // Null entries are dropped and the rest close up: a list of A, null, B becomes A, B,
            // so B ends at index 1 instead of 2. Option indexes count the list after this step.
            for (const auto& o : optionDatas)
                if (o) options.push_back(*o);
            H::SetOptions(&d, options);
        }, {"optionDatas"});

    Class<velde::Transform>(state, "Transform")
        .Method("GetEulerY", [](const velde::Transform& t) { return EngineExtensions::GetEulerY(&t); });
    Class<velde::SceneObject>(state, "SceneObject")
        .Method("SetLayerAndTag", [](velde::SceneObject& o, const std::string& layerName, const std::string& tagName,
                                     std::optional<bool> recursion) {
            // Without a recursion argument the layer and tag are set with recursion off, so a
            // script has to pass true to ask for the children too.
            EngineExtensions::SetLayerAndTag(&o, layerName, tagName, recursion.value_or(false));
        }, {"layerName", "tagName", "recursion"});
}

// The functions live in ScriptHelpers but scripts reach them as Util's. In
// ScreenPointToLocalPointInRectangle a null cam is handed on unchanged, whereas the ScreenToUI
// method of RectTransform replaces it with the UI camera; the variant named WithUICamera is the
// Util form that looks the camera up.
void BindUtil(velde::lua::State& state) {
    Class<Util>(state, "Util")
        .Static("ScreenPointToLocalPointInRectangle", &H::ScreenPointToLocalPointInRectangle,
                {"rect", "screenPoint", "cam"})
        .Static("ScreenPointToLocalPointInRectangleWithUICamera", &H::ScreenPointToLocalPointInRectangleWithUICamera,
                {"rect", "screenPoint"})
        .Static("WorldToScreenPointWithUICamera", &H::WorldToScreenPointWithUICamera, {"worldPoint"})
        .Static("CheckRealAssetsPathExist", &H::CheckRealAssetsPathExist, {"fileName"});
}

}  // namespace

// The three steps extend different script classes. BindExtensions adds to classes set up by the UI
// root's bindings, which is why those have to run before this function.
void RegisterUIHelperBindings(velde::lua::State& state) {
    BindApi(state);
    BindExtensions(state);
    BindUtil(state);
}

}  // namespace Framework
