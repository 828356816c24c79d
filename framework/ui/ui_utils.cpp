/*
 * Loads a sprite by path and puts it on an object's image, giving up with a logged warning at the
 * first piece that is not there, so the image is touched only in the last step.
 */
#include "framework/ui/ui_utils.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"
#include "framework/base/services.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/resource_manager.h"

namespace Framework::UI {

void Utils::SetUITexture(velde::SceneObject* obj, const std::string& assetPath) {
    if (!obj) {
        velde::Log::Warning("Utils.SetUITexture: no object for {0}", assetPath);
        return;
    }
    auto* image = obj->GetComponent<velde::ui::Image>();
    if (!image) {
        velde::Log::Warning("Utils.SetUITexture: {0} has no image for {1}", obj->name(), assetPath);
        return;
    }
    ResourceManager* resources = Services::Current().resourceManager.get();
    // The image was looked up first, so an object without one costs no load; a null manager falls
    // through to the sprite warning below.
    std::shared_ptr<Resource::AssetWrap> wrap = resources ? resources->LoadAssetByPath(assetPath, velde::Sprite::kTypeName) : nullptr;
    auto* sprite = wrap ? wrap->ToAsset<velde::Sprite>(obj) : nullptr;
    if (!sprite) {
        velde::Log::Warning("Utils.SetUITexture: no sprite at {0}", assetPath);
        return;
    }
    image->SetSprite(sprite);
}

}  // namespace Framework::UI
