#pragma once
// The UI widgets for layouts and for the scripts (widgets_lua.cpp).

namespace velde::lua {
class State;
}

namespace Framework {

// The widget behaviours with their stored fields, for templates and scenes. Safe to call
// more than once.
void RegisterWidgetComponents();
// The widgets the scripts reach and FuncUtil; calls RegisterWidgetComponents first.
void RegisterWidgetBindings(velde::lua::State& state);

}  // namespace Framework
