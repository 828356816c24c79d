#include "engine/content/serialized_template.h"

#include "engine/content/serialized_object.h"
#include "engine/core/destroy.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <algorithm>
#include <string>
#include <vector>

namespace velde {

ObjectTemplate::ObjectTemplate(SceneObject* root) : Object(root ? root->name() : std::string()), root_(root) {}

ObjectTemplate::~ObjectTemplate() {
    // An engine that already shut down took the tree with it.
    if (SceneObject* root = root_.get()) DestroyImmediate(root);
}

AssetTypeInfo ObjectTemplateTypeInfo() {
    AssetTypeInfo info;
    info.fullName = std::string(ObjectTemplateAsset::kTypeName);
    info.baseName = std::string(kAnyAssetType);
    info.decoder = [](AssetSource& src) -> std::unique_ptr<Object> {
        // A template may refer to other templates; one that leads back to itself is refused
        // instead of being read without end.
        static std::vector<std::string> reading;
        std::string key(src.path);
        if (std::find(reading.begin(), reading.end(), key) != reading.end()) {
            Log::Error("Failed to read {0}: the template refers to itself", src.assetPath);
            return nullptr;
        }
        reading.push_back(key);
        SceneObject* root = ReadObjectTemplate(std::string_view(src.bytes), src.assetPath,
                                               AssetNameFromPath(src.assetPath));
        reading.pop_back();
        if (!root) return nullptr;
        return std::make_unique<ObjectTemplate>(root);
    };
    return info;
}

Object* LoadedAssetObject(Object* kept) {
    if (auto* t = dynamic_cast<ObjectTemplate*>(kept)) return t->root();
    return kept;
}

}  // namespace velde
