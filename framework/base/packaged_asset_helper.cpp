/*
 * Forwards each query about packaged assets unchanged to AndroidHelper, so callers do not depend
 * on the platform layer directly. Optional results pass through as they are, and the caller has to
 * handle an empty one.
 */
#include "framework/base/packaged_asset_helper.h"

#include "framework/base/android_helper.h"

namespace Framework {

bool PackagedAssetHelper::IsAssetExists(std::string_view path) { return AndroidHelper::isAssetExists(path); }

std::vector<bool> PackagedAssetHelper::AreAssetsExist(const std::vector<std::string>& paths) {
    return AndroidHelper::areAssetsExist(paths);
}

std::optional<std::string> PackagedAssetHelper::GetAssetString(std::string_view path) {
    return AndroidHelper::getAssetString(path);
}

std::optional<std::string> PackagedAssetHelper::GetAssetBytes(std::string_view path) {
    return AndroidHelper::getAssetBytes(path);
}

}  // namespace Framework
