#pragma once
// Assets: engine objects decoded from bundle entries and owned by the bundle they came from.
//
// Every asset type has a full type name ("Velde.TextAsset"), which the resource cache keys
// use, and a short one ("TextAsset"), used in handle ids. The kinds that have no decoder of
// their own yet are typed blobs: they keep the stored bytes and their type name, so a later
// decoder can take over the same entries without a format change.

#include "engine/core/object.h"

#include <string>
#include <string_view>

namespace velde {

// The short form of a full type name: the part after the last '.'.
std::string_view ShortTypeName(std::string_view fullTypeName);

class Asset : public Object {
public:
    static constexpr std::string_view kTypeName = "Velde.Asset";

    // name: the engine name (the file name without extension); assetPath: the path as packed.
    Asset(std::string name, std::string typeName, std::string assetPath, std::string data);

    const std::string& typeName() const { return type_name_; }
    std::string_view shortTypeName() const { return ShortTypeName(type_name_); }
    const std::string& assetPath() const { return asset_path_; }
    // The stored bytes of the entry.
    const std::string& data() const { return data_; }

private:
    std::string type_name_;
    std::string asset_path_;
    std::string data_;
};

// Text or opaque bytes: scripts, configuration, schema texts.
class TextAsset : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.TextAsset";
    using Asset::Asset;
    const std::string& text() const { return data(); }
    const std::string& bytes() const { return data(); }
};

// Files of a kind the content tool does not know; readable like text assets.
class RawAsset : public TextAsset {
public:
    static constexpr std::string_view kTypeName = "Velde.RawAsset";
    using TextAsset::TextAsset;
};

// Typed entries whose decoders come with the subsystems that use them.
#define VELDE_BLOB_ASSET(Class, FullName)                    \
    class Class : public Asset {                             \
    public:                                                  \
        static constexpr std::string_view kTypeName = FullName; \
        using Asset::Asset;                                  \
    }

VELDE_BLOB_ASSET(ObjectTemplateAsset, "Velde.SceneObject");  // serialized object tree (JSON)
VELDE_BLOB_ASSET(SceneAsset, "Velde.Scene");                 // serialized scene (JSON)
VELDE_BLOB_ASSET(AudioClipAsset, "Velde.AudioClip");
VELDE_BLOB_ASSET(TextureAsset, "Velde.Texture");
VELDE_BLOB_ASSET(SpriteAsset, "Velde.Sprite");  // also decodable from a texture entry
VELDE_BLOB_ASSET(MaterialAsset, "Velde.Material");
VELDE_BLOB_ASSET(DataAsset, "Velde.DataAsset");

#undef VELDE_BLOB_ASSET

}  // namespace velde
