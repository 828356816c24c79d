/*
 * Hands out an engine asset, or copies of it, while tying this handle's count to the scene objects
 * that use it. GetAsset and the Instantiate overloads go through AssetReference, which retains the
 * handle on behalf of the user object or the copy. When the count runs out, _ReleaseImpl drops the
 * asset and then the bundle reference taken in the constructor. Binding uses shared_from_this, so
 * a handle must be owned by a shared_ptr before these calls.
 */
#include "framework/resource/asset_wrap.h"

#include "framework/base/core.h"
#include "framework/resource/asset_reference.h"
#include "framework/resource/bundle_wrap.h"

#include "engine/content/asset.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <fmt/format.h>

namespace Framework::Resource {

AssetWrap::AssetWrap(velde::Object* asset, std::shared_ptr<BundleWrap> bundle, std::string path, std::string type)
    : _path(std::move(path)), _asset(asset), _bundle(std::move(bundle)), _type(std::move(type)) {
    if (_bundle) _bundle->Retain();
}

std::string AssetWrap::GetStringId() const { return fmt::format("{0}+{1}", _path, velde::ShortTypeName(_type)); }

velde::Object* AssetWrap::GetAsset(velde::SceneObject* user) {
    if (!user || !user->alive()) {
        velde::Log::Error("AssetWrap.GetAsset需要一个非空的goUser参数。");
        return nullptr;
    }
    AssetReference::BindAssetToSceneObject(shared_from_this(), user);
    return _asset.get();
}

std::string AssetWrap::ToBytes() const {
    auto* asset = dynamic_cast<velde::Asset*>(_asset.get());
    return asset ? asset->data() : std::string();
}

std::string AssetWrap::ToText() const {
    auto* text = dynamic_cast<velde::TextAsset*>(_asset.get());
    return text ? text->text() : std::string();
}

// A null asset fails the cast as well, so Instantiate on a released handle logs the error and
// returns null.
const velde::SceneObject* AssetWrap::Template() const {
    auto* original = dynamic_cast<velde::SceneObject*>(_asset.get());
    if (!original) velde::Log::Error("AssetWrap.Instantiate: {0} is not an object template", _path);
    return original;
}

// Binds before InitSceneObject runs, so the copy has been given its reference by then. A copied
// AssetReference starts empty, so the template's own bindings do not count for the copy.
velde::SceneObject* AssetWrap::Bound(velde::SceneObject* copy) {
    if (!copy) return nullptr;
    AssetReference::BindAssetToSceneObject(shared_from_this(), copy);
    Core::InitSceneObject(copy);
    return copy;
}

velde::SceneObject* AssetWrap::Instantiate() {
    const velde::SceneObject* original = Template();
    return original ? Bound(velde::Instantiate(*original)) : nullptr;
}

velde::SceneObject* AssetWrap::Instantiate(velde::Transform* parent) {
    const velde::SceneObject* original = Template();
    return original ? Bound(velde::Instantiate(*original, parent)) : nullptr;
}

velde::SceneObject* AssetWrap::Instantiate(const glm::vec3& position, const glm::quat& rotation) {
    const velde::SceneObject* original = Template();
    return original ? Bound(velde::Instantiate(*original, position, rotation)) : nullptr;
}

velde::SceneObject* AssetWrap::Instantiate(velde::Transform* parent, bool instantiateInWorldSpace) {
    const velde::SceneObject* original = Template();
    return original ? Bound(velde::Instantiate(*original, parent, instantiateInWorldSpace)) : nullptr;
}

velde::SceneObject* AssetWrap::Instantiate(const glm::vec3& position, const glm::quat& rotation,
                                           velde::Transform* parent) {
    const velde::SceneObject* original = Template();
    return original ? Bound(velde::Instantiate(*original, position, rotation, parent)) : nullptr;
}

std::any AssetWrap::CallNamed(const std::string& funcName, const std::vector<std::any>* parameters) {
    velde::Object* asset = _asset.get();
    // The operations every engine object offers, by name.
    if (asset && !parameters) {
        // The result holds the exact type returned here, and AssetReference::KeyOf reads it back
        // as int32_t; with another type no handle would ever be bound.
        if (funcName == "GetInstanceID") return asset->GetInstanceID();
        if (funcName == "GetName" || funcName == "ToString") return asset->name();
    }
    if (parameters)
        velde::Log::Error("CallAssetFunction(arg0) Failed! Func {0} Not Found.", funcName);
    else
        velde::Log::Error("CallAssetFunction() Failed! Func {0} Not Found.", funcName);
    return {};
}

void AssetWrap::_ReleaseImpl() {
    // The asset goes first because releasing the bundle may unload it together with its objects.
    // The local pointer keeps the bundle's wrapper alive until its Release has returned.
    _asset.reset();
    auto bundle = std::move(_bundle);
    _bundle.reset();
    if (bundle) bundle->Release();
}

}  // namespace Framework::Resource
