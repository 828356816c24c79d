#pragma once
// `velde run --debug-draw physics`: the colliders' outlines drawn over the cameras' picture
// (screenshots and the window), as the main camera sees them; `--debug-draw navmesh`: the
// navigation meshes' polygons and the agents' paths.

#include <CLI/CLI.hpp>

namespace velde::app {

void AddDebugDrawOptions(CLI::App& cmd);

}  // namespace velde::app
