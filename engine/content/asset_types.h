#pragma once
// The asset-type registry: type name -> decoder.
//
// A bundle entry stores its type name as text, so new types need no format change: a
// subsystem registers a decoder for its type name, and entries of a type nobody registered
// still load as plain typed blobs. A request names the type it wants; an entry serves it when
// the entry's type is that type or derives from it, or when the requested type declares it
// can be decoded from the entry's type (a sprite from a texture).

#include "engine/core/object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

// The root of every asset type: a request for it (or for no type) takes any entry.
inline constexpr std::string_view kAnyAssetType = "Velde.Object";

// What a decoder gets: one verified entry of a bundle.
struct AssetSource {
    std::string_view path;      // lower-cased asset path (the table key)
    std::string_view assetPath; // the path as it was packed (original letter case)
    std::string_view typeName;  // the entry's stored type name
    std::string bytes;          // the entry's data
};

// Returns the new object, or null after logging why the data cannot be decoded.
using AssetDecoder = std::function<std::unique_ptr<Object>(AssetSource&)>;

// Whether entries of a type refer to other assets with {"$asset": ...} values (the content
// tool makes those references bundle dependencies).
enum class AssetReferences {
    None,      // opaque bytes, or the tool's own rule for the type
    Required,  // JSON that may refer to others; an entry that is not JSON fails the pack
    IfJson,    // followed when the entry is JSON, else none
};

struct AssetTypeInfo {
    std::string fullName;  // "Velde.TextAsset"
    std::string baseName;  // the type it derives from; kAnyAssetType for roots
    AssetDecoder decoder;
    std::vector<std::string> decodesFrom;  // other entry types this type can be made from
    // Project files with these extensions (lower case, with the dot: ".anim") pack as this
    // type, unless the content tool has a rule of its own for the extension.
    std::vector<std::string> extensions;
    AssetReferences references = AssetReferences::None;
};

class AssetTypeRegistry {
public:
    // Adds or replaces the type (replacing lets a subsystem swap a blob for a real decoder).
    // Register before loading; the registry is read without locks.
    static void Register(AssetTypeInfo info);
    static const AssetTypeInfo* Find(std::string_view fullName);
    // The type registered for a lower-cased extension with its dot; null when none is.
    static const AssetTypeInfo* FindByExtension(std::string_view extension);

    // Whether typeName is baseName or derives from it.
    static bool IsA(std::string_view typeName, std::string_view baseName);

    // The type an entry of entryType is decoded as for a request of `requested`: the entry's
    // own type when it is a `requested`, else `requested` when that type decodes from the
    // entry's type; nullopt when the entry cannot serve the request.
    static std::optional<std::string> ResolveType(std::string_view requested, std::string_view entryType);

    // Runs the decoder of typeName (the generic blob decoder for unregistered names).
    static std::unique_ptr<Object> Decode(std::string_view typeName, AssetSource& source);
};

// The engine name of an asset: the file name of its path without the extension.
std::string AssetNameFromPath(std::string_view assetPath);

}  // namespace velde
