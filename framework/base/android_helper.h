#pragma once
// Reads files of the packaged assets directory, the way the phone build reads them from
// inside its package: by a path relative to the package's asset root, which is the packaged
// directory with its prefix and "/" removed.
//
// The headless host's packaged directory is an ordinary read-only directory, so this reads
// it with plain file access. As on the phone, nothing outside the asset root can be named: a
// path that climbs out of it ("..") or stays absolute is not found.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Framework {

class AndroidHelper {
public:
    static bool isAssetExists(std::string_view path);
    // isAssetExists of each path, in order; each directory of the package is read once.
    static std::vector<bool> areAssetsExist(const std::vector<std::string>& paths);
    static std::optional<std::string> getAssetString(std::string_view path);
    static std::optional<std::string> getAssetBytes(std::string_view path);

    // path with every occurrence of the packaged directory followed by "/" removed.
    static std::string ToAssetRelativePath(std::string_view path);
};

}  // namespace Framework
