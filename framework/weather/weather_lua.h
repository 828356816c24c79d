#pragma once
// The script bindings of the weather and the material controllers.

namespace velde::lua {
class State;
}

namespace Framework {

// WeatherManager, OutdoorTag, MaterialController, MaterialItem, MaterialProxy, ColorUtility,
// and the weather enumerations (weather_lua.cpp). Also registers their components.
void RegisterWeatherBindings(velde::lua::State& state);

}  // namespace Framework
