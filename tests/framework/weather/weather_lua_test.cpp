// The render and weather bindings from real scripts: the main camera's conversions and
// Util.WorldToScreenPoint, particle rates, and a weather change driven by a script.

#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/screen.h"
#include "framework/weather/weather_manager.h"
#include "tests/framework/app/lua_agent_fixture.h"

namespace velde::test {
namespace {

TEST_F(LuaAgentTest, ScriptsConvertWithTheMainCameraAndDriveTheWeather) {
    // The centre of this screen is (540, 960), the pixel expected for a point straight ahead of
    // the camera.
    RenderScreen::SetSize(1080, 1920);
    SceneObject* camObject = SceneObject::Create("Main Camera");
    // The objects are made before Boot, so they are marked to survive a scene load that may come
    // before Check runs.
    DontDestroyOnLoad(camObject);
    camObject->SetTag(Camera::kMainCameraTag);
    camObject->transform()->SetPosition({0, 0, -10});
    camObject->AddComponent<Camera>();
    SceneObject* rain = SceneObject::Create("Rain");
    DontDestroyOnLoad(rain);
    auto* ps = rain->AddComponent<ParticleSystem>();
    SceneObject* weatherObject = SceneObject::Create("Weather");
    DontDestroyOnLoad(weatherObject);
    // Adding the manager to an inactive object holds back its waking until the configurations and
    // the starting weather are set.
    weatherObject->SetActive(false);
    auto* weather = weatherObject->AddComponent<WeatherManager>();
    weather->disableWeather = false;
    WeatherConfig sunny("Sunny", ""), rainy("Rainy", "");
    // One default key per curve is enough, while sampling an empty curve throws.
    WeatherInfo key;
    sunny.outWeatherInfos = sunny.inWeatherInfos = {key};
    rainy.outWeatherInfos = rainy.inWeatherInfos = {key};
    weather->weatherConfigSunny = &sunny;
    weather->weatherConfigRainy = &rainy;
    weather->currentWeatherType = GameEnum::WeatherType::Sunny;
    weatherObject->SetActive(true);
    Script("Main.lua", R"lua(
function Main() end
function Check(rain, weather)
    local cam = Camera.main
    local p = cam:WorldToScreenPoint(Vector3.New(0, 0, 0))
    local q = Util.WorldToScreenPoint(cam, Vector3.New(0, 0, 0))
    local back = cam:ScreenToWorldPoint(Vector3.New(540, 960, 10))
    rain.emissionRateOverTime = 25
    weather:SetTimeProgress(12)
    weather:SetCurrentWeatherType(WeatherType.Rainy, false, false)
    return string.format("%d,%d,%d|%d,%d|%.1f|%s|%.0f|%d|%d", p.x, p.y, p.z, q.x, q.y, back.z,
        tostring(Camera.main == cam), rain.emissionRateOverTime, weather.currentWeatherType, WeatherUpdate.UpdateEnd)
end
)lua");
    Framework::LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    // These frames come before the call because the manager's start sets its own hour, which would
    // otherwise replace the 12 set by the script.
    Frames(2);
    // The camera at z -10 sees the origin at depth 10, and converting (540, 960, 10) back gives z
    // 0. The last two numbers are the enum values of Rainy and UpdateEnd as Lua sees them.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Check", ps, weather), "540,960,10|540,960|0.0|true|25|2|2");
    EXPECT_FLOAT_EQ(ps->emissionRateOverTime(), 25.0f);
    // No frame runs between the script's call and this check, so the hour is still exactly 12.
    EXPECT_FLOAT_EQ(weather->timeProgress, 12.0f);
    EXPECT_EQ(weather->currentWeatherType, GameEnum::WeatherType::Rainy);
    EXPECT_EQ(Errors(), 0u);
    // The configurations are locals and the manager holds plain pointers to them, so it is
    // switched off before they go out of scope.
    weatherObject->SetActive(false);
}

}  // namespace
}  // namespace velde::test
