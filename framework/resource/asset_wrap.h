#pragma once
// One asset of a bundle held by reference count. The handle holds a reference on its
// bundle; at 0 it lets go of the asset (freed with its bundle) and of the bundle.
//
// GetAsset(user) is the normal way to take the asset out: it binds the handle to the user
// scene object, so the asset lives at least as long as that object.

#include "framework/resource/res_counter.h"

#include "engine/core/object.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace velde {
class SceneObject;
class Transform;
}  // namespace velde

namespace Framework::Resource {

class BundleWrap;

class AssetWrap : public ResCounter, public std::enable_shared_from_this<AssetWrap> {
public:
    // type: the full type name asked for ("Velde.TextAsset").
    AssetWrap(velde::Object* asset, std::shared_ptr<BundleWrap> bundle, std::string path, std::string type);

    const std::string& GetPath() const { return _path; }
    const std::shared_ptr<BundleWrap>& GetBundle() const { return _bundle; }
    // "{path}+{short type name}".
    std::string GetStringId() const;
    const std::string& GetAssetTypeString() const { return _type; }

    // Binds this handle to user and returns the asset; null (with an error line) without a
    // live user object.
    velde::Object* GetAsset(velde::SceneObject* user);
    template <typename T>
    T* ToAsset(velde::SceneObject* user) {
        return dynamic_cast<T*>(GetAsset(user));
    }
    // The asset itself, without binding (null once released).
    velde::Object* asset() const { return _asset.get(); }

    // The stored bytes / text of the asset; empty when it has none.
    std::string ToBytes() const;
    std::string ToText() const;

    // Copies of an object template, each bound to this handle.
    velde::SceneObject* Instantiate();
    velde::SceneObject* Instantiate(velde::Transform* parent);
    velde::SceneObject* Instantiate(const glm::vec3& position, const glm::quat& rotation);
    velde::SceneObject* Instantiate(velde::Transform* parent, bool instantiateInWorldSpace);
    velde::SceneObject* Instantiate(const glm::vec3& position, const glm::quat& rotation, velde::Transform* parent);

    // Calls a public operation of the asset by name ("GetInstanceID", "GetName"); an empty
    // result when the asset is not a T or (after an error line) has no such operation.
    template <typename T>
    std::any CallAssetFunction(const std::string& funcName) {
        if (!dynamic_cast<T*>(_asset.get())) return {};
        return CallNamed(funcName, nullptr);
    }
    template <typename T>
    std::any CallAssetFunction(const std::string& funcName, const std::vector<std::any>& parameters) {
        if (!dynamic_cast<T*>(_asset.get())) return {};
        return CallNamed(funcName, &parameters);
    }

protected:
    void _ReleaseImpl() override;

private:
    std::any CallNamed(const std::string& funcName, const std::vector<std::any>* parameters);
    velde::SceneObject* Bound(velde::SceneObject* copy);
    const velde::SceneObject* Template() const;

    std::string _path;
    velde::Ref<velde::Object> _asset;
    std::shared_ptr<BundleWrap> _bundle;
    std::string _type;
};

}  // namespace Framework::Resource
