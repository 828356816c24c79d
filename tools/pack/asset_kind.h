#pragma once
// Which asset type a project file becomes, by its extension.

#include <string>
#include <string_view>

namespace velde::pack {

// ".lua" sources become text assets (named "<file>.lua.bytes"); unknown extensions raw bytes.
std::string_view AssetTypeForFile(std::string_view fileName);

// How the tool reads {"$asset": ...} references out of an asset of a type.
enum class ReferenceScan {
    None,     // opaque bytes
    Required, // serialized object trees (templates, scenes): must be JSON
    IfJson,   // materials and data assets: followed when the file is JSON, else none
};
ReferenceScan ReferenceScanFor(std::string_view typeName);

// The lower-cased extension of a file name with its dot (".png"), or empty.
std::string LowerExtension(std::string_view fileName);

bool IsLuaSource(std::string_view fileName);

}  // namespace velde::pack
