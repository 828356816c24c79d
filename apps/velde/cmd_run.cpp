/*
 * Turns the command line of a run into HostOptions and hands them to RunHost, whose result becomes
 * the exit code. The setup function runs before parsing, so it only binds options to shared
 * storage and returns an action that reads that storage later. The action first settles the
 * directories, either from a project or from the two explicit options, then checks the screen size
 * and sets the log level before the host starts. Replay and sound options take part by adding
 * observers to the same HostOptions.
 */
#include "apps/velde/command.h"
#include "apps/velde/run_audio.h"
#include "apps/velde/run_debug_draw.h"
#include "apps/velde/run_pictures.h"
#include "apps/velde/run_project.h"

#include "framework/app/framework_boot.h"
#include "framework/base/const.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/host/host.h"
#include "engine/host/input.h"
#include "engine/host/messages.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// "1280x720" -> width, height.
bool ParseScreen(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // The fourth conversion exists only to detect trailing text: "1280x720" converts three items,
    // "1280x720p" four and "1280" one, and only three is accepted. The results go to locals first,
    // so a rejected text leaves the caller's width and height untouched.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w <= 0 ||
        h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

velde::app::CommandSetup SetupRun = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto options = std::make_shared<velde::HostOptions>();
    auto screen = std::make_shared<std::string>();
    auto quiet = std::make_shared<bool>(false);
    // Both directories are required (unless a project is run, whose cache holds them): a
    // default would quietly run the app in the working directory and write its data there.
    auto project = std::make_shared<velde::app::ProjectRun>();
    auto* packaged = cmd.add_option("--packaged", options->packagedDir, "Packaged assets directory");
    auto* persistent = cmd.add_option("--persistent", options->persistentDir,
                   "Persistent data directory (writable; with --project, default: in the cache)");
    velde::app::AddProjectOptions(cmd, project);
    // Looks up --project by name, so it has to come after AddProjectOptions has added that option.
    packaged->excludes("--project");
    cmd.add_option("--settings", options->settingsFile, "JSON settings file");
    cmd.add_option("--frames", options->frames, "Frames to run (0: until the app quits)");
    cmd.add_option("--fps", options->fps, "Target frame rate (0: as fast as possible)")->capture_default_str();
    cmd.add_option("--screen", *screen, "Screen size, WIDTHxHEIGHT");
    cmd.add_option("--device-model", options->deviceModel, "Device model reported to the app");
    cmd.add_flag("--quiet", *quiet, "Only log warnings and errors");
    // The observer is created while the command line is parsed, so it is already in the list when
    // the action runs.
    cmd.add_option_function<std::string>(
           "--messages",
           [options](const std::string& path) { options->observers.push_back(velde::MakeMessageObserver(path)); },
           "Replay messages from outside the game (a JSON list of {frame, object, message, value})")
        ->type_name("FILE");
    cmd.add_option_function<std::string>(
           "--input",
           [options](const std::string& path) { options->observers.push_back(velde::MakeInputObserver(path)); },
           "Replay touches and the mouse (a JSON list of {frame, touches: [{fingerId, position, phase}], mouse: "
           "{position, buttons}}, or the short form {frame, touches: [[x, y]], mouse: [x, y], button})")
        ->type_name("FILE");
    velde::app::AddPictureOptions(cmd, options);
    velde::app::AddDebugDrawOptions(cmd);
    velde::app::AddAudioOptions(cmd, options);
    // The two option pointers belong to the CLI app, which main keeps alive while the action runs.
    // They are captured because only count() tells an option that was not given from one given
    // with empty text.
    return [options, screen, quiet, project, packaged, persistent] {
        if (!project->project.empty()) {
            if (!velde::app::PrepareProjectRun(*project, *options)) return 1;
        } else if (!packaged->count() || !persistent->count()) {
            // Names one option at a time: --persistent if --packaged was given, otherwise
            // --packaged, even when both are absent.
            velde::Log::Error("{0} is required (or --project DIR, to run a content project from its sources)",
                              packaged->count() ? "--persistent" : "--packaged");
            return 1;
        } else if (options->packagedDir.empty() || options->persistentDir.empty()) {
            // Reached when both options were given but one holds an empty text, as in --packaged
            // "".
            velde::Log::Error("--packaged and --persistent each need a directory, not an empty text");
            return 1;
        }
        if (!screen->empty() && !ParseScreen(*screen, options->screenWidth, options->screenHeight)) {
            velde::Log::Error("--screen wants WIDTHxHEIGHT (like 1080x1920), not '{0}'", *screen);
            return 1;
        }
        // Comes after the project is prepared, so messages from that step are still logged at the
        // usual level.
        if (*quiet) velde::Log::SetMinimumLevel(velde::LogLevel::Warning);
        // A packaged tree without its configuration bundle can load nothing.
        options->requiredPackagedFiles = {Framework::Const::kConfigBundlePath};
        // The first scene holds the boot object; the framework takes over from there.
        return velde::RunHost(*options, [](velde::Engine&) {
            // The callback returns no value, so a failed boot leaves it as an exception.
            if (!Framework::BootFramework(2)) throw std::runtime_error("the boot scene could not be loaded");
        });
    };
};

velde::app::CommandRegistrar run_command{"run", "Run an app in the headless host", SetupRun};

}  // namespace
