#pragma once
// Asset references inside serialized object trees: JSON objects {"$asset": "Assets/..."}.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde::pack {

inline constexpr std::string_view kAssetReferenceKey = "$asset";
// The error FindAssetReferences gives for text that is not JSON.
inline constexpr std::string_view kNotJson = "not valid JSON";

// Every referenced path in document order (duplicates kept out), or nullopt with error set
// when the text is not JSON or a reference is not a string.
std::optional<std::vector<std::string>> FindAssetReferences(std::string_view jsonText, std::string* error);

}  // namespace velde::pack
