#pragma once
// `velde run --project DIR [--cache DIR] [--watch]`: runs a content project from its sources.
// The project is packed into the cache (beside it unless given: "<project>.velde-cache"),
// incrementally, so only the bundles whose files changed since the last run are built again;
// the app's data directory is the cache's "persistent" unless --persistent names one, and the
// project's settings.json is the settings file unless --settings names one. With --watch, a
// change to a file of the project packs again and re-initialises the game in the same process
// (the boot object's soft restart); a pack that fails (a script that does not compile) is
// reported and the game goes on with what it had.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace velde {
struct HostOptions;
}

namespace velde::app {

struct ProjectRun {
    std::string project;  // empty: run a packaged tree (--packaged)
    std::string cache;
    bool watch = false;
};

void AddProjectOptions(CLI::App& cmd, const std::shared_ptr<ProjectRun>& run);

// Packs the project into the cache and points options at the result (packaged, persistent
// and settings, where the command line left them empty); adds the watcher with --watch.
// False, after the error lines, when the project cannot be packed or the cache used.
bool PrepareProjectRun(const ProjectRun& run, HostOptions& options);

}  // namespace velde::app
