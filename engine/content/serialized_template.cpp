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
        // instead of being read without end. Every template on the loop is refused, not only
        // the innermost read: the outer ones would otherwise be kept with a dangling field.
        struct Reading {
            std::string key;
            bool onLoop = false;
        };
        static std::vector<Reading> reading;
        std::string key(src.path);
        auto found = std::find_if(reading.begin(), reading.end(), [&](const Reading& r) { return r.key == key; });
        if (found != reading.end()) {
            for (auto it = found; it != reading.end(); ++it) it->onLoop = true;
            Log::Error("Failed to read {0}: the template refers to itself", src.assetPath);
            return nullptr;
        }
        reading.push_back({key, false});
        struct Pop {
            ~Pop() { reading.pop_back(); }
        } pop;
        SceneObject* root = ReadObjectTemplate(std::string_view(src.bytes), src.assetPath,
                                               AssetNameFromPath(src.assetPath));
        if (root && reading.back().onLoop) {
            DestroyImmediate(root);
            root = nullptr;
        }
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
