#pragma once
// The engine's UI drawing classes for the scripts: Image, RawImage, Text, Outline, Canvas,
// CanvasGroup, CanvasScaler, RectMask2D and EventSystem, with their enumerations.

namespace velde::lua {
class State;
}

namespace Framework::UI {

void RegisterUIGraphicBindings(velde::lua::State& state);

}  // namespace Framework::UI
