// velde pack PROJECT OUT [--offset] [--report FILE] [--state FILE]: builds the packaged
// assets tree of a content project.

#include "apps/velde/command.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"
#include "tools/pack/pack_report.h"
#include "tools/pack/packer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

// INT and TERM stop the pack between two files or bundles, so the output is left as it was
// (or, past the swap, holds the finished tree); the process then ends by the same signal.
volatile std::sig_atomic_t gStopSignal = 0;

// Does nothing but store the number, since little else is allowed inside a signal handler. The
// pack sees it by polling stopRequested.
void OnStopSignal(int signal) { gStopSignal = signal; }

// SA_RESTART lets system calls that can be restarted resume after the handler, so a signal does
// not surface as a failed read or write in the middle of a file. SIGHUP gets the same treatment as
// the other two.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Flushes first because death by signal skips the stdio buffers, then restores the default action
// so that raise really ends the process and the parent sees the signal. _Exit is the fallback if
// raise returns: SIGINT, number 2, would give 130.
[[noreturn]] void EndBy(int signal) {
    std::fflush(stdout);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// The boolean flag is bound straight into the options, while the paths go through their own
// strings and are copied over when the action runs.
velde::app::CommandSetup SetupPack = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto options = std::make_shared<velde::pack::PackOptions>();
    auto project = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    cmd.add_option("PROJECT", *project, "Content project folder (holds Assets/)")->required();
    cmd.add_option("OUT", *out, "Packaged assets folder to write")->required();
    cmd.add_flag("--offset", options->offset, "Write bundles in the offset form (BundleType 1)");
    auto report = std::make_shared<std::string>();
    auto state = std::make_shared<std::string>();
    cmd.add_option("--report", *report,
                   "Write a JSON build report (every bundle: size, assets, dependencies, what changed) and print a "
                   "summary")
        ->type_name("FILE");
    cmd.add_option("--state", *state,
                   "Pack incrementally: read what the last pack recorded in FILE, and record this one there")
        ->type_name("FILE");
    return [=] {
        options->project = *project;
        options->out = *out;
        options->statePath = *state;
        options->progress = velde::pack::TerminalProgress();
        CatchStopSignals();
        // Connects the handler to the packer, which asks this callback whether to give up. The
        // handlers are installed just before, so a signal from here on is recorded instead of
        // ending the process.
        options->stopRequested = [] { return gStopSignal != 0; };
        auto summary = velde::pack::PackProject(*options);
        if (!summary) {
            // No summary means either a stop or a real failure, and only the recorded signal tells
            // them apart. EndBy does not return, so the plain failure message is not printed for a
            // stop.
            if (gStopSignal) {
                std::fprintf(stderr, "velde pack: stopped by signal %d; %s is as it was\n", int(gStopSignal),
                             out->c_str());
                EndBy(gStopSignal);
            }
            std::fprintf(stderr, "velde pack: failed\n");
            return 1;
        }
        std::printf("packed %zu assets into %zu bundles%s -> %s (%zu warnings)\n", summary->assets,
                    summary->bundles, options->offset ? " (offset form)" : "", out->c_str(), summary->warnings);
        if (!report->empty()) {
            std::fputs(velde::pack::PackSummaryText(*summary).c_str(), stdout);
            if (!velde::WriteFileReplacing(*report, velde::pack::PackReportJson(*summary))) {
                velde::Log::Error("Cannot write the build report {0}", *report);
                return 1;
            }
        }
        // A signal can arrive too late to stop the pack. The tree and the report are then
        // finished, but the process still ends by that signal so a calling shell knows it was
        // interrupted.
        if (gStopSignal) EndBy(gStopSignal);
        return 0;
    };
};

velde::app::CommandRegistrar pack_command{"pack", "Pack a content project into bundles", SetupPack};

}  // namespace
