#pragma once
// The picture options of `velde run`: --screenshot FRAME:FILE (repeatable) and --window.

#include <CLI/CLI.hpp>

#include <memory>

namespace velde {
struct HostOptions;
}

namespace velde::app {

// Adds the options to the run command; what they ask for lands in options->observers. Also
// readies the render and UI modules, which every run uses (scenes name cameras, renderers and
// UI elements; the canvases are drawn over the cameras).
void AddPictureOptions(CLI::App& cmd, const std::shared_ptr<HostOptions>& options);

}  // namespace velde::app
