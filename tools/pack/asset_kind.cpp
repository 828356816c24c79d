/*
 * Maps file extensions to asset type names, and type names to the way their references are read.
 * AssetTypeForFile tries a fixed table, then the asset type registry, and falls back to raw bytes;
 * ReferenceScanFor asks the registry's record first and then tests the type against four known
 * ones. Both run RegisterModuleTypes before they query the registry, so that the modules' types
 * can be found there.
 */
#include "tools/pack/asset_kind.h"

#include "engine/animation/animator.h"
#include "engine/content/asset.h"
#include "engine/content/asset_types.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace velde::pack {

std::string LowerExtension(std::string_view fileName) {
    size_t slash = fileName.find_last_of('/');
    size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder: "Art.v2/readme" has no extension, while
    // "main.lua.bytes" gives ".bytes".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(fileName.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

namespace {

// The engine modules whose asset types the tool packs by extension.
void RegisterModuleTypes() {
    // A function-local static is initialised once, even with several threads calling, so the types
    // are registered a single time.
    static const bool registered = [] {
        RegisterAnimationTypes();
        RegisterRenderTypes();
        ui::RegisterUITypes();
        return true;
    }();
    (void)registered;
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
    // The table wins over the registry, so a module cannot claim an extension listed here.
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    RegisterModuleTypes();
    if (const AssetTypeInfo* info = AssetTypeRegistry::FindByExtension(ext)) return info->fullName;
    return RawAsset::kTypeName;
}

ReferenceScan ReferenceScanFor(std::string_view typeName) {
    RegisterModuleTypes();
    if (const AssetTypeInfo* info = AssetTypeRegistry::Find(typeName)) {
        if (info->references == AssetReferences::Required) return ReferenceScan::Required;
        if (info->references == AssetReferences::IfJson) return ReferenceScan::IfJson;
    }
    // Reached for types the registry does not know, or whose record asks for neither scan.
    if (AssetTypeRegistry::IsA(typeName, ObjectTemplateAsset::kTypeName) ||
        AssetTypeRegistry::IsA(typeName, SceneAsset::kTypeName))
        return ReferenceScan::Required;
    if (AssetTypeRegistry::IsA(typeName, MaterialAsset::kTypeName) ||
        AssetTypeRegistry::IsA(typeName, DataAsset::kTypeName))
        return ReferenceScan::IfJson;
    return ReferenceScan::None;
}

bool IsLuaSource(std::string_view fileName) { return LowerExtension(fileName) == ".lua"; }

}  // namespace velde::pack
