#pragma once
// The script bindings of the content updater.

namespace velde::lua {
class State;
}

namespace Framework::HotUpdate {

// HotUpdateRunner, the owner of an update run (hotupdate_lua.cpp).
void RegisterHotUpdateBindings(velde::lua::State& state);

}  // namespace Framework::HotUpdate
