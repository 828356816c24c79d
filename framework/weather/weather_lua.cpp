// The day and the weather for the scripts:
//
//   local weather = SceneObject.Find("Weather"):GetComponent(WeatherManager)  -- or from a field
//   weather:SetCurrentWeatherType(WeatherType.Rainy, true, true)
//   weather:SetTimeProgress(18)
//   controller:UpdateMainColor("#FF8040"); controller:SetFloat("_Dissolve", 0.5)
#include "framework/weather/weather_lua.h"

#include "engine/render/color_utility.h"
#include "framework/weather/material_controller.h"
#include "framework/weather/weather_manager.h"
#include "lua/binding.h"

namespace Framework {

// Exposes the weather and material components to the scripts, one Class for each type. Member
// functions are bound directly where the signature fits; lambdas stand in where an enum has to
// arrive as int32_t, where an overload must be chosen, or where a plain field is read and written.
void RegisterWeatherBindings(velde::lua::State& state) {
    using velde::lua::Class;
    RegisterWeatherTypes();
    // Scripts pass these constants where the methods below take an int32_t, which is then cast
    // back to the enum.
    Class<GameEnum::WeatherType>(state, "WeatherType").EnumConstants<GameEnum::WeatherType>();
    // SetWeatherUpdate and SetFadeEffectUpdate both take these values; the first steers the light
    // sampling, the second the particle fade.
    Class<GameEnum::WeatherUpdate>(state, "WeatherUpdate").EnumConstants<GameEnum::WeatherUpdate>();

    using W = WeatherManager;
    // The properties write the fields with no further work, unlike some methods of similar name.
    // Setting timeProgress leaves the elapsed seconds alone, so the next step overwrites it, while
    // SetTimeProgress(18) with a day of 96 seconds moves the clock to second 72. Setting
    // currentWeatherType picks the weather that Start applies, but loads no curves and builds no
    // effects; a change at run time goes through SetCurrentWeatherType. disableWeather starts as
    // true and has to be cleared before Start for the renderers to be set up there.
    Class<W>(state, "WeatherManager")
        .Base<velde::Behaviour>()
        .Method("SetCurrentWeatherType",
                [](W& w, int32_t type, bool fade, bool show) {
                    // WeatherType.Null and the type already active return without a change; a
                    // number with no configuration behind it ends in the std::runtime_error that
                    // SetCurrentWeatherType throws.
                    w.SetCurrentWeatherType(static_cast<GameEnum::WeatherType>(type), fade, show);
                },
                {"weatherType", "fadeChangeWeather", "showParticle"})
        .Method("SetTimeProgress", &W::SetTimeProgress, {"progress"})
        .Method("UpdateWeatherByProgressForce", &W::UpdateWeatherByProgressForce, {"progress"})
        .Method("ResetLastWeatherUpateTime", &W::ResetLastWeatherUpateTime)
        .Method("SetDaySecond", &W::SetDaySecond, {"second"})
        .Method("SetPauseTime", &W::SetPauseTime, {"pause"})
        .Method("SetStartTimeProgress", &W::SetStartTimeProgress, {"progress"})
        .Method("GetStartTimeProgress", &W::GetStartTimeProgress)
        .Method("SetDayLoop", &W::SetDayLoop, {"loop"})
        .Method("SetWeatherUpdate",
                [](W& w, int32_t u) { w.SetWeatherUpdate(static_cast<GameEnum::WeatherUpdate>(u)); }, {"updateType"})
        .Method("SetFadeEffectUpdate",
                [](W& w, int32_t u) { w.SetFadeEffectUpdate(static_cast<GameEnum::WeatherUpdate>(u)); },
                {"updateType"})
        .Method("SetShowParticle", &W::SetShowParticle, {"show"})
        .Method("WeatherStart", &W::WeatherStart)
        .Method("WeatherStop", &W::WeatherStop)
        .Method("StopCurWeatherEffectsPlay", &W::StopCurWeatherEffectsPlay)
        .Method("AddOutdoorMaterialsMesh", &W::AddOutdoorMaterialsMesh, {"tag"})
        .Method("AddOutdoorMaterialsSkinnedMesh", &W::AddOutdoorMaterialsSkinnedMesh, {"tag"})
        .Method("RemoveOutdoorTag", &W::RemoveOutdoorTag, {"outdoorInstanceId"})
        .Property("disableWeather", [](const W& w) { return w.disableWeather; }, [](W& w, bool v) { w.disableWeather = v; })
        .Property("currentWeatherType", [](const W& w) { return static_cast<int32_t>(w.currentWeatherType); },
                  [](W& w, int32_t v) { w.currentWeatherType = static_cast<GameEnum::WeatherType>(v); })
        .Property("weatherCheckSec", [](const W& w) { return w.weatherCheckSec; }, [](W& w, float v) { w.weatherCheckSec = v; })
        .Property("timeProgress", [](const W& w) { return w.timeProgress; }, [](W& w, float v) { w.timeProgress = v; })
        .Property("daySecond", [](const W& w) { return w.daySecond; }, [](W& w, float v) { w.daySecond = v; })
        .Property("pauseTime", [](const W& w) { return w.pauseTime; }, [](W& w, bool v) { w.pauseTime = v; })
        .Property("dayLoop", [](const W& w) { return w.dayLoop; }, [](W& w, bool v) { w.dayLoop = v; })
        .Property("wNearBottomLeft", [](const W& w) { return w.wNearBottomLeft; },
                  [](W& w, glm::vec3 v) { w.wNearBottomLeft = v; })
        .Property("wFarTopRight", [](const W& w) { return w.wFarTopRight; }, [](W& w, glm::vec3 v) { w.wFarTopRight = v; })
        .Property("startTimeProgress", [](const W& w) { return w.startTimeProgress; },
                  [](W& w, float v) { w.startTimeProgress = v; })
        .Property("weatherFadeTime", [](const W& w) { return w.weatherFadeTime; }, [](W& w, float v) { w.weatherFadeTime = v; })
        .Property("indoorAtten", [](const W& w) { return w.indoorAtten; }, [](W& w, float v) { w.indoorAtten = v; })
        .Property("indoorLightDistance", [](const W& w) { return w.indoorLightDistance; },
                  [](W& w, float v) { w.indoorLightDistance = v; });

    // If no manager is set when a tag's Awake runs, Awake just collects the renderers;
    // SetWeatherManager then stores the manager and registers them. TryAddMeshMaterials registers
    // with the given manager but does not store it.
    Class<OutdoorTag>(state, "OutdoorTag")
        .Base<velde::Behaviour>()
        .Method("TryGetRenderers", &OutdoorTag::TryGetRenderers)
        .Method("TryAddMeshMaterials", &OutdoorTag::TryAddMeshMaterials, {"weatherManager"})
        .Method("SetWeatherManager", &OutdoorTag::SetWeatherManager, {"weatherManager"});

    using M = MaterialController;
    // UpdateMainColor is overloaded in C++, so its two forms get separate script names:
    // UpdateMainColorRGBA for four floats and UpdateMainColor for one string such as "#FF8040".
    Class<M>(state, "MaterialController")
        .Base<velde::Behaviour>()
        .Method("UpdateToonAllIntensity", &M::UpdateToonAllIntensity, {"useMaxToonIntensity"})
        .Method("SetFloat", &M::SetFloat, {"keyName", "value"})
        .Method("SetInteger", &M::SetInteger, {"keyName", "value"})
        .Method("TrySetMaterialList", &M::TrySetMaterialList)
        .Method("UpdateColorByKey", &M::UpdateColorByKey, {"keyName", "r", "g", "b", "a"})
        .Method("UpdateMainColorRGBA", [](M& m, float r, float g, float b, float a) { m.UpdateMainColor(r, g, b, a); },
                {"r", "g", "b", "a"})
        .Method("UpdateMainColor", [](M& m, const std::string& html) { m.UpdateMainColor(html); }, {"htmlString"})
        .Method("SetMainTexture", &M::SetMainTexture, {"texture"})
        .Method("Dispose", &M::Dispose);
    Class<MaterialItem>(state, "MaterialItem")
        .Base<velde::Behaviour>()
        .Method("GetAllIntensity", &MaterialItem::GetAllIntensity, {"useMax"})
        .Property("allIntensity", [](const MaterialItem& i) { return i.allIntensity; },
                  [](MaterialItem& i, float v) { i.allIntensity = v; });
    Class<MaterialProxy>(state, "MaterialProxy")
        .Base<velde::Behaviour>()
        .Method("SetTexture", &MaterialProxy::SetTexture, {"propertyName", "texture"})
        .Method("SetMainTexture", &MaterialProxy::SetMainTexture, {"texture"})
        .Method("Dispose", &MaterialProxy::Dispose);
}

}  // namespace Framework
