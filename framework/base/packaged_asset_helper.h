#pragma once
// Files inside the packaged assets directory, which is not an ordinary file tree on the
// phone; every call goes through AndroidHelper. Paths may be given with the packaged
// directory in front or relative to it.

#include <optional>
#include <string>
#include <string_view>

namespace Framework {

class PackagedAssetHelper {
public:
    static bool IsAssetExists(std::string_view path);
    static std::optional<std::string> GetAssetString(std::string_view path);
    static std::optional<std::string> GetAssetBytes(std::string_view path);
};

}  // namespace Framework
