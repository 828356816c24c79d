#pragma once
// Object templates as bundle assets (".prefab" entries, type "Velde.SceneObject").
//
// The entry decodes to a detached object tree (see serialized_object.h). The bundle keeps
// an ObjectTemplate that owns the tree and destroys it when the bundle unloads its objects;
// loading the asset hands out the tree's root scene object itself, so handles, pools and
// scripts deal with a plain SceneObject.

#include "engine/content/asset.h"
#include "engine/content/asset_types.h"
#include "engine/content/bundle.h"
#include "engine/core/object.h"

namespace velde {

class SceneObject;

template <>
struct AssetTypeOf<SceneObject> {
    static constexpr std::string_view value = ObjectTemplateAsset::kTypeName;
};

class ObjectTemplate final : public Object {
public:
    explicit ObjectTemplate(SceneObject* root);
    ~ObjectTemplate() override;

    // Null once the engine that held the tree has shut down.
    SceneObject* root() const { return root_.get(); }

private:
    Ref<SceneObject> root_;
};

// The registry entry of the object template type, with its decoder.
AssetTypeInfo ObjectTemplateTypeInfo();

// What a load hands out for an object the bundle keeps: the root of an object template,
// the object itself for everything else.
Object* LoadedAssetObject(Object* kept);

}  // namespace velde
