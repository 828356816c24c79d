#pragma once
// Registers the physics components (with their settable fields) for templates and scenes.
// Safe to call more than once.

namespace velde {

void RegisterPhysicsTypes();

}  // namespace velde
