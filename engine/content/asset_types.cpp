/*
 * Keeps a table of asset types by full name and uses it to choose and run decoders. The table is
 * built with the built-in types on first use, and Register adds to it or replaces entries.
 * ResolveType decides which type a stored entry should be decoded as, and Decode then runs that
 * type's decoder or falls back to a generic asset.
 */
#include "engine/content/asset_types.h"

#include "engine/content/asset.h"
#include "engine/content/serialized_template.h"

#include <map>

namespace velde {

namespace {

// The decoder moves the bytes out of the source, so a source can be decoded once. No extensions
// are set, so FindByExtension does not match these types.
template <typename T>
AssetTypeInfo Blob(std::string_view base = kAnyAssetType, std::vector<std::string> from = {}) {
    AssetTypeInfo info;
    info.fullName = std::string(T::kTypeName);
    info.baseName = std::string(base);
    info.decoder = [](AssetSource& src) -> std::unique_ptr<Object> {
        return std::make_unique<T>(AssetNameFromPath(src.assetPath), std::string(T::kTypeName),
                                   std::string(src.assetPath), std::move(src.bytes));
    };
    info.decodesFrom = std::move(from);
    return info;
}

std::map<std::string, AssetTypeInfo, std::less<>> MakeBuiltins() {
    std::map<std::string, AssetTypeInfo, std::less<>> types;
    // Taken by value because elements of an initializer list are const and could not be moved
    // from.
    for (auto info : {Blob<TextAsset>(), Blob<RawAsset>(TextAsset::kTypeName), ObjectTemplateTypeInfo(),
                      Blob<SceneAsset>(), Blob<AudioClipAsset>(), Blob<TextureAsset>(),
                      Blob<SpriteAsset>(kAnyAssetType, {std::string(TextureAsset::kTypeName)}),
                      Blob<MaterialAsset>(), Blob<DataAsset>()}) {
        types.emplace(info.fullName, std::move(info));
    }
    return types;
}

std::map<std::string, AssetTypeInfo, std::less<>>& Types() {
    static auto types = MakeBuiltins();
    return types;
}

// Entries of a type nobody registered keep their bytes and their type name.
const AssetDecoder& GenericDecoder() {
    static const AssetDecoder decoder = [](AssetSource& src) -> std::unique_ptr<Object> {
        return std::make_unique<Asset>(AssetNameFromPath(src.assetPath), std::string(src.typeName),
                                       std::string(src.assetPath), std::move(src.bytes));
    };
    return decoder;
}

}  // namespace

void AssetTypeRegistry::Register(AssetTypeInfo info) {
    std::string name = info.fullName;
    Types().insert_or_assign(std::move(name), std::move(info));
}

// The pointer stays valid when other types are registered, since map nodes do not move;
// registering the same name again changes the entry it points to.
const AssetTypeInfo* AssetTypeRegistry::Find(std::string_view fullName) {
    auto& types = Types();
    auto it = types.find(fullName);
    return it == types.end() ? nullptr : &it->second;
}

const AssetTypeInfo* AssetTypeRegistry::FindByExtension(std::string_view extension) {
    if (extension.empty()) return nullptr;
    // Walks the types in name order, so if two claim an extension, the alphabetically first wins.
    // The comparison is exact, including case.
    for (const auto& [name, info] : Types())
        for (const auto& e : info.extensions)
            if (e == extension) return &info;
    return nullptr;
}

// Climbs from a type through its bases: "Velde.RawAsset" is a "Velde.TextAsset" after one step.
// The name is compared before the lookup, so an unregistered type still matches itself.
bool AssetTypeRegistry::IsA(std::string_view typeName, std::string_view baseName) {
    if (baseName.empty() || baseName == kAnyAssetType) return true;
    // Bounded walk: a registration loop (A derives from B, B from A) must not hang a load.
    for (int depth = 0; depth < 32 && !typeName.empty(); ++depth) {
        if (typeName == baseName) return true;
        const AssetTypeInfo* info = Find(typeName);
        if (!info) return false;
        typeName = info->baseName;
    }
    return false;
}

std::optional<std::string> AssetTypeRegistry::ResolveType(std::string_view requested,
                                                          std::string_view entryType) {
    // The entry's own type wins when it already fits, so asking for a TextAsset on a RawAsset
    // entry gives RawAsset.
    if (IsA(entryType, requested)) return std::string(entryType);
    if (const AssetTypeInfo* wanted = Find(requested); wanted && wanted->decoder) {
        // Otherwise the requested type may convert: a Sprite request on a Texture entry gives
        // "Velde.Sprite", while a Material request on it gives nullopt.
        for (const auto& from : wanted->decodesFrom)
            if (IsA(entryType, from)) return std::string(requested);
    }
    return std::nullopt;
}

std::unique_ptr<Object> AssetTypeRegistry::Decode(std::string_view typeName, AssetSource& source) {
    const AssetTypeInfo* info = Find(typeName);
    return info && info->decoder ? info->decoder(source) : GenericDecoder()(source);
}

std::string AssetNameFromPath(std::string_view assetPath) {
    size_t slash = assetPath.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? assetPath : assetPath.substr(slash + 1);
    size_t dot = file.rfind('.');
    // "Assets/Audio/a.wav" gives "a" and "x.tar.gz" gives "x.tar". A leading dot is not an
    // extension, so ".config" stays whole instead of becoming empty.
    return std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

}  // namespace velde
