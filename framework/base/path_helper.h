#pragma once
// Where content lives: the read-only packaged assets directory and the writable local root
// directory (the persistent data directory joined with "resources"), which mirrors the
// packaged tree. Each value is computed on first use and then kept.

#include <string>

namespace Framework {

class PathHelper {
public:
    static const std::string& dataPath();
    static const std::string& persistentDataPath();
    static const std::string& packagedAssetsPath();
    static const std::string& localRootPath();
    // Ends with "/".
    static const std::string& localAssetPath();
    static const std::string& localLuaBundlePath();
    static const std::string& localGamesourcePath();

    // Forgets the kept values; the host and tests call it after changing the application's
    // directories.
    static void Reset();
};

}  // namespace Framework
