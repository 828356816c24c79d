/*
 * Implements the base asset, which takes over its strings by move, and the shortening of type
 * names.
 */
#include "engine/content/asset.h"

namespace velde {

// The result points into the argument, so it must not outlive that string.
std::string_view ShortTypeName(std::string_view fullTypeName) {
    size_t dot = fullTypeName.rfind('.');
    return dot == std::string_view::npos ? fullTypeName : fullTypeName.substr(dot + 1);
}

Asset::Asset(std::string name, std::string typeName, std::string assetPath, std::string data)
    : Object(std::move(name)),
      type_name_(std::move(typeName)),
      asset_path_(std::move(assetPath)),
      data_(std::move(data)) {}

}  // namespace velde
