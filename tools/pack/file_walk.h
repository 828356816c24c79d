#pragma once
// The pack's walk of a project's Assets folder, and the file names the bundle formats can carry.
//
// One rule for links: a link (to a file or a folder) whose target stays inside the project
// folder is followed, and its content is packed under the link's own path; a link that
// leaves the project, points nowhere, or leads back into a folder that contains it is
// refused. Nothing is left out without a word: every refused entry (such links, a folder
// that cannot be listed, a name the formats cannot carry) is an error that fails the pack,
// and every skipped one (a pipe, socket or device) a warning. Hidden files and folders and
// the files the project's rules ignore are left out as the rules say, silently.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde::pack {

// A file is found at PROJECT/<projectPath>, as reached (maybe through links).
struct WalkedFile {
    std::string projectPath;  // "Assets/GameResources/UI/a.png", '/'-separated
};

struct WalkOptions {
    std::filesystem::path project;
    // A file left out by the project's rules (called with its project path).
    std::function<bool(std::string_view projectPath)> ignored;
    // Each skipped entry; the walk goes on.
    std::function<void(const std::string& message)> warn;
    // Checked after each folder; true ends the walk (nullopt).
    std::function<bool()> stopRequested;
};

// Every file to pack, sorted by project path; nullopt when an entry was refused (each one
// logged as an error) or the walk was stopped.
std::optional<std::vector<WalkedFile>> WalkAssets(const WalkOptions& options);

// nullopt when a project path can be carried by the bundles and their records; else why
// not ("not UTF-8", "holds a backslash", ...).
std::optional<std::string> AssetNameProblem(std::string_view projectPath);

// The path for a log line: bytes that are not printable UTF-8 shown as \xNN.
std::string PrintablePath(std::string_view path);

}  // namespace velde::pack
