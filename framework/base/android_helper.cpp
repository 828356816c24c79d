/*
 * Maps asset paths onto the packaged directory and answers existence checks and whole-file reads
 * there. Each check or read first goes through Resolve, which strips the packaged prefix,
 * normalises the rest and refuses what leaves the root. A refused path and a missing file look
 * alike to the caller: false or nullopt.
 */
#include "framework/base/android_helper.h"

#include "framework/base/path_helper.h"
#include "framework/base/regular_file_index.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace Framework {

namespace {

// The file below the packaged root that a relative asset path names, or nullopt when the
// path is absolute or leaves the root.
std::optional<fs::path> Resolve(std::string_view path) {
    std::string rel = AndroidHelper::ToAssetRelativePath(path);
    // Normalising before the ".." test brings inner climbs to the front: "a/../../b" becomes
    // "../b" and is refused, while "a/../b" becomes "b" and passes.
    fs::path relative = fs::path(rel).lexically_normal();
    if (rel.empty() || relative.is_absolute() || relative.empty()) return std::nullopt;
    auto first = *relative.begin();
    if (first == "..") return std::nullopt;
    return fs::path(PathHelper::packagedAssetsPath()) / relative;
}

std::optional<std::string> ReadWhole(std::string_view path) {
    auto file = Resolve(path);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

std::string AndroidHelper::ToAssetRelativePath(std::string_view path) {
    std::string out(path);
    std::string prefix = PathHelper::packagedAssetsPath() + "/";
    // With an empty packaged path the prefix is just "/", and erasing that would strip every
    // separator.
    if (prefix.size() <= 1) return out;
    // The search resumes where the text was erased, so back-to-back prefixes are all removed.
    for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at))
        out.erase(at, prefix.size());
    return out;
}

bool AndroidHelper::isAssetExists(std::string_view path) {
    auto file = Resolve(path);
    std::error_code ec;
    return file && fs::is_regular_file(*file, ec);
}

std::vector<bool> AndroidHelper::areAssetsExist(const std::vector<std::string>& paths) {
    RegularFileIndex index;
    std::vector<bool> found;
    found.reserve(paths.size());
    for (const std::string& path : paths) {
        auto file = Resolve(path);
        found.push_back(file && index.Contains(*file));
    }
    return found;
}

std::optional<std::string> AndroidHelper::getAssetString(std::string_view path) { return ReadWhole(path); }

std::optional<std::string> AndroidHelper::getAssetBytes(std::string_view path) { return ReadWhole(path); }

}  // namespace Framework
