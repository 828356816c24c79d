#pragma once
// The content project's grouping rules, read from "velde_pack.json" at the project root:
//
//   {
//     "rules":  [ {"prefix": "Assets/GameResources/UI/Common", "bundle": "ui_common"} ],
//     "lua":    "directory",          // or "single": every Lua source in one bundle
//     "ignore": [".psd", ".meta"],    // file extensions left out of the bundles
//     "types":  {".anim": "Velde.AnimationClip"}  // asset type by extension, over the defaults
//   }
//
// A file goes to the bundle of the longest rule prefix that contains it. Without a rule,
// Lua sources go to one bundle per first-level directory of "Assets/Lua" ("lua_ab" for the
// files directly in it, "lua_<dir>_ab" for the rest), and every other file to one bundle per
// directory, named after its path below "Assets" ("gameresources_ui_login_ab").

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde::pack {

inline constexpr std::string_view kProjectFileName = "velde_pack.json";

struct PackRule {
    std::string prefix;  // lower-cased project path, without a trailing '/'
    std::string bundle;  // bundle file name, ending with "_ab"
};

struct PackRules {
    std::vector<PackRule> rules;
    bool singleLuaBundle = false;
    std::vector<std::string> ignoredExtensions{".meta"};
    std::map<std::string, std::string> types;  // lower-cased extension -> full type name

    // Reads the project file; the defaults when there is none. nullopt (error set) when the
    // file is not valid JSON or has a field of the wrong shape.
    static std::optional<PackRules> Load(const std::filesystem::path& projectDir, std::string* error);

    bool Ignored(std::string_view projectPath) const;
    // The asset type of a project file: the project's own mapping, else the built-in one.
    std::string TypeFor(std::string_view projectPath) const;
    // The bundle file name for a project path such as "Assets/GameResources/UI/a.png".
    std::string BundleFor(std::string_view projectPath, bool luaSource) const;
};

// A bundle file name from free text: lower-case, every character other than a-z, 0-9 and
// '_' turned into '_', "_ab" appended unless present. Such names keep their offset wherever
// the file is installed.
std::string BundleFileName(std::string_view text);

}  // namespace velde::pack
