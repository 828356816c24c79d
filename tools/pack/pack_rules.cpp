/*
 * Decides, for a project path, whether the file is left out, which asset type it has and which
 * bundle it goes to. Load reads the settings once and stores prefixes and extensions in the lookup
 * form and bundle names in their final form, so the queries compare plain strings and do not check
 * the settings again. BundleFor tries the project's rules first, then the Lua grouping, then the
 * directory name.
 */
#include "tools/pack/pack_rules.h"

#include "engine/content/bundle.h"
#include "tools/pack/asset_kind.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velde::pack {

namespace {

constexpr std::string_view kLuaDir = "assets/lua/";

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap round and
    // substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string Directory(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace

std::string BundleFileName(std::string_view text) {
    std::string name;
    for (char c : NormalizeAssetPath(text)) {
        // Works on bytes, so a two-byte UTF-8 letter becomes two underscores. Different texts can
        // give one name: "ui/a" and "ui_a" both become "ui_a_ab", and their files then share a
        // bundle.
        bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name.push_back(word ? c : '_');
    }
    if (!EndsWith(name, "_ab")) name += "_ab";
    return name;
}

std::optional<PackRules> PackRules::Load(const std::filesystem::path& projectDir, std::string* error) {
    PackRules rules;
    std::filesystem::path file = projectDir / std::string(kProjectFileName);
    std::error_code ec;
    // A project without the file gets the member defaults: no rules, Lua bundles by directory and
    // only ".meta" ignored.
    if (!std::filesystem::exists(file, ec)) return rules;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        *error = fmt::format("{0}: cannot read the file", file.string());
        return std::nullopt;
    }
    // The last argument turns exceptions off; bad input, an empty file included, comes back as a
    // discarded value.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        *error = fmt::format("{0}: not a JSON object", file.string());
        return std::nullopt;
    }
    auto bad = [&](std::string_view what) {
        *error = fmt::format("{0}: {1}", file.string(), what);
        return std::nullopt;
    };
    if (auto it = json.find("rules"); it != json.end()) {
        if (!it->is_array()) return bad("\"rules\" must be an array");
        for (const auto& r : *it) {
            // r is const, and operator[] on a const object is undefined for a missing key, so
            // contains has to be asked first.
            if (!r.is_object() || !r.contains("prefix") || !r["prefix"].is_string() || !r.contains("bundle") ||
                !r["bundle"].is_string() || r["bundle"].get<std::string>().empty())
                return bad("each rule needs a string \"prefix\" and a non-empty string \"bundle\"");
            // BundleFor adds its own '/', so trailing ones are removed: "Assets/UI/" is kept as
            // "assets/ui".
            std::string prefix = NormalizeAssetPath(r["prefix"].get<std::string>());
            while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
            rules.rules.push_back({prefix, BundleFileName(r["bundle"].get<std::string>())});
        }
    }
    if (auto it = json.find("lua"); it != json.end()) {
        // A value that is not a string equals neither word and so ends in the error below.
        if (*it == "single") rules.singleLuaBundle = true;
        else if (*it != "directory") return bad("\"lua\" must be \"directory\" or \"single\"");
    }
    if (auto it = json.find("ignore"); it != json.end()) {
        if (!it->is_array()) return bad("\"ignore\" must be an array of extensions");
        for (const auto& e : *it) {
            if (!e.is_string()) return bad("\"ignore\" must be an array of extensions");
            std::string ext = NormalizeAssetPath(e.get<std::string>());
            if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
            // Added to the default ".meta", which stays in force whatever the project lists.
            rules.ignoredExtensions.push_back(ext);
        }
    }
    if (auto it = json.find("types"); it != json.end()) {
        if (!it->is_object()) return bad("\"types\" must map extensions to type names");
        for (const auto& [key, value] : it->items()) {
            std::string ext = NormalizeAssetPath(key);
            if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
            // One leading dot and no other dot or slash: ".anim" passes, while "." and ".tar.gz"
            // are refused.
            if (ext.size() < 2 || ext.find_first_of("./", 1) != std::string::npos || !value.is_string() ||
                value.get<std::string>().empty() || value.get<std::string>().size() > 0xFFFF)
                return bad(fmt::format("\"types\": \"{0}\" needs one extension and a non-empty type name", key));
            rules.types[ext] = value.get<std::string>();
        }
    }
    return rules;
}

// The packer asks once per extension and reuses the answer, so the result must depend on nothing
// else in the path.
std::string PackRules::TypeFor(std::string_view projectPath) const {
    if (auto it = types.find(LowerExtension(projectPath)); it != types.end()) return it->second;
    return std::string(AssetTypeForFile(projectPath));
}

// Asked of every file the walk finds: compared in the lookup form without making a copy.
bool PackRules::Ignored(std::string_view path) const {
    auto lookup = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c == '\\' ? '/' : c; };
    size_t slash = path.find_last_of("/\\");
    std::string_view file = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    // Hidden files and folders (editor and version-control droppings).
    if (file.empty() || file[0] == '.') return true;
    // Catches a hidden folder at any depth below the first, as in "Assets/.git/config". The bound
    // i + 1 also copes with an empty path.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (lookup(path[i]) == '/' && path[i + 1] == '.') return true;
    // Compares the end of the file name, so an entry may hold several dots. Only the file's side
    // is folded, since Load has already normalized the entries.
    for (const auto& ext : ignoredExtensions)
        if (file.size() >= ext.size() &&
            std::equal(ext.begin(), ext.end(), file.end() - ext.size(), [&](char e, char f) { return e == lookup(f); }))
            return true;
    return false;
}

std::string PackRules::BundleFor(std::string_view projectPath, bool luaSource) const {
    std::string path = NormalizeAssetPath(projectPath);
    const PackRule* best = nullptr;
    for (const auto& rule : rules) {
        // The added '/' keeps a rule for "assets/ui" from taking "assets/uikit/a.png"; the
        // equality test lets a rule name a single file.
        bool inside = rule.prefix.empty() || path == rule.prefix || StartsWith(path, rule.prefix + "/");
        // The strict comparison means that of two rules with the same prefix the first one listed
        // wins.
        if (inside && (!best || rule.prefix.size() > best->prefix.size())) best = &rule;
    }
    // With no rules the packer asks once per folder, so from here on the answer may depend on the
    // folder and luaSource but not on the file name.
    if (best) return best->bundle;
    if (luaSource && StartsWith(path, kLuaDir)) {
        std::string_view rest = std::string_view(path).substr(kLuaDir.size());
        size_t slash = rest.find('/');
        // "assets/lua/battle/skill/a.lua" leaves "battle/skill/a.lua" and goes to "lua_battle_ab";
        // a file directly in the Lua folder has no slash left and goes to "lua_ab".
        if (singleLuaBundle || slash == std::string_view::npos) return "lua_ab";
        return BundleFileName(fmt::format("lua_{0}", rest.substr(0, slash)));
    }
    std::string dir = Directory(path);
    // Drops the 7 characters of "assets/", so "assets/gameresources/ui/a.png" gives
    // "gameresources_ui_ab". Files directly in Assets go to "assets_ab".
    if (StartsWith(dir, "assets/")) dir = dir.substr(7);
    else if (dir == "assets") dir = "assets";
    return BundleFileName(dir.empty() ? "root" : dir);
}

}  // namespace velde::pack
