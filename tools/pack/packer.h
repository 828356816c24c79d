#pragma once
// The content build: a content project folder in, the packaged assets tree out.
//
//   PROJECT/Assets/Lua/**.lua        -> OUT/assets/luabundle/<name>_ab   (text, "<path>.lua.bytes")
//   PROJECT/Assets/**  (other files) -> OUT/assets/gamesource/<name>_ab
//   configuration records            -> OUT/assets/cfg_bundle_ab.cfg     (always plain)
//   bundle list for publishing       -> OUT/asset_bundle_list.json
//   app_info.json, HotUpdateConfig.json, version.json, settings.json -> OUT/ as they are
//
// Output depends only on the inputs: packing the same project twice gives the same bytes.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace velde::pack {

inline constexpr std::string_view kLuaBundleDir = "assets/luabundle";
inline constexpr std::string_view kResBundleDir = "assets/gamesource";
inline constexpr std::string_view kConfigBundlePath = "assets/cfg_bundle_ab.cfg";
inline constexpr std::string_view kBundleListFileName = "asset_bundle_list.json";

struct PackOptions {
    std::filesystem::path project;
    std::filesystem::path out;
    // Writes every bundle (not the configuration bundle) in the offset form.
    bool offset = false;
    // Refuses Lua sources that do not compile. Off only where broken scripts are the point
    // (tests of how the runtime reports them).
    bool checkLuaSources = true;
    // Called as the pack goes: stage "reading" after each project file, "writing" after
    // each bundle, with (done, total) of that stage.
    std::function<void(std::string_view stage, size_t done, size_t total)> progress;
    // Asked between files and bundles; true stops the pack (a failure) and leaves the
    // output as it was. The command sets it from SIGINT and SIGTERM.
    std::function<bool()> stopRequested;
};

struct PackSummary {
    size_t assets = 0;
    size_t bundles = 0;
    size_t warnings = 0;
};

// Errors and warnings are logged; nullopt when the pack failed. The new tree is written
// into a folder beside OUT and swapped in whole once complete, so OUT holds either its old
// tree or the new one, never a mix (see staged_output.h); OUT must be absent, empty or an
// earlier pack's output. The Assets walk follows links that stay inside the project and
// refuses every entry it cannot pack (see file_walk.h). A Lua source that does not compile
// fails the pack before anything is written; a root record that is not a JSON object is
// copied with a warning.
std::optional<PackSummary> PackProject(const PackOptions& options);

}  // namespace velde::pack
