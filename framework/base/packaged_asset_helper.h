#pragma once
// Files inside the packaged assets directory, which is not an ordinary file tree on the
// phone; every call goes through AndroidHelper. Paths may be given with the packaged
// directory in front or relative to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Framework {

class PackagedAssetHelper {
public:
    static bool IsAssetExists(std::string_view path);
    // IsAssetExists of each path, in order, for a check of many files at once.
    static std::vector<bool> AreAssetsExist(const std::vector<std::string>& paths);
    static std::optional<std::string> GetAssetString(std::string_view path);
    static std::optional<std::string> GetAssetBytes(std::string_view path);
};

}  // namespace Framework
