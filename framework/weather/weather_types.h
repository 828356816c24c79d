#pragma once
// The weather's data: curve keys, effect descriptions, and the per-type configuration asset.
//
// A configuration is a JSON data asset ("Velde.WeatherConfig", packed from a ".weather" file or
// a ".asset" file loaded as this type):
//   {"outWeatherInfos": [{"lightTime": 8, "lightColor": [1, 0.9, 0.8, 1], "lightIntensity": 1,
//                         "shadowIntensity": 0.5}, ...],
//    "inWeatherInfos": [...],
//    "effectInfos": [{"link": "Rain", "effectGo": {"$asset": "Assets/.../Rain.prefab"}}]}

#include "engine/content/asset.h"
#include "engine/content/serialized_value.h"
#include "engine/core/enum_description.h"
#include "engine/render/color.h"
#include "engine/render/particle_system.h"

#include <memory>
#include <string>
#include <vector>

namespace GameEnum {

enum class WeatherType : int32_t { Null = 0, Sunny = 1, Rainy = 2 };
enum class WeatherUpdate : int32_t { UpdateLoop = 0, UpdateOnce = 1, UpdateEnd = 2 };

}  // namespace GameEnum

template <>
struct velde::EnumDescription<GameEnum::WeatherType> {
    static constexpr EnumEntry<GameEnum::WeatherType> entries[] = {
        {GameEnum::WeatherType::Null, "Null"}, {GameEnum::WeatherType::Sunny, "Sunny"}, {GameEnum::WeatherType::Rainy, "Rainy"}};
};
template <>
struct velde::EnumDescription<GameEnum::WeatherUpdate> {
    static constexpr EnumEntry<GameEnum::WeatherUpdate> entries[] = {{GameEnum::WeatherUpdate::UpdateLoop, "UpdateLoop"},
                                                                     {GameEnum::WeatherUpdate::UpdateOnce, "UpdateOnce"},
                                                                     {GameEnum::WeatherUpdate::UpdateEnd, "UpdateEnd"}};
};

// One key of a light curve.
class WeatherInfo {
public:
    float lightTime = 0;
    velde::Color lightColor{1, 1, 1, 1};
    float lightIntensity = 1;
    float shadowIntensity = 0.5f;
    void InitDefaultValues() { *this = WeatherInfo(); }
};

class WeatherEffectInfo {
public:
    std::string link;
    velde::Ref<velde::SceneObject> effectGo;
};

class WeatherConfig : public velde::Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.WeatherConfig";
    WeatherConfig(std::string name, std::string assetPath) :
        velde::Asset(std::move(name), std::string(kTypeName), std::move(assetPath), {}) {}
    // Null (after a warning naming the asset) when the JSON is not a configuration.
    static std::unique_ptr<WeatherConfig> FromJson(std::string_view text, std::string name, std::string assetPath);

    std::vector<WeatherInfo> outWeatherInfos;
    std::vector<WeatherInfo> inWeatherInfos;
    std::vector<WeatherEffectInfo> effectInfos;
};

class WeatherParticleRate {
public:
    float rateOverTimeFloat = 0;
    velde::Ref<velde::ParticleSystem> particle;
};

class WeatherParticleInfo {
public:
    std::vector<WeatherParticleRate> particleRates;
};

// Stored forms of the keys and effects, for configurations and scenes.
template <>
struct velde::FieldCodec<WeatherInfo> {
    static constexpr std::string_view kKind = "WeatherInfo";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, WeatherInfo& out);
};
template <>
struct velde::FieldCodec<WeatherEffectInfo> {
    static constexpr std::string_view kKind = "WeatherEffectInfo";
    static bool Read(const nlohmann::json& j, FieldContext& ctx, WeatherEffectInfo& out);
};

// Registers the configuration asset type and the weather's components (once).
void RegisterWeatherTypes();
