#pragma once
// Which asset type a project file becomes, by its extension.

#include <string>
#include <string_view>

namespace velde::pack {

// ".lua" sources become text assets (named "<file>.lua.bytes"); unknown extensions raw bytes.
std::string_view AssetTypeForFile(std::string_view fileName);

// Whether the file is a serialized object tree whose asset references the tool follows.
bool HasAssetReferences(std::string_view fileName);

bool IsLuaSource(std::string_view fileName);

}  // namespace velde::pack
