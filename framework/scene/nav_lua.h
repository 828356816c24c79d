#pragma once
// The navigation behaviours for the scripts and for scene data (nav_lua.cpp).

namespace velde::lua {
class State;
}

namespace Framework {

// The engine's navigation components and NavMeshAgentController, NavMeshRuntimeBuild and
// NavMeshSourceTag, for templates and scenes. Safe to call more than once.
void RegisterNavComponents();
// Their script classes and NavMeshUtil; calls RegisterNavComponents first.
void RegisterNavBindings(velde::lua::State& state);

}  // namespace Framework
