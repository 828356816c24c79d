#include "tools/pack/asset_kind.h"

#include "engine/content/asset.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velde::pack {

namespace {

std::string LowerExtension(std::string_view fileName) {
    size_t slash = fileName.find_last_of('/');
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(fileName.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

std::string_view AssetTypeForFile(std::string_view fileName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
        {".lua", TextAsset::kTypeName},
        {".txt", TextAsset::kTypeName},
        {".json", TextAsset::kTypeName},
        {".bytes", TextAsset::kTypeName},
        {".xml", TextAsset::kTypeName},
        {".csv", TextAsset::kTypeName},
        {".prefab", ObjectTemplateAsset::kTypeName},
        {".velde", SceneAsset::kTypeName},
        {".wav", AudioClipAsset::kTypeName},
        {".ogg", AudioClipAsset::kTypeName},
        {".png", TextureAsset::kTypeName},
        {".jpg", TextureAsset::kTypeName},
        {".jpeg", TextureAsset::kTypeName},
        {".mat", MaterialAsset::kTypeName},
        {".asset", DataAsset::kTypeName},
    }};
    std::string ext = LowerExtension(fileName);
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return RawAsset::kTypeName;
}

bool HasAssetReferences(std::string_view fileName) {
    std::string ext = LowerExtension(fileName);
    return ext == ".prefab" || ext == ".velde";
}

bool IsLuaSource(std::string_view fileName) { return LowerExtension(fileName) == ".lua"; }

}  // namespace velde::pack
