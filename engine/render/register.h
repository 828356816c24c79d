#pragma once
// Makes the render module's components nameable in templates and scenes and its asset types
// loadable from bundles. Safe to call more than once.

namespace velde {

void RegisterRenderTypes();

}  // namespace velde
