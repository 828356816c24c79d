/*
 * Drives the velde executable over a temporary project and picks tagged lines out of its output.
 * Run works on what Pack wrote, so Pack has to come first, and again after later changes to the
 * project.
 */
#include "tests/support/velde_project.h"

#include <sstream>

namespace velde::test {

CommandOutcome Velde(const std::string& args, int timeoutSeconds) {
    return RunCommand(VELDE_EXECUTABLE, args, timeoutSeconds);
}

std::vector<std::string> TaggedLines(const std::string& output, const std::string& tag) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    // Only the first tag in a line counts: with tag "[T] ", "12 [T] ok" gives "ok".
    for (std::string line; std::getline(in, line);)
        if (size_t at = line.find(tag); at != std::string::npos)
            lines.push_back(line.substr(at + tag.size()));
    return lines;
}

VeldeProject::VeldeProject(std::optional<std::string> settings) : settings_(settings.has_value()) {
    Write("app_info.json", R"({"app_version": "1.0.0", "channel_name": "test"})");
    Write("HotUpdateConfig.json", R"({"CheckUpdate": false})");
    if (settings) Write("settings.json", *settings);
    // Writing a file creates its parents, so this makes persistent/ exist before the first run.
    dir_.Write("persistent/.keep", "");
}

std::filesystem::path VeldeProject::Write(const std::string& rel, const std::string& content) const {
    return dir_.Write("project/" + rel, content);
}

CommandOutcome VeldeProject::Pack() const {
    return Velde("pack '" + Path("project") + "' '" + Path("packaged") + "'");
}

CommandOutcome VeldeProject::Run(const std::string& extra) const {
    std::string args = "run --packaged '" + Path("packaged") + "' --persistent '" + Path("persistent") + "' ";
    // Path only builds the name; the file itself is expected from Pack.
    if (settings_) args += "--settings '" + Path("packaged/settings.json") + "' ";
    return Velde(args + extra);
}

}  // namespace velde::test
