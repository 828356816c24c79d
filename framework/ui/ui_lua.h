#pragma once
// The script bindings of the UI root, pointer events and the guide mask.

namespace velde::lua {
class State;
}

namespace Framework::UI {

// GuideMask and UIEventHandler for templates and scenes. Safe to call more than once.
void RegisterUIComponents();
// RectTransform, Graphic, PointerEventData, UIRoot (App.Instance.uiRoot), UIEventHandler,
// GuideMask and Utils (ui_lua.cpp), and the drawing classes (ui_graphics_lua.h); calls
// RegisterUIComponents first.
void RegisterUIBindings(velde::lua::State& state);

}  // namespace Framework::UI
