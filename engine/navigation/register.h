#pragma once
// Registers the navigation components (with their settable fields) for templates and scenes.
// Safe to call more than once.

namespace velde {

void RegisterNavigationTypes();

}  // namespace velde
