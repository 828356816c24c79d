#pragma once
// The sound options of `velde run`: --audio null|sdl and --audio-out FILE.

#include <CLI/CLI.hpp>

#include <memory>

namespace velde {
struct HostOptions;
}

namespace velde::app {

// Adds the options to the run command; what they ask for lands in options->observers. Also
// registers the audio clip types, which every run needs before its first bundle loads.
void AddAudioOptions(CLI::App& cmd, const std::shared_ptr<HostOptions>& options);

}  // namespace velde::app
