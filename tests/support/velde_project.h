#pragma once
// A game project in a temporary directory, laid out the way the end-to-end tests pack and run
// it with the real velde executable:
//   project/      the sources, with the standard records (app_info.json, HotUpdateConfig.json
//                 and, when given, settings.json) written at construction
//   packaged/     what Pack() writes
//   persistent/   the run's data folder
// Anything else a test needs (an input timeline, screenshots) goes next to them in dir().

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velde::test {

// Runs the velde executable of this build with `args`.
CommandOutcome Velde(const std::string& args, int timeoutSeconds = 120);

// The rest of every output line holding `tag`, after the tag, in order.
std::vector<std::string> TaggedLines(const std::string& output, const std::string& tag);

class VeldeProject {
public:
    // `settings` is the project's settings.json; without it the project has none, and Run()
    // passes no --settings.
    explicit VeldeProject(std::optional<std::string> settings = std::nullopt);

    const TempDir& dir() const { return dir_; }
    // A path below the temporary directory, as a string for command lines.
    std::string Path(const std::string& rel) const { return (dir_ / rel).string(); }
    // Writes a file below project/.
    std::filesystem::path Write(const std::string& rel, const std::string& content) const;

    // `velde pack project packaged`.
    CommandOutcome Pack() const;
    // `velde run` on packaged/ with persistent/ (and the packed settings.json when the project
    // has settings), then `extra`.
    CommandOutcome Run(const std::string& extra) const;

private:
    TempDir dir_;
    bool settings_ = false;
};

}  // namespace velde::test
