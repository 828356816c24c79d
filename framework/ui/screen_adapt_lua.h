#pragma once
// The script bindings of the screen adaptation behaviours.

namespace velde::lua {
class State;
}

namespace Framework {

// CanvasAdapter, SafeAreaAdapter (its shared and own anchors), BgAdapter, HalfScreenAdpater
// (screen_adapt_lua.cpp). Also registers their components.
void RegisterScreenAdaptBindings(velde::lua::State& state);

}  // namespace Framework
