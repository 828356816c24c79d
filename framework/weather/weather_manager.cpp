/*
 * Runs the accelerated day: fixed steps advance a seconds counter, which is turned into an hour,
 * and at intervals that hour samples an indoor and an outdoor light curve. The indoor result goes
 * to the directional light, the outdoor one to the property blocks of the renderers that tags
 * registered. A weather change swaps the curves, builds new particle effects and keeps the
 * previous set so that both can cross-fade. The curves must be loaded before the first sampling,
 * since an empty one throws. The blocks live in the shared RendererInfoMgr, and a tag removes its
 * entries there when destroyed.
 */
#include "framework/weather/weather_manager.h"

#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/render/particle_system.h"
#include "framework/weather/renderer_info_mgr.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

using GameEnum::WeatherType;
using GameEnum::WeatherUpdate;
using GameProject::RendererInfoMgr;

namespace {

const char* const kOutdoorLight = "_OutdoorLight";
const char* const kOutdoorLightIntensity = "_OutdoorLightIntensity";
const char* const kOutdoorShadowIntensity = "_OutdoorShadowIntensity";
const char* const kNearBottomLeft = "_wNearBottomLeft";
const char* const kFarTopRight = "_wFarTopRight";
const char* const kIndoorLightPos = "_IndoorLightPos";
const char* const kIndoorAtten = "_IndoorAtten";
const char* const kIndoorLightDistance = "_IndoorLightDistance";

double Now() { return velde::Time::time(); }

velde::Color Lerp(const velde::Color& a, const velde::Color& b, float t) { return a + (b - a) * t; }

}  // namespace

// Looks below this object's own transform and stops once a light is held. Registering a tag calls
// it again, so a light that was missing in Awake can still be found.
void WeatherManager::FindDirectionalLight() {
    if (disableWeather || _directionalLight) return;
    if (velde::Transform* node = transform()->Find("SceneLight/DirectionalLight")) {
        if (auto* light = node->sceneObject()->GetComponent<velde::Light>()) {
            _directionalLight = light;
            _directionalLightV4 = glm::vec4(node->position(), 1.0f);
        }
    }
}

void WeatherManager::Awake() {
    _outdoorTagDict.reserve(256);
    FindDirectionalLight();
}

void WeatherManager::InitRenderer(velde::Renderer& renderer, bool withOutdoorValues) {
    velde::MaterialPropertyBlock* block = RendererInfoMgr::Instance()->TryAddRendererToBlock(renderer.GetInstanceID());
    block->SetVector(kNearBottomLeft, glm::vec4(wNearBottomLeft, 0.0f));
    block->SetVector(kFarTopRight, glm::vec4(wFarTopRight, 0.0f));
    block->SetVector(kIndoorLightPos, _directionalLightV4);
    block->SetFloat(kIndoorAtten, indoorAtten);
    block->SetFloat(kIndoorLightDistance, indoorLightDistance);
    // Start passes false, as the outdoor values follow from UpdateWeatherValues. A renderer
    // registered later needs them here: updates are skipped while the sample is unchanged, and
    // until the next change it would have none.
    if (withOutdoorValues) {
        block->SetColor(kOutdoorLight, _lastOutdoorLight);
        block->SetFloat(kOutdoorLightIntensity, _lastOutdoorLightIntensity);
        block->SetFloat(kOutdoorShadowIntensity, _lastOutdoorShadowIntensity);
    }
    renderer.SetPropertyBlock(*block);
}

void WeatherManager::Start() {
    if (disableWeather) return;
    _lastOutdoorLight = _lastIndoorLight = velde::Color(0, 0, 0, 1);
    for (auto& [id, tag] : _outdoorTagDict) {
        if (!tag) continue;
        if (auto* meshes = tag->GetMeshRenderDict())
            for (auto& [rid, r] : *meshes)
                if (r) InitRenderer(*r, false);
        if (auto* skinned = tag->GetSkinnedMeshRenderDict())
            for (auto& [rid, r] : *skinned)
                if (r) InitRenderer(*r, false);
    }
    // Must come before UpdateStep, since it loads the curves that the step samples. For the first
    // weather the fade flag has no effect; its effects are built with emission 0 and stay so until
    // SetShowParticle(true) or WeatherStart.
    SetCurrentWeatherType(currentWeatherType, true, false);
    timeProgress = std::clamp(startTimeProgress, 0.0f, _allHours);
    _curPassTime = daySecond * timeProgress / _allHours;
    UpdateStep();
    _isStartFinished = true;
}

void WeatherManager::FixedUpdate() {
    if (disableWeather || pauseTime) return;
    UpdateStep();
}

void WeatherManager::UpdateStep() {
    _curPassTime += float(velde::Time::fixedDeltaTime());
    if (_curPassTime >= daySecond) {
        if (dayLoop) {
            // Keeps the overshoot instead of starting at 0, so looping loses no time: second 96.02
            // of 96 continues at 0.02.
            _curPassTime -= daySecond;
            _weatherUpdate = WeatherUpdate::UpdateLoop;
        } else {
            _curPassTime = daySecond;
            _weatherUpdate = WeatherUpdate::UpdateOnce;
        }
    } else {
        _weatherUpdate = WeatherUpdate::UpdateLoop;
    }
    timeProgress = _curPassTime / daySecond * _allHours;
    UpdateWeatherValues();
}

WeatherManager::LightValues WeatherManager::GetLightColorByProgress(float progress,
                                                                    const std::vector<WeatherInfo>& lightList) {
    if (lightList.empty()) throw std::runtime_error("WeatherManager: a light curve has no keys");
    // Fallback when no segment holds the hour: with keys at 6 and 18, hours 3 and 20 both get the
    // values of key 6.
    LightValues v{lightList[0].lightColor, lightList[0].lightIntensity, lightList[0].shadowIntensity};
    for (size_t i = 1; i < lightList.size(); ++i) {
        const WeatherInfo& a = lightList[i - 1];
        const WeatherInfo& b = lightList[i];
        // Open at the start and closed at the end, so an hour equal to a key belongs to one
        // segment. Keys at 6 and 18 with intensities 0.2 and 1.0 give t = 3 / 12 = 0.25 at hour 9
        // and an intensity of 0.4.
        if (a.lightTime < progress && progress <= b.lightTime) {
            const float span = b.lightTime - a.lightTime;
            const float t = std::clamp(span != 0.0f ? (progress - a.lightTime) / span : 1.0f, 0.0f, 1.0f);
            v.color = Lerp(a.lightColor, b.lightColor, t);
            v.intensity = a.lightIntensity + (b.lightIntensity - a.lightIntensity) * t;
            v.shadow = a.shadowIntensity + (b.shadowIntensity - a.shadowIntensity) * t;
            break;
        }
    }
    return v;
}

void WeatherManager::FadeParticleByTime(std::vector<WeatherParticleInfo>& infos, bool fadeout, float passTime,
                                        float fadeTime) {
    const float f = std::clamp(fadeTime != 0.0f ? passTime / fadeTime : 1.0f, 0.0f, 1.0f);
    for (auto& info : infos)
        for (auto& rate : info.particleRates) {
            velde::ParticleSystem* ps = rate.particle.get();
            // A record can outlast its effect, as DestroyEffects clears the object list but not
            // the particle records.
            if (!ps) continue;
            const float target = fadeout ? 0.0f : rate.rateOverTimeFloat;
            const float r = ps->emissionRateOverTime();
            // Moves from the current rate, not from the rate at the start of the fade, so calls
            // compound: from 10 towards 0, f = 0.5 gives 5 and a second call with 0.5 gives 2.5.
            ps->SetEmissionRateOverTime(r + (target - r) * f);
        }
}

void WeatherManager::UpdateWeatherValues() {
    const double now = Now();
    // With weatherCheckSec at 0.1 the curves are sampled about ten times a second at most,
    // although the steps may run more often.
    if (now - _lastWeatherUpateTime < weatherCheckSec || _weatherUpdate == WeatherUpdate::UpdateEnd) return;
    _lastWeatherUpateTime = now;
    LightValues out = GetLightColorByProgress(timeProgress, outWeatherInfos);
    LightValues in = GetLightColorByProgress(timeProgress, inWeatherInfos);

    if (_startChangeWeather) {
        const double e = now - _lastFadeLightUpdateTime;
        if (e < weatherFadeTime) {
            const float f = std::clamp(float(e / weatherFadeTime), 0.0f, 1.0f);
            // Blends from the values on show when the change began to the new curve at the current
            // hour, which keeps moving: 1 second into a fade of 4, f is 0.25.
            out.color = Lerp(_fadeOutdoorLight, out.color, f);
            in.color = Lerp(_fadeIndoorLight, in.color, f);
            out.intensity = _fadeOutdoorLightIntensity + (out.intensity - _fadeOutdoorLightIntensity) * f;
            in.intensity = _fadeIndoorLightIntensity + (in.intensity - _fadeIndoorLightIntensity) * f;
        } else {
            _startChangeWeather = false;
        }
    }

    if (_showParticle) {
        if (_fadeParticleUpdate == WeatherUpdate::UpdateOnce) {
            // Hard change: the old effects go at once and the new ones jump to their recorded
            // rates.
            DestroyEffects(_lastWeatherEffects);
            FadeParticleByTime(_curFadeParticles, false, 1.0f, 1.0f);
            _fadeParticleUpdate = WeatherUpdate::UpdateEnd;
        } else if (_fadeParticleUpdate == WeatherUpdate::UpdateLoop) {
            const double e = now - _lastFadeParticleUpdateTime;
            if (e < weatherFadeTime) {
                FadeParticleByTime(_lastFadeParticles, true, float(e), weatherFadeTime);
                FadeParticleByTime(_curFadeParticles, false, float(e), weatherFadeTime);
            } else {
                _fadeParticleUpdate = WeatherUpdate::UpdateEnd;
            }
        }
    }

    // Exact comparison with the values last applied, so the walk over the tagged renderers is
    // skipped while the curve is flat.
    const bool outdoorSame = out.shadow == _lastOutdoorShadowIntensity && out.intensity == _lastOutdoorLightIntensity &&
                             out.color == _lastOutdoorLight;
    if (!outdoorSame) {
        auto* registry = RendererInfoMgr::Instance();
        auto apply = [&](velde::Renderer& r) {
            velde::MaterialPropertyBlock* block = registry->GetMaterialPropertyBlock(r.GetInstanceID());
            // The lookup does not create a block, so a renderer whose entry has been removed is
            // passed over.
            if (!block) return;
            block->SetColor(kOutdoorLight, out.color);
            block->SetFloat(kOutdoorLightIntensity, out.intensity);
            block->SetFloat(kOutdoorShadowIntensity, out.shadow);
            r.SetPropertyBlock(*block);
        };
        for (auto& [id, tag] : _outdoorTagDict) {
            if (!tag) continue;
            if (auto* meshes = tag->GetMeshRenderDict())
                for (auto& [rid, r] : *meshes)
                    if (r) apply(*r);
            if (auto* skinned = tag->GetSkinnedMeshRenderDict())
                for (auto& [rid, r] : *skinned)
                    if (r) apply(*r);
        }
        if (velde::Light* light = _directionalLight.get()) light->shadowStrength = in.shadow;
        _lastOutdoorLight = out.color;
        _lastOutdoorLightIntensity = out.intensity;
        _lastOutdoorShadowIntensity = out.shadow;
    }

    if (velde::Light* light = _directionalLight.get()) {
        if (in.color != _lastIndoorLight) {
            light->color = in.color;
            _lastIndoorLight = in.color;
        }
        if (in.intensity != _lastIndoorLightIntensity) {
            light->intensity = in.intensity;
            _lastIndoorLightIntensity = in.intensity;
        }
    }
    if (_weatherUpdate == WeatherUpdate::UpdateOnce) _weatherUpdate = WeatherUpdate::UpdateEnd;
}

void WeatherManager::SetCurrentWeatherType(WeatherType weatherType, bool fadeChangeWeather, bool showParticle) {
    // Asking for the active weather changes nothing, not even the particle flag; SetShowParticle
    // changes that flag alone.
    if (weatherType == WeatherType::Null || disableWeather || weatherType == _lastWeatherType) return;
    currentWeatherType = weatherType;
    if (_lastWeatherType != WeatherType::Null) {
        if (fadeChangeWeather) {
            _fadeParticleUpdate = WeatherUpdate::UpdateLoop;
            _startChangeWeather = true;
            // Takes the last applied values, so a change in the middle of a fade continues from
            // the mix on show without a jump.
            _fadeIndoorLight = _lastIndoorLight;
            _fadeOutdoorLight = _lastOutdoorLight;
            _fadeOutdoorLightIntensity = _lastOutdoorLightIntensity;
            _fadeIndoorLightIntensity = _lastIndoorLightIntensity;
            _lastFadeLightUpdateTime = _lastFadeParticleUpdateTime = Now();
        } else {
            _startChangeWeather = false;
            _fadeParticleUpdate = WeatherUpdate::UpdateOnce;
        }
    }
    _lastWeatherType = weatherType;
    // The keys have to equal the numeric values of WeatherType used by the lookup below. An entry
    // is kept until OnDestroy, so assigning a different configuration to the field later has no
    // effect here.
    if (!_weatherConfigDict.count(1) && weatherConfigSunny) _weatherConfigDict[1] = weatherConfigSunny;
    if (!_weatherConfigDict.count(2) && weatherConfigRainy) _weatherConfigDict[2] = weatherConfigRainy;
    auto it = _weatherConfigDict.find(int32_t(weatherType));
    WeatherConfig* config = it == _weatherConfigDict.end() ? nullptr : it->second.get();
    if (!config)
        throw std::runtime_error(fmt::format("WeatherManager: no configuration for the weather {0}",
                                             velde::EnumName(weatherType)));
    outWeatherInfos = config->outWeatherInfos;
    inWeatherInfos = config->inWeatherInfos;
    weatherEffectInfos = config->effectInfos;
    BuildEffects();
    _showParticle = showParticle;
    if (!showParticle) DestroyEffects(_lastWeatherEffects);
}

void WeatherManager::DestroyEffects(std::vector<velde::Ref<velde::SceneObject>>& effects) {
    for (auto& effect : effects)
        if (velde::SceneObject* o = effect.get()) {
            o->transform()->SetParent(nullptr);
            velde::DestroyImmediate(o);
        }
    effects.clear();
}

void WeatherManager::BuildEffects() {
    const std::string typeName = velde::EnumName(currentWeatherType);
    velde::Transform* typeNode = transform()->Find("Effects/" + typeName);
    if (!typeNode) velde::Log::Warning("找不到天气系统特效节点 {0}", typeName);
    // Two sets are kept, current and previous. The previous one must be destroyed before the move
    // replaces its list, or its instances would stay in the scene with nothing left to destroy
    // them. After Sunny, Rainy, Sunny, the first Sunny set goes here.
    DestroyEffects(_lastWeatherEffects);
    _lastFadeParticles.clear();
    _lastFadeParticles = std::move(_curFadeParticles);
    _lastWeatherEffects = std::move(_curWeatherEffects);
    // A moved-from vector is valid but has unspecified content, so both are cleared before being
    // filled.
    _curFadeParticles.clear();
    _curWeatherEffects.clear();
    for (const WeatherEffectInfo& info : weatherEffectInfos) {
        velde::SceneObject* source = info.effectGo.get();
        if (!source) continue;
        velde::SceneObject* instance = velde::Instantiate(*source);
        if (!instance) continue;
        _curWeatherEffects.emplace_back(instance);
        WeatherParticleInfo particles;
        for (velde::ParticleSystem* ps : instance->GetComponentsInChildren<velde::ParticleSystem>(true)) {
            // The rate has to be read before it is set to 0, as it is the target of the later
            // fade-in.
            particles.particleRates.push_back({ps->emissionRateOverTime(), ps});
            ps->SetEmissionRateOverTime(0);
        }
        _curFadeParticles.push_back(std::move(particles));
        velde::Transform* parent = nullptr;
        if (typeNode) {
            parent = typeNode->Find(info.link);
            if (!parent) velde::Log::Warning("找不到天气系统特效 Link节点 {0}", info.link);
        }
        instance->transform()->SetParent(parent, false);
    }
}

// Moves the clock without touching the lights, which follow at the next update. Hour 18 of a
// 96-second day becomes second 96 * 18 / 24 = 72.
void WeatherManager::SetTimeProgress(float progress) {
    timeProgress = std::clamp(progress, 0.0f, _allHours);
    _curPassTime = daySecond * timeProgress / _allHours;
}

// Applies an hour without waiting for the check interval, and also while the day is paused, since
// it calls UpdateStep directly. That step adds one fixed delta, so the hour ends slightly past the
// one given; with dayLoop on, 24 wraps to just after 0.
void WeatherManager::UpdateWeatherByProgressForce(float progress) {
    if (disableWeather) return;
    SetTimeProgress(progress);
    _lastWeatherUpateTime = 0;
    _weatherUpdate = WeatherUpdate::UpdateLoop;
    UpdateStep();
}

void WeatherManager::ResetLastWeatherUpateTime() {
    _lastWeatherUpateTime = 0;
    _weatherUpdate = WeatherUpdate::UpdateLoop;
}

void WeatherManager::SetShowParticle(bool show) {
    _showParticle = show;
    // Restarts the fade clock, as time spent hidden would otherwise count and the fade could be
    // over at once.
    if (show) _lastFadeParticleUpdateTime = Now();
}

void WeatherManager::WeatherStart() {
    if (disableWeather) return;
    pauseTime = false;
    _fadeParticleUpdate = WeatherUpdate::UpdateLoop;
    _showParticle = true;
    _lastFadeParticleUpdateTime = Now();
}

void WeatherManager::WeatherStop() {
    pauseTime = true;
    DestroyEffects(_lastWeatherEffects);
}

void WeatherManager::StopCurWeatherEffectsPlay() { FadeParticleByTime(_curFadeParticles, true, 1.0f, 1.0f); }

void WeatherManager::AddOutdoorMaterialsMesh(OutdoorTag* tag) {
    if (disableWeather || !tag) return;
    FindDirectionalLight();
    // The mesh and skinned registrations share this entry, so the second call for the same tag
    // leaves it as it is.
    _outdoorTagDict.try_emplace(tag->GetInstanceID(), tag);
    // Before Start has finished, storing the tag is enough, because Start initialises the stored
    // tags itself.
    if (!_isStartFinished) return;
    if (auto* meshes = tag->GetMeshRenderDict())
        for (auto& [rid, r] : *meshes)
            if (r) InitRenderer(*r, true);
}

void WeatherManager::AddOutdoorMaterialsSkinnedMesh(OutdoorTag* tag) {
    if (disableWeather || !tag) return;
    FindDirectionalLight();
    _outdoorTagDict.try_emplace(tag->GetInstanceID(), tag);
    if (!_isStartFinished) return;
    if (auto* skinned = tag->GetSkinnedMeshRenderDict())
        for (auto& [rid, r] : *skinned)
            if (r) InitRenderer(*r, true);
}

void WeatherManager::RemoveOutdoorTag(int32_t outdoorInstanceId) { _outdoorTagDict.erase(outdoorInstanceId); }

void WeatherManager::OnDestroy() {
    DestroyEffects(_curWeatherEffects);
    DestroyEffects(_lastWeatherEffects);
    weatherEffectInfos.clear();
    _curFadeParticles.clear();
    _lastFadeParticles.clear();
    _weatherConfigDict.clear();
    _outdoorTagDict.clear();
    outWeatherInfos.clear();
    inWeatherInfos.clear();
}

// ---------------------------------------------------------------- OutdoorTag

void OutdoorTag::TryGetRenderers() {
    // Collects once; renderers added below the object later are not seen while the maps exist.
    if (_hasMaps) return;
    _hasMaps = true;
    _meshRenderDict.reserve(4);
    _skinnedMeshRenderDict.reserve(4);
    for (auto* r : sceneObject()->GetComponentsInChildren<velde::MeshRenderer>(true)) _meshRenderDict[r->GetInstanceID()] = r;
    for (auto* r : sceneObject()->GetComponentsInChildren<velde::SkinnedMeshRenderer>(true))
        _skinnedMeshRenderDict[r->GetInstanceID()] = r;
}

void OutdoorTag::TryAddMeshMaterials(WeatherManager* weatherManager) {
    // Has to come first: the getters return null until the maps exist, and registration would then
    // initialise nothing.
    TryGetRenderers();
    if (!weatherManager) return;
    weatherManager->AddOutdoorMaterialsMesh(this);
    weatherManager->AddOutdoorMaterialsSkinnedMesh(this);
}

void OutdoorTag::SetWeatherManager(WeatherManager* weatherManager) {
    _weatherManager = weatherManager;
    TryAddMeshMaterials(weatherManager);
}

void OutdoorTag::Awake() { TryAddMeshMaterials(_weatherManager.get()); }

void OutdoorTag::OnDisable() { _weatherManager.reset(); }

void OutdoorTag::OnDestroy() {
    if (WeatherManager* manager = _weatherManager.get()) manager->RemoveOutdoorTag(GetInstanceID());
    auto* registry = RendererInfoMgr::Instance();
    // Uses the stored ids rather than the references, so a block is released even when its
    // renderer is already gone.
    for (auto& [id, r] : _meshRenderDict) registry->RemoveRendererToBlock(id);
    for (auto& [id, r] : _skinnedMeshRenderDict) registry->RemoveRendererToBlock(id);
    _meshRenderDict.clear();
    _skinnedMeshRenderDict.clear();
    _hasMaps = false;
    _weatherManager.reset();
}
