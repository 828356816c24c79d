/*
 * Computes the content directories from the application's paths and keeps each in a slot of one
 * shared structure. The local paths build on one another, so asking for a deeper one first fills
 * the slots it depends on. Clearing the structure makes the next call compute them again.
 */
#include "framework/base/path_helper.h"

#include "engine/core/application.h"
#include "framework/base/const.h"
#include "framework/base/io.h"

#include <functional>
#include <optional>

namespace Framework {

namespace {

struct Cached {
    std::optional<std::string> dataPath, persistentDataPath, packagedAssetsPath, localRootPath, localAssetPath,
        localLuaBundlePath, localGamesourcePath;
};

Cached& Paths() {
    static Cached cached;
    return cached;
}

// Runs make only while the slot is empty. The reference returned points into the slot itself, not
// to a copy.
const std::string& Keep(std::optional<std::string>& slot, const std::function<std::string()>& make) {
    if (!slot) slot = make();
    return *slot;
}

std::string Slashed(std::string path) {
    NormalizeSlashes(path);
    return path;
}

}  // namespace

const std::string& PathHelper::dataPath() {
    return Keep(Paths().dataPath, [] { return Slashed(velde::Application::dataPath()); });
}

const std::string& PathHelper::persistentDataPath() {
    return Keep(Paths().persistentDataPath, [] { return Slashed(velde::Application::persistentDataPath()); });
}

const std::string& PathHelper::packagedAssetsPath() {
    return Keep(Paths().packagedAssetsPath, [] { return Slashed(velde::Application::streamingAssetsPath()); });
}

const std::string& PathHelper::localRootPath() {
    return Keep(Paths().localRootPath, [] { return IO::CombinePath(persistentDataPath(), Const::kLocalRootName); });
}

const std::string& PathHelper::localAssetPath() {
    return Keep(Paths().localAssetPath, [] { return IO::CombinePath(localRootPath(), Const::kAssetBasePath); });
}

const std::string& PathHelper::localLuaBundlePath() {
    return Keep(Paths().localLuaBundlePath, [] { return IO::CombinePath(localRootPath(), "assets/luabundle"); });
}

const std::string& PathHelper::localGamesourcePath() {
    return Keep(Paths().localGamesourcePath, [] { return IO::CombinePath(localRootPath(), "assets/gamesource"); });
}

// Emptying the slots destroys the kept strings, so references handed out earlier must not be used
// after this call.
void PathHelper::Reset() { Paths() = Cached{}; }

}  // namespace Framework
