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
//
// With a state file the pack is incremental: the file records what the last pack read and
// wrote (each source's size, times and inode, its references, each bundle's sources and the
// written file's identity). Sources whose file is as recorded are not read again, and a bundle
// none of whose sources changed is taken over from the earlier output as it is (hard-linked).
// The output is the same, byte for byte, as a full pack of the project; whatever the state
// file cannot vouch for (another output folder, other options or rules, a bundle file that
// changed since) is packed in full.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The incremental pack's record (see above); empty: a full pack that records nothing.
    // Rewritten after every successful pack; a missing or unreadable one means a full pack.
    std::filesystem::path statePath;
};

// What a pack wrote, bundle by bundle, and how each bundle compares with the one the output
// folder held before (the last pack).
struct BundleReport {
    enum class Change { Added, Changed, Unchanged };
    std::string path;                       // "assets/gamesource/ui_ab", relative to OUT
    std::string name;                       // "ui_ab"
    uint64_t size = 0;
    std::string md5;
    std::vector<std::string> assets;        // project paths ("Assets/Lua/Game/Foo.lua"), sorted
    std::vector<std::string> dependencies;  // bundle names, in load order
    Change change = Change::Added;
    bool rebuilt = true;                    // false: taken over from the earlier output
    // Against the last pack's bundle of the same path (project paths).
    std::vector<std::string> assetsAdded, assetsRemoved, assetsChanged;
};

struct PackSummary {
    size_t assets = 0;
    size_t bundles = 0;
    size_t warnings = 0;
    // Whether a usable state file let the pack skip unchanged sources and bundles.
    bool incremental = false;
    size_t sourcesRead = 0;     // project files read (all of them in a full pack)
    size_t bundlesRebuilt = 0;  // bundles built again (the rest were taken over)
    uint64_t totalSize = 0;     // of the bundles
    double seconds = 0;
    std::vector<BundleReport> bundleReports;  // in "abs" order: luabundle, then gamesource
    std::vector<std::string> removedBundles;  // paths the last pack wrote and this one did not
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
