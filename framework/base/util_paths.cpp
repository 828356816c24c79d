/*
 * Builds and takes apart content paths over two roots, the local root directory and the packaged
 * assets, with the local one tried first. GetRealAssetsPathByFile asks the disk which copy to use,
 * while the rest join, cut or return strings.
 */
#include "framework/base/const.h"
#include "framework/base/io.h"
#include "framework/base/path_helper.h"
#include "framework/base/util.h"

#include <filesystem>

namespace Framework {

std::string Util::CombinePath(std::vector<std::string> args) {
    // The views point into args, which this call owns until JoinPath has returned.
    std::vector<std::string_view> parts(args.begin(), args.end());
    return JoinPath(parts, PathJoinRule::OneSlash);
}

std::string Util::GetRealAssetsPathByFile(std::string_view fileName) {
    std::string local = IO::CombinePath(PathHelper::localRootPath(), fileName);
    std::error_code ec;
    if (std::filesystem::is_regular_file(local, ec)) return local;
    // The packaged path is returned without a look at the disk, so a result doesn't prove that the
    // file exists.
    return IO::CombinePath(PathHelper::packagedAssetsPath(), fileName);
}

std::string Util::GetPackagedAssetsPathByFile(std::string_view fileName) {
    return IO::CombinePath(PathHelper::packagedAssetsPath(), fileName);
}

std::string Util::GetPersidentAssetsRootPath() { return PathHelper::localRootPath(); }

std::string Util::GetPersidentAssetsPathByFile(std::string_view fileName) {
    return IO::CombinePath(PathHelper::localRootPath(), fileName);
}

std::string Util::GetRelativePathOfAssetsPath(std::string_view fullPath) {
    if (auto rel = IO::ExtractPath(fullPath, PathHelper::localRootPath())) return *rel;
    return IO::ExtractPath(fullPath, PathHelper::packagedAssetsPath()).value_or(std::string());
}

std::string Util::GetLuaBundleDir() { return Const::LuaBundleDir; }
std::string Util::GetResBundleDir() { return Const::ResBundleDir; }
std::string Util::GetShaderBundleDir() { return Const::ShaderBundleDir; }
std::string Util::GetAssetBasePath() { return Const::kAssetBasePath; }
std::string Util::GetCfgBundleName() { return Const::cfgBundleName; }
std::string Util::GetAssetBundleConfigFilePostfixe() { return Const::kAssetBundleConfigFilePostfix; }
std::string Util::GetLocalRootName() { return Const::kLocalRootName; }

std::string Util::GetAssetLuaTxtFilePath(std::string_view assetTxtPath) {
    std::string out;
    const std::string& from = _assetsLuaDir;
    // An empty search text would match at pos without moving it on, and the loop would never end.
    if (from.empty()) return std::string(assetTxtPath);
    size_t pos = 0;
    while (true) {
        size_t hit = assetTxtPath.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(assetTxtPath.substr(pos, hit - pos));
        out += Const::DirNameOfLuaBundle;
        // The search resumes behind the match in the source, so the inserted name, which itself
        // contains "Lua", is not replaced again. "Lua/a/Lua.txt" matches at 0 and 6, and the tail
        // ".txt" is appended after the loop.
        pos = hit + from.size();
    }
    out.append(assetTxtPath.substr(pos));
    return out;
}

}  // namespace Framework
