#pragma once
// The static helpers the scripts use most: content paths, files below the local root
// directory, constants and build switches, MD5 digests, the preference store, and a few
// scene helpers.
//
// File helpers never throw (except MD5SumFile): they log one warning and return false, an
// empty text or an empty map.

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velde {
class SceneObject;
class Transform;
}  // namespace velde

namespace Framework {

class Util {
public:
    // The part of asset paths that GetAssetLuaTxtFilePath replaces.
    inline static std::string _assetsLuaDir = "Lua";

    // Joins with exactly one "/" between neighbours ("a/" + "/b" = "a/b"); "\\" becomes "/".
    static std::string CombinePath(std::vector<std::string> args);
    template <typename... Parts>
    static std::string CombinePath(std::string_view first, Parts&&... rest) {
        return CombinePath(std::vector<std::string>{std::string(first), std::string(rest)...});
    }

    // Content lookup: the local root directory's copy when it exists, else the packaged one.
    static std::string GetRealAssetsPathByFile(std::string_view fileName);
    static std::string GetPackagedAssetsPathByFile(std::string_view fileName);
    static std::string GetPersidentAssetsRootPath();
    static std::string GetPersidentAssetsPathByFile(std::string_view fileName);
    // The path relative to the local root directory, else to the packaged directory, else "".
    static std::string GetRelativePathOfAssetsPath(std::string_view fullPath);

    // Files (the "Persident" spelling is part of the script API).
    static bool CheckPersidentPathFileExist(const std::string& filePath);
    static std::string ReadPersidentPathRawText(const std::string& filePath);
    // Replaces the file as a whole: the text goes to a sibling file that is then renamed over
    // the target, so a crash never leaves a torn or missing file. The directory must exist.
    static bool SavePersidentPathFile(const std::string& targetFilePath, std::string_view content);
    static bool RemovePersidentPathFile(const std::string& filePath);
    static bool RenamePersidentPathFile(const std::string& sourceFilePath, const std::string& targetFilePath);
    // Creates the directory with its parents when missing; a failure is a warning.
    static void CreatePersidentPathDir(const std::string& targetDir);
    // File name -> full path, breadth first; the first file met keeps a repeated name.
    static std::map<std::string, std::string> WalkPersidentPathFiles(const std::string& targetDir);

    // Constants.
    static std::string GetLuaBundleDir();
    static std::string GetResBundleDir();
    static std::string GetShaderBundleDir();
    static std::string GetAssetBasePath();
    static std::string GetCfgBundleName();
    static std::string GetAssetBundleConfigFilePostfixe();
    static std::string GetLocalRootName();

    // Build switches.
    static bool IsOpenHotUpdate() { return true; }
    static bool IsOpenDebug() { return true; }
    static bool IsUseInternal() { return false; }

    // Every "Lua" becomes "LuaBundle".
    static std::string GetAssetLuaTxtFilePath(std::string_view assetTxtPath);

    // The current App's re-initialisation and flag (nothing / false without an App).
    static void AppReInitGame(bool needCheckPreHotUpdate);
    static bool GetNeedCheckPreHotUpdate();

    // MD5 as 32 lowercase hex digits. MD5SumFile throws std::runtime_error
    // ("MD5SumFile() Fail, Error:" + reason) when the file cannot be read.
    static std::string GetMd5(std::string_view source);
    static std::string GetMd5(const std::vector<uint8_t>& data);
    static std::string MD5SumFile(const std::string& filePath);

    // The engine's preference store, one call each.
    static void PrefsSetInt(const std::string& key, int value);
    static int PrefsGetInt(const std::string& key, int defaultValue = 0);
    static void PrefsSetString(const std::string& key, const std::string& value);
    static std::string PrefsGetString(const std::string& key, const std::string& defaultValue = "");
    static void PrefsSetFloat(const std::string& key, float value);
    static float PrefsGetFloat(const std::string& key, float defaultValue = 0.0f);
    static void PrefsDeleteAll();
    static void PrefsDeleteKey(const std::string& key);
    static bool PrefsHasKey(const std::string& key);
    static void PrefsSave();

    // Scene helpers.
    // The layer of that name on obj and, when recursively, on every descendant.
    static void SetLayer(velde::SceneObject* obj, const std::string& layerName, bool recursively);
    // parent's child at childName ("a/b" allowed), else with recursively the first hit below
    // each child in order; null when nothing matches.
    static velde::Transform* FindChild(velde::Transform* parent, const std::string& childName, bool recursively);
    // Removes the ideographic space U+3000 from both ends.
    static std::string TrimChineseSpace(std::string_view str);
    static glm::quat QuaternionEuler(float x, float y, float z);
    static glm::quat QuaternionAngleAxis(float angle, float x, float y, float z);
    static void ApplicationQuit();

    // JSON of a record with to_json/from_json; pretty-printed with an indent of 1.
    template <typename T>
    static std::string Object2Json(const T& obj) {
        return nlohmann::json(obj).dump(1);
    }
    template <typename T>
    static T Json2Object(std::string_view content) {
        return nlohmann::json::parse(content).get<T>();
    }
};

}  // namespace Framework
