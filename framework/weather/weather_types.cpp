/*
 * Turns weather JSON into typed data and makes the weather classes known to the engine's
 * registries. Registration installs a decoder that hands a source's bytes to FromJson, which reads
 * three lists through ReadKey and the field codecs; the two codecs here call ReadKey again for
 * each entry's own keys. One FieldContext travels through all of these calls and carries the
 * source path and the current key. Scene components are bound separately, field name by field
 * name.
 */
#include "framework/weather/weather_types.h"

#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "framework/weather/material_controller.h"
#include "framework/weather/weather_manager.h"

namespace {

// FromJson decodes with no scene around it, so a lookup of a scene object through this context
// finds nothing.
class AssetOnlyContext : public velde::FieldContext {
public:
    velde::SceneObject* ResolveObject(std::string_view) override { return nullptr; }
};

// An absent key counts as success and leaves `out` as it was, so defaults come from the caller's
// object. False means the key was present but its codec rejected the value.
template <typename V>
bool ReadKey(const nlohmann::json& j, velde::FieldContext& ctx, const char* key, V& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    ctx.field = key;
    return velde::FieldCodec<V>::Read(*it, ctx, out);
}

}  // namespace

// In a fresh WeatherInfo, {"lightTime": 8} gives time 8 and keeps white, intensity 1 and shadow
// 0.5.
bool velde::FieldCodec<WeatherInfo>::Read(const nlohmann::json& j, FieldContext& ctx, WeatherInfo& out) {
    if (!j.is_object()) {
        ctx.Warn("expected {\"lightTime\", \"lightColor\", \"lightIntensity\", \"shadowIntensity\"}");
        return false;
    }
    // Must be a copy: ReadKey overwrites ctx.field with each key it finds, and the caller's value
    // is put back below on success and failure alike.
    const std::string field = ctx.field;
    // Reading stops at the first rejected key, and the keys before it have already been written to
    // `out`.
    const bool ok = ReadKey(j, ctx, "lightTime", out.lightTime) && ReadKey(j, ctx, "lightColor", out.lightColor) &&
                    ReadKey(j, ctx, "lightIntensity", out.lightIntensity) &&
                    ReadKey(j, ctx, "shadowIntensity", out.shadowIntensity);
    ctx.field = field;
    return ok;
}

bool velde::FieldCodec<WeatherEffectInfo>::Read(const nlohmann::json& j, FieldContext& ctx, WeatherEffectInfo& out) {
    if (!j.is_object()) {
        ctx.Warn("expected {\"link\", \"effectGo\"}");
        return false;
    }
    const std::string field = ctx.field;
    const bool ok = ReadKey(j, ctx, "link", out.link) && ReadKey(j, ctx, "effectGo", out.effectGo);
    ctx.field = field;
    return ok;
}

// The caller owns the result. Unknown keys are ignored, and {} yields a configuration with three
// empty lists.
std::unique_ptr<WeatherConfig> WeatherConfig::FromJson(std::string_view text, std::string name, std::string assetPath) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // test catches.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        velde::Log::Error("Weather configuration {0} is not a JSON object", assetPath);
        return nullptr;
    }
    auto config = std::make_unique<WeatherConfig>(std::move(name), std::move(assetPath));
    AssetOnlyContext ctx;
    // The assetPath parameter has been moved from by now, so the path is taken from the new
    // object.
    ctx.source = config->assetPath();
    // One rejected list discards the whole configuration, including lists already read.
    if (!ReadKey(j, ctx, "outWeatherInfos", config->outWeatherInfos) ||
        !ReadKey(j, ctx, "inWeatherInfos", config->inWeatherInfos) ||
        !ReadKey(j, ctx, "effectInfos", config->effectInfos))
        return nullptr;
    return config;
}

void RegisterWeatherTypes() {
    velde::AssetTypeInfo info;
    info.fullName = std::string(WeatherConfig::kTypeName);
    info.baseName = std::string(velde::DataAsset::kTypeName);
    info.decodesFrom = {std::string(velde::DataAsset::kTypeName)};
    info.extensions = {".weather"};
    info.references = velde::AssetReferences::Required;
    info.decoder = [](velde::AssetSource& src) -> std::unique_ptr<velde::Object> {
        return WeatherConfig::FromJson(src.bytes, velde::AssetNameFromPath(src.assetPath), std::string(src.assetPath));
    };
    velde::AssetTypeRegistry::Register(std::move(info));

    using W = WeatherManager;
    velde::ComponentRegistry::Register<W>("WeatherManager")
        .Field("disableWeather", &W::disableWeather)
        .Field("weatherConfigSunny", &W::weatherConfigSunny)
        .Field("weatherConfigRainy", &W::weatherConfigRainy)
        .Field<std::string>("currentWeatherType",
                            [](W& w, std::string name) {
                                // The type is stored by name: "Rainy" sets WeatherType::Rainy,
                                // while an unrecognised name leaves the component's current value
                                // in place.
                                if (auto t = velde::EnumFromName<GameEnum::WeatherType>(name)) w.currentWeatherType = *t;
                            })
        .Field("outWeatherInfos", &W::outWeatherInfos)
        .Field("inWeatherInfos", &W::inWeatherInfos)
        .Field("weatherEffectInfos", &W::weatherEffectInfos)
        .Field("weatherCheckSec", &W::weatherCheckSec)
        .Field("timeProgress", &W::timeProgress)
        .Field("daySecond", &W::daySecond)
        .Field("pauseTime", &W::pauseTime)
        .Field("dayLoop", &W::dayLoop)
        .Field("wNearBottomLeft", &W::wNearBottomLeft)
        .Field("wFarTopRight", &W::wFarTopRight)
        .Field("startTimeProgress", &W::startTimeProgress)
        .Field("weatherFadeTime", &W::weatherFadeTime)
        .Field("indoorAtten", &W::indoorAtten)
        .Field("indoorLightDistance", &W::indoorLightDistance);
    velde::ComponentRegistry::Register<OutdoorTag>("OutdoorTag").Field("_weatherManager", &OutdoorTag::_weatherManager);
    velde::ComponentRegistry::Register<MaterialItem>("MaterialItem").Field("allIntensity", &MaterialItem::allIntensity);
    velde::ComponentRegistry::Register<MaterialController>("MaterialController");
    velde::ComponentRegistry::Register<MaterialProxy>("MaterialProxy")
        .Field<velde::Renderer*>("renderer", [](MaterialProxy& p, velde::Renderer* r) { p.renderer = r; });
}
