/*
 * Declares the component that drives the day and the weather, and the tag component that feeds
 * renderers to it. Public fields hold the settings; private ones hold the clock, the fade state
 * and the last values applied, which serve both to skip unchanged writes and as the start of the
 * next fade. A tag hands itself to the manager, which keeps it by instance id and reads its two
 * renderer maps when outdoor values change. Tags registered before Start are initialised by Start,
 * later ones on registration.
 */
#pragma once
// WeatherManager: an accelerated day (hours 0..24 over daySecond seconds of fixed steps), two
// light curves per weather type (the scene's directional light, "indoor"; shader values on the
// renderers of OutdoorTag objects, "outdoor"), and the weather's particle effects, with
// cross-fades between weathers. OutdoorTag registers the renderers below it.

#include "engine/core/behaviour.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "framework/weather/weather_types.h"

#include <glm/glm.hpp>

#include <string>
#include <unordered_map>
#include <vector>

class OutdoorTag;

class WeatherManager : public velde::Behaviour {
public:
    // While true, Start, FixedUpdate, SetCurrentWeatherType and the registration of tags return
    // without doing anything.
    bool disableWeather = true;
    velde::Ref<WeatherConfig> weatherConfigSunny;
    velde::Ref<WeatherConfig> weatherConfigRainy;
    GameEnum::WeatherType currentWeatherType = GameEnum::WeatherType::Null;
    // Working copies of the active configuration's curves and effects, replaced on each weather
    // change. Keys must be in ascending time order for the sampling to find a segment.
    std::vector<WeatherInfo> outWeatherInfos;
    std::vector<WeatherInfo> inWeatherInfos;
    std::vector<WeatherEffectInfo> weatherEffectInfos;
    float weatherCheckSec = 0.1f;
    // Hour from 0 to 24, recomputed from _curPassTime on each step, so writing it does not move
    // the day.
    float timeProgress = 0;
    float daySecond = 96;
    bool pauseTime = false;
    bool dayLoop = false;
    glm::vec3 wNearBottomLeft{0.0f};
    glm::vec3 wFarTopRight{0.0f};
    float startTimeProgress = 8;
    float weatherFadeTime = 4;
    float indoorAtten = 0.08f;
    float indoorLightDistance = 0;

    // Raises std::runtime_error when the type's configuration is missing or a curve is empty.
    void SetCurrentWeatherType(GameEnum::WeatherType weatherType, bool fadeChangeWeather, bool showParticle);
    void SetTimeProgress(float progress);
    void UpdateWeatherByProgressForce(float progress);
    void ResetLastWeatherUpateTime();
    // Keeps the elapsed seconds, so the hour shifts at the next step: second 48 is hour 12 of a
    // 96-second day but hour 6 of a 192-second one.
    void SetDaySecond(float second) { daySecond = second; }
    void SetPauseTime(bool pause) { pauseTime = pause; }
    void SetStartTimeProgress(float progress) { startTimeProgress = progress; }
    float GetStartTimeProgress() const { return startTimeProgress; }
    void SetDayLoop(bool loop) { dayLoop = loop; }
    // UpdateStep assigns this state anew, so a value set here holds until the next step.
    void SetWeatherUpdate(GameEnum::WeatherUpdate update) { _weatherUpdate = update; }
    void SetFadeEffectUpdate(GameEnum::WeatherUpdate update) { _fadeParticleUpdate = update; }
    void SetShowParticle(bool show);
    void WeatherStart();
    void WeatherStop();
    void StopCurWeatherEffectsPlay();
    void AddOutdoorMaterialsMesh(OutdoorTag* tag);
    void AddOutdoorMaterialsSkinnedMesh(OutdoorTag* tag);
    void RemoveOutdoorTag(int32_t outdoorInstanceId);
    void UpdateWeatherValues();

    // Curve sampling: colour, intensity, shadow at the hour. Raises on an empty curve.
    struct LightValues {
        velde::Color color;
        float intensity;
        float shadow;
    };
    static LightValues GetLightColorByProgress(float progress, const std::vector<WeatherInfo>& lightList);
    static void FadeParticleByTime(std::vector<WeatherParticleInfo>& infos, bool fadeout, float passTime, float fadeTime);

    // Read-outs for the scripts and tests.
    velde::Light* directionalLight() const { return _directionalLight.get(); }
    GameEnum::WeatherUpdate weatherUpdate() const { return _weatherUpdate; }
    GameEnum::WeatherUpdate fadeParticleUpdate() const { return _fadeParticleUpdate; }
    const std::vector<WeatherParticleInfo>& currentParticles() const { return _curFadeParticles; }
    const std::vector<WeatherParticleInfo>& previousParticles() const { return _lastFadeParticles; }
    const std::vector<velde::Ref<velde::SceneObject>>& currentEffects() const { return _curWeatherEffects; }
    bool isStartFinished() const { return _isStartFinished; }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void FindDirectionalLight();
    void InitRenderer(velde::Renderer& renderer, bool withOutdoorValues);
    void UpdateStep();
    void BuildEffects();
    void DestroyEffects(std::vector<velde::Ref<velde::SceneObject>>& effects);

    velde::Ref<velde::Light> _directionalLight;
    // Light position with w = 1, taken once when the light is found; renderers receive it as
    // _IndoorLightPos.
    glm::vec4 _directionalLightV4{0.0f};
    bool _startChangeWeather = false;
    velde::Color _lastOutdoorLight{0, 0, 0, 1}, _lastIndoorLight{0, 0, 0, 1};
    // Values on show when the weather change began; the fade blends from them to the new curves.
    velde::Color _fadeOutdoorLight{0, 0, 0, 1}, _fadeIndoorLight{0, 0, 0, 1};
    float _lastOutdoorLightIntensity = 0, _lastIndoorLightIntensity = 0;
    float _fadeOutdoorLightIntensity = 0, _fadeIndoorLightIntensity = 0;
    float _lastOutdoorShadowIntensity = 0, _lastIndoorShadowIntensity = 0;
    double _lastWeatherUpateTime = 0, _lastFadeLightUpdateTime = 0, _lastFadeParticleUpdateTime = 0;
    std::vector<WeatherParticleInfo> _lastFadeParticles, _curFadeParticles;
    // Instances made by BuildEffects: the previous set and the current one. DestroyEffects works
    // from these lists, so an instance must stay in one of them until it is destroyed.
    std::vector<velde::Ref<velde::SceneObject>> _lastWeatherEffects, _curWeatherEffects;
    std::unordered_map<int32_t, velde::Ref<OutdoorTag>> _outdoorTagDict;
    std::unordered_map<int32_t, velde::Ref<WeatherConfig>> _weatherConfigDict;
    GameEnum::WeatherType _lastWeatherType = GameEnum::WeatherType::Null;
    bool _isStartFinished = false;
    // Seconds elapsed in the current day; timeProgress is derived from it.
    float _curPassTime = 0;
    float _allHours = 24;
    bool _showParticle = false;
    GameEnum::WeatherUpdate _weatherUpdate = GameEnum::WeatherUpdate::UpdateLoop;
    GameEnum::WeatherUpdate _fadeParticleUpdate = GameEnum::WeatherUpdate::UpdateLoop;
};

class OutdoorTag : public velde::Behaviour {
public:
    velde::Ref<WeatherManager> _weatherManager;

    void TryGetRenderers();
    void TryAddMeshMaterials(WeatherManager* weatherManager);
    void SetWeatherManager(WeatherManager* weatherManager);
    const std::unordered_map<int32_t, velde::Ref<velde::MeshRenderer>>* GetMeshRenderDict() const {
        return _hasMaps ? &_meshRenderDict : nullptr;
    }
    const std::unordered_map<int32_t, velde::Ref<velde::SkinnedMeshRenderer>>* GetSkinnedMeshRenderDict() const {
        return _hasMaps ? &_skinnedMeshRenderDict : nullptr;
    }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // Until it is set the getters return null, which tells "not collected yet" from "no renderers
    // found".
    bool _hasMaps = false;
    std::unordered_map<int32_t, velde::Ref<velde::MeshRenderer>> _meshRenderDict;
    std::unordered_map<int32_t, velde::Ref<velde::SkinnedMeshRenderer>> _skinnedMeshRenderDict;
};
