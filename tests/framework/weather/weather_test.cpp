// The weather on the manual clock: the day's clock, curve sampling, light and particle fades,
// outdoor values reaching the renderers' blocks (and the picture), and the material controllers.

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/color_utility.h"
#include "engine/render/particle_system.h"
#include "engine/render/register.h"
#include "engine/render/render_world.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/screen.h"
#include "framework/weather/material_controller.h"
#include "framework/weather/renderer_info_mgr.h"
#include "framework/weather/weather_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace velde;
using GameEnum::WeatherType;
using GameEnum::WeatherUpdate;
using GameProject::RendererInfoMgr;

// Builds one curve key; tests that do not care about the shadow get 0.5.
WeatherInfo Key(float hour, Color color, float intensity, float shadow = 0.5f) {
    WeatherInfo k;
    k.lightTime = hour;
    k.lightColor = color;
    k.lightIntensity = intensity;
    k.shadowIntensity = shadow;
    return k;
}

// Drives the weather by hand: each test builds a manager with MakeManager, then moves the clock
// and the engine together with Seconds. The manager gets plain pointers to the two configurations,
// which the fixture owns, so a test may change them but must not free them.
class WeatherTest : public ::testing::Test {
protected:
    WeatherTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {
        RegisterRenderTypes();
        // The registry of property blocks is shared through a static instance, so it is dropped
        // here to keep blocks of an earlier test out of this one.
        RendererInfoMgr::SetInstance(nullptr);
        sunny_ = std::make_unique<WeatherConfig>("Sunny", "");
        // Outdoor keys differ from hour to hour, while the indoor curve below is constant white. A
        // light that follows the wrong curve therefore shows up in the checks.
        sunny_->outWeatherInfos = {Key(0, {0, 0, 0.2f, 1}, 0.2f), Key(6, {0.4f, 0.4f, 0.4f, 1}, 0.6f, 0.2f),
                                   Key(12, {1, 1, 1, 1}, 1.0f, 0.8f), Key(18, {0.8f, 0.4f, 0.2f, 1}, 0.5f),
                                   Key(24, {0, 0, 0.2f, 1}, 0.2f)};
        sunny_->inWeatherInfos = {Key(0, {1, 1, 1, 1}, 1.0f), Key(24, {1, 1, 1, 1}, 1.0f)};
        rainy_ = std::make_unique<WeatherConfig>("Rainy", "");
        // A single key makes a constant curve, since an hour past the last key returns the first
        // one.
        rainy_->outWeatherInfos = {Key(0, {0.2f, 0.2f, 0.3f, 1}, 0.3f)};
        rainy_->inWeatherInfos = {Key(0, {0.5f, 0.5f, 0.6f, 1}, 0.4f)};
        // The recomputation waits weatherCheckSec from time 0: start a second into the game.
        clock_->Advance(1.0);
        engine_.RunFrame();
    }

    // A manager with its light at "SceneLight/DirectionalLight" and a rain effect template.
    WeatherManager* MakeManager(bool withRain = false) {
        SceneObject* root = SceneObject::Create("Weather");
        SceneObject* lights = SceneObject::Create("SceneLight", root->transform());
        SceneObject* sun = SceneObject::Create("DirectionalLight", lights->transform());
        sun->transform()->SetPosition({1, 10, 2});
        sun->AddComponent<Light>()->type = LightType::Directional;
        if (withRain) {
            // There is a node for Rainy but none for Sunny, which lets the cross-fade test see
            // both an effect placed under its link and one left without a parent.
            SceneObject* effects = SceneObject::Create("Effects", root->transform());
            SceneObject* rainy = SceneObject::Create("Rainy", effects->transform());
            SceneObject::Create("Sky", rainy->transform());
            // Templates are made detached from the scene and the manager works with instances of
            // them, so the fixture has to destroy the templates itself.
            rainTemplate_ = SceneObject::CreateDetached("Rain");
            rainTemplate_->AddComponent<ParticleSystem>()->SetEmissionRateOverTime(40);
            WeatherEffectInfo effect;
            effect.link = "Sky";
            effect.effectGo = rainTemplate_;
            rainy_->effectInfos = {effect};
            sunnyTemplate_ = SceneObject::CreateDetached("Motes");
            sunnyTemplate_->AddComponent<ParticleSystem>()->SetEmissionRateOverTime(10);
            WeatherEffectInfo motes;
            motes.link = "Air";
            motes.effectGo = sunnyTemplate_;
            sunny_->effectInfos = {motes};
        }
        // Settings as a scene would carry them, before the manager wakes.
        root->SetActive(false);
        auto* w = root->AddComponent<WeatherManager>();
        w->disableWeather = false;
        w->weatherConfigSunny = sunny_.get();
        w->weatherConfigRainy = rainy_.get();
        w->currentWeatherType = WeatherType::Sunny;
        root->SetActive(true);
        return w;
    }

    // Runs the game in steps of 0.02 seconds, 50 frames to the second. Adding 0.5 before the cast
    // rounds to the nearest frame, so 4.2 seconds give 210 frames even if the product falls just
    // below that.
    void Seconds(double s) {
        const int frames = int(s * 50 + 0.5);
        for (int i = 0; i < frames; ++i) {
            clock_->Advance(0.02);
            engine_.RunFrame();
        }
    }

    // The destructor body runs before the members are destroyed, so the engine still exists while
    // the templates go. Both pointers stay null in tests without rain.
    ~WeatherTest() override {
        if (rainTemplate_) DestroyImmediate(rainTemplate_);
        if (sunnyTemplate_) DestroyImmediate(sunnyTemplate_);
    }

    // Owned by engine_; this pointer is kept just to advance the time. It must be declared before
    // engine_, because members are initialised in declaration order and engine_ is built from it.
    ManualClock* clock_;
    Engine engine_;
    LogCapture log_;
    std::unique_ptr<WeatherConfig> sunny_, rainy_;
    SceneObject* rainTemplate_ = nullptr;
    SceneObject* sunnyTemplate_ = nullptr;
};

TEST_F(WeatherTest, CurvesInterpolateBetweenTheKeysAroundTheHour) {
    const auto& keys = sunny_->outWeatherInfos;
    // Hour 9 lies halfway between the keys at 6 and 12: red (0.4 + 1) / 2 = 0.7, intensity (0.6 +
    // 1) / 2 = 0.8, shadow (0.2 + 0.8) / 2 = 0.5.
    const auto at9 = WeatherManager::GetLightColorByProgress(9, keys);
    EXPECT_FLOAT_EQ(at9.color.r, 0.7f);
    EXPECT_FLOAT_EQ(at9.intensity, 0.8f);
    EXPECT_FLOAT_EQ(at9.shadow, 0.5f);
    EXPECT_EQ(WeatherManager::GetLightColorByProgress(0, keys).color, keys[0].lightColor);
    EXPECT_EQ(WeatherManager::GetLightColorByProgress(30, keys).color, keys[0].lightColor);  // after the last key
    EXPECT_EQ(WeatherManager::GetLightColorByProgress(6, keys).color, keys[1].lightColor);   // a key's own hour
    // An empty curve has no key to fall back on, so sampling it throws.
    EXPECT_THROW(WeatherManager::GetLightColorByProgress(3, {}), std::runtime_error);
}

TEST_F(WeatherTest, TheDayRunsAQuarterHourPerSecondAndLoopsOrStops) {
    WeatherManager* w = MakeManager();
    engine_.RunFrame();  // Start: hour 8 and one step
    EXPECT_TRUE(w->isStartFinished());
    // One frame of 0.02 seconds at 0.25 hours per second adds 0.005 to the starting hour 8.
    EXPECT_NEAR(w->timeProgress, 8.005f, 1e-4f);
    Seconds(4);
    // Four seconds are 200 steps of 0.005, exactly one more hour.
    EXPECT_NEAR(w->timeProgress, 9.005f, 1e-3f);
    // The directional light follows the indoor curve; outdoor values reach no renderer yet.
    EXPECT_EQ(w->directionalLight()->intensity, 1.0f);
    // One second adds 0.25 and reaches 24.15. Without the loop the hour is held at 24; with it,
    // below, 24 is taken off and 0.15 remains.
    w->SetTimeProgress(23.9f);
    Seconds(1);  // past midnight without dayLoop: held at 24
    EXPECT_FLOAT_EQ(w->timeProgress, 24.0f);
    w->SetDayLoop(true);
    w->SetTimeProgress(23.9f);
    Seconds(1);
    EXPECT_NEAR(w->timeProgress, 0.15f, 1e-3f);  // the overflow carried into the new day
    w->SetPauseTime(true);
    Seconds(1);
    EXPECT_NEAR(w->timeProgress, 0.15f, 1e-3f);
}

TEST_F(WeatherTest, ALitCubeChangesColourBetweenTwoHoursAsTheCurveSays) {
    // A small picture keeps drawing cheap and puts (16, 16) at its centre, where the cube lies
    // under the camera.
    RenderScreen::SetSize(32, 32);
    // Black ambient light leaves the weather's light as the one source, so the pixel can be
    // computed from the curve alone.
    RenderSettings::SetAmbientLight({0, 0, 0, 1});
    SceneObject* camObject = SceneObject::Create("Camera");
    camObject->SetTag(Camera::kMainCameraTag);
    camObject->transform()->SetPosition({0, 20, 0});
    camObject->transform()->SetEulerAngles({90, 0, 0});  // looking down
    auto* cam = camObject->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    WeatherManager* w = MakeManager();
    // The sun shines straight down.
    w->directionalLight()->transform()->SetEulerAngles({90, 0, 0});
    SceneObject* house = SceneObject::Create("House");
    // The built-in mesh is handed out as const while the filter's field is not; the cast bridges
    // that, and the mesh is shared, so it must not be changed here.
    house->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh("Cube"));
    auto material = std::make_unique<Material>(Shader::Find("Outdoor"));
    house->AddComponent<MeshRenderer>()->SetSharedMaterial(material.get());
    house->transform()->SetLocalScale({4, 4, 4});
    // The tag is what connects this renderer to the outdoor curve; the manager writes the outdoor
    // values into its block.
    house->AddComponent<OutdoorTag>()->SetWeatherManager(w);
    // Draws the whole screen anew at each call, so every check sees the values as they stand after
    // the latest forced update.
    auto pixel = [&] {
        Image image;
        SceneRenderer::DrawScreen(image);
        return image.at(16, 16);
    };
    // Lets the manager start before an hour is forced; its start would otherwise set the hour back
    // to 8.
    engine_.RunFrame();
    // Hour 12: white at intensity 1 from the outdoor curve.
    w->UpdateWeatherByProgressForce(12);
    EXPECT_EQ(pixel(), (Color32{255, 255, 255, 255}));
    // Hour 18 (and the one fixed step the forced update runs): (0.8, 0.4, 0.2) at 0.5.
    w->UpdateWeatherByProgressForce(18);
    const Color32 dusk = pixel();
    // The channels are colour times intensity: 0.8 * 0.5 * 255 = 102, 0.4 * 0.5 * 255 = 51 and 0.2
    // * 0.5 * 255 = 25.5. The tolerance covers rounding and the small move past 18.
    EXPECT_NEAR(dusk.r, 102, 1);
    EXPECT_NEAR(dusk.g, 51, 1);
    EXPECT_NEAR(dusk.b, 26, 1);
    // The block holds the values the shader read.
    auto* block = RendererInfoMgr::Instance()->GetMaterialPropertyBlock(house->GetComponent<MeshRenderer>()->GetInstanceID());
    ASSERT_NE(block, nullptr);
    // Compared with the curve at the manager's own hour rather than at 18, because the forced
    // update has already moved a step on.
    EXPECT_FLOAT_EQ(block->GetFloat("_OutdoorLightIntensity"),
                    WeatherManager::GetLightColorByProgress(w->timeProgress, w->outWeatherInfos).intensity);
    // This is the position MakeManager gave the sun, with 1 as the fourth component.
    EXPECT_EQ(block->GetVector("_IndoorLightPos"), glm::vec4(1, 10, 2, 1));
    // Screen size and ambient light are static settings that outlive the fixture, so they are set
    // again for the tests that follow.
    RenderScreen::SetSize(1080, 1920);
    RenderSettings::SetAmbientLight({0.2f, 0.2f, 0.2f, 1});
}

TEST_F(WeatherTest, ChangingTheWeatherCrossFadesLightsAndParticles) {
    WeatherManager* w = MakeManager(true);
    engine_.RunFrame();
    // No "Effects/Sunny" node: a warning, the motes without a parent.
    EXPECT_EQ(log_.Count("找不到天气系统特效节点 Sunny"), 1u);
    Light* sun = w->directionalLight();
    EXPECT_EQ(sun->color, Color(1, 1, 1, 1));
    // The first weather's effects start at rate 0 and hidden; WeatherStart fades them in.
    auto* motes = w->currentParticles()[0].particleRates[0].particle.get();
    ASSERT_NE(motes, nullptr);
    EXPECT_EQ(motes->emissionRateOverTime(), 0.0f);
    w->WeatherStart();
    // A fade lasts about four seconds, so the extra 0.2 makes sure it has ended.
    Seconds(4.2);
    EXPECT_NEAR(motes->emissionRateOverTime(), 10.0f, 0.5f);
    w->SetCurrentWeatherType(WeatherType::Rainy, true, true);
    ASSERT_EQ(w->currentEffects().size(), 1u);
    SceneObject* rain = w->currentEffects()[0].get();
    Ref<SceneObject> rainRef(rain);  // watched through a reference once it may be gone
    EXPECT_EQ(rain->transform()->parent()->sceneObject()->name(), "Sky");
    auto* rainPs = rain->GetComponent<ParticleSystem>();
    // Read before a frame has run, so the fade has not yet raised the template's rate of 40 that
    // was replaced by 0.
    EXPECT_EQ(rainPs->emissionRateOverTime(), 0.0f);  // starts at 0 and fades in
    // The change moves the running particles to the previous list instead of making new ones, so
    // the motes fade out from the rate they had.
    EXPECT_EQ(w->previousParticles()[0].particleRates[0].particle.get(), motes);
    Seconds(2);
    // Halfway: the indoor colour between white and (0.5, 0.5, 0.6).
    EXPECT_NEAR(sun->color.r, 0.75f, 0.02f);
    EXPECT_NEAR(sun->color.b, 0.8f, 0.02f);
    // Half of 40 is 20 and half of 10 is 5; the strict bounds hold once both fades are past their
    // middle.
    EXPECT_GT(rainPs->emissionRateOverTime(), 20.0f);
    EXPECT_LT(motes->emissionRateOverTime(), 5.0f);
    EXPECT_EQ(w->fadeParticleUpdate(), WeatherUpdate::UpdateLoop);
    Seconds(2.2);
    // Compared exactly: a finished fade ends on the target colour itself, not merely close to it.
    EXPECT_EQ(sun->color, Color(0.5f, 0.5f, 0.6f, 1));
    EXPECT_FLOAT_EQ(sun->intensity, 0.4f);
    EXPECT_EQ(w->fadeParticleUpdate(), WeatherUpdate::UpdateEnd);
    EXPECT_NEAR(rainPs->emissionRateOverTime(), 40.0f, 0.5f);
    // The same weather again does nothing.
    w->SetCurrentWeatherType(WeatherType::Rainy, true, true);
    // The same object is still there, so the repeated call did not build the effects again.
    EXPECT_EQ(w->currentEffects()[0].get(), rain);
    w->StopCurWeatherEffectsPlay();
    EXPECT_EQ(rainPs->emissionRateOverTime(), 0.0f);
    // Back to sunny without a fade: the rain goes at the next check, the motes' rate at once.
    w->SetCurrentWeatherType(WeatherType::Sunny, false, true);
    // Removal of the old effects waits for the periodic check, hence a few frames here instead of
    // a test right after the call.
    Seconds(0.2);
    EXPECT_FALSE(rainRef);
    EXPECT_FLOAT_EQ(w->currentParticles()[0].particleRates[0].particle->emissionRateOverTime(), 10.0f);
    // A weather without a configuration is an error for the caller.
    w->weatherConfigRainy = nullptr;
    WeatherManager* other = MakeManager();
    other->weatherConfigRainy = nullptr;
    // The second manager has to start with its sunny weather first, so that the error comes from
    // the change and not from its start.
    engine_.RunFrame();
    EXPECT_THROW(other->SetCurrentWeatherType(WeatherType::Rainy, false, false), std::runtime_error);
}

TEST_F(WeatherTest, ATagMadeAfterStartGetsTheCurrentOutdoorValuesAtOnce) {
    WeatherManager* w = MakeManager();
    engine_.RunFrame();
    w->UpdateWeatherByProgressForce(12);
    SceneObject* prop = SceneObject::Create("Prop");
    auto* r = prop->AddComponent<MeshRenderer>();
    // No frame runs after this line, so the values read below must have been written while the tag
    // was being connected.
    prop->AddComponent<OutdoorTag>()->SetWeatherManager(w);
    MaterialPropertyBlock block;
    // Fills the local block with the renderer's current values; it has to be asked again after a
    // later change.
    r->GetPropertyBlock(block);
    EXPECT_EQ(block.GetColor("_OutdoorLight"),
              WeatherManager::GetLightColorByProgress(w->timeProgress, w->outWeatherInfos).color);
    EXPECT_NEAR(block.GetColor("_OutdoorLight").r, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(block.GetFloat("_IndoorAtten"), 0.08f);
    // A destroyed tag takes its renderers' blocks with it.
    DestroyImmediate(prop->GetComponent<OutdoorTag>());
    // The renderer itself is still alive, so its id remains valid for the lookup and the null
    // shows that the block was removed.
    EXPECT_EQ(RendererInfoMgr::Instance()->GetMaterialPropertyBlock(r->GetInstanceID()), nullptr);
}

TEST_F(WeatherTest, MaterialControllersQueueUntilTheyWakeAndWriteEveryItem) {
    SceneObject* root = SceneObject::Create("Hero");
    SceneObject* body = SceneObject::Create("Body", root->transform());
    auto* bodyRenderer = body->AddComponent<SkinnedMeshRenderer>();
    body->AddComponent<MaterialItem>()->allIntensity = 1.5f;
    SceneObject* hat = SceneObject::Create("Hat", root->transform());
    auto* hatRenderer = hat->AddComponent<MeshRenderer>();
    hat->AddComponent<MaterialItem>();
    // Must come before the controller is added: on an active object it would wake at once and
    // nothing would be queued.
    root->SetActive(false);
    auto* c = root->AddComponent<MaterialController>();
    c->SetFloat("_Dissolve", 0.25f);
    c->SetFloat("_Dissolve", 0.5f);  // queued in order: the later wins
    c->SetInteger("_Mode", 3);
    c->UpdateToonAllIntensity(true);
    EXPECT_FALSE(c->awakeFinish());
    root->SetActive(true);
    ASSERT_TRUE(c->awakeFinish());
    // Uses a fresh block for each read, so no value is left over from an earlier one.
    auto read = [](Renderer* r) {
        MaterialPropertyBlock b;
        r->GetPropertyBlock(b);
        return b;
    };
    EXPECT_FLOAT_EQ(read(hatRenderer).GetFloat("_Dissolve"), 0.5f);
    // The value was set as an integer and is read back as a float.
    EXPECT_FLOAT_EQ(read(bodyRenderer).GetFloat("_Mode"), 3.0f);
    EXPECT_FLOAT_EQ(read(bodyRenderer).GetFloat("_AllIntensity"), 1.5f);
    // The hat's item was left at its default, so 1.2 appears here beside the 1.5 set on the body:
    // each item supplies its own intensity. Switching off gives 1 regardless of the item.
    EXPECT_FLOAT_EQ(read(hatRenderer).GetFloat("_AllIntensity"), 1.2f);
    c->UpdateToonAllIntensity(false);
    EXPECT_FLOAT_EQ(read(bodyRenderer).GetFloat("_AllIntensity"), 1.0f);
    c->UpdateMainColor("#FF8000");
    // The hex pair 80 is 128, so green is 128 / 255 and not exactly one half.
    EXPECT_EQ(read(hatRenderer).GetColor("_Color"), Color(1, 128 / 255.0f, 0, 1));
    // A renderer whose block left the registry is skipped.
    RendererInfoMgr::Instance()->RemoveRendererToBlock(hatRenderer->GetInstanceID());
    c->UpdateMainColor(0, 0, 1, 1);
    // The hat keeps the orange from before while the body turns blue: one missing block does not
    // stop the remaining items from being written.
    EXPECT_EQ(read(hatRenderer).GetColor("_Color"), Color(1, 128 / 255.0f, 0, 1));
    EXPECT_EQ(read(bodyRenderer).GetColor("_Color"), Color(0, 0, 1, 1));
    c->Dispose();
    EXPECT_EQ(RendererInfoMgr::Instance()->GetMaterialPropertyBlock(bodyRenderer->GetInstanceID()), nullptr);
    // A proxy keeps a block of its own; a missing texture leaves the renderer alone.
    auto* proxy = hat->AddComponent<MaterialProxy>();
    Texture2D tex(2, 2);
    proxy->SetMainTexture(nullptr);
    EXPECT_EQ(read(hatRenderer).GetTexture(Shader::PropertyToID("_MainTex")), nullptr);
    proxy->SetMainTexture(&tex);
    EXPECT_EQ(read(hatRenderer).GetTexture(Shader::PropertyToID("_MainTex")), &tex);
}

// Short forms double each digit, so F80 reads as FF 88 00, or 255, 136, 0; a fourth or eighth
// digit position adds alpha. Names match in any case but must match whole, so "reddish" fails
// although it begins with "red".
TEST(ColorUtilityTest, HtmlStringsInEveryForm) {
    struct Case {
        const char* text;
        bool ok;
        Color32 color;
    };
    const Case cases[] = {
        {"#F80", true, {255, 136, 0, 255}},       {"#F808", true, {255, 136, 0, 136}},
        {"#ff8000", true, {255, 128, 0, 255}},    {"#FF800040", true, {255, 128, 0, 64}},
        {"red", true, {255, 0, 0, 255}},          {"DarkBlue", true, {0, 0, 160, 255}},
        {"grey", true, {128, 128, 128, 255}},     {"#12345", false, {}},
        {"#GG0000", false, {}},                   {"FF0000", false, {}},
        {"", false, {}},                          {"reddish", false, {}},
    };
    for (const Case& c : cases) {
        // A grey that differs from the colours in the table, so a failed parse can be seen to
        // leave the output untouched.
        Color out(0.5f);
        EXPECT_EQ(ColorUtility::TryParseHtmlString(c.text, out), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(ToColor32(out), c.color) << c.text;
        else
            EXPECT_EQ(out, Color(0.5f)) << c.text;
    }
    // Half of 255 is 127.5, which rounds up to 128 and prints as 80.
    EXPECT_EQ(ColorUtility::ToHtmlStringRGBA({1, 0.5f, 0, 1}), "FF8000FF");
}

}  // namespace

namespace {

// Needs its own engine because it runs outside the weather fixture. A sound configuration is read
// field by field; a wrong shape, at the top or in one field, gives null and a logged message
// instead of an exception.
TEST(WeatherConfigTest, ConfigurationsReadTheirCurvesAndRefuseOtherShapes) {
    velde::Engine engine(std::make_unique<velde::ManualClock>());
    velde::LogCapture log;
    auto config = WeatherConfig::FromJson(R"({
        "outWeatherInfos": [{"lightTime": 6, "lightColor": [1, 0.5, 0.25, 1], "lightIntensity": 0.8},
                            {"lightTime": 18}],
        "inWeatherInfos": [{"lightTime": 0, "shadowIntensity": 0.1}],
        "effectInfos": [{"link": "Sky"}]})",
                                          "Sunny", "Assets/Weather/Sunny.weather");
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->outWeatherInfos.size(), 2u);
    EXPECT_EQ(config->outWeatherInfos[0].lightColor, velde::Color(1, 0.5f, 0.25f, 1));
    EXPECT_FLOAT_EQ(config->outWeatherInfos[0].lightIntensity, 0.8f);
    // Keys left out keep the defaults.
    EXPECT_FLOAT_EQ(config->outWeatherInfos[1].lightIntensity, 1.0f);
    EXPECT_FLOAT_EQ(config->outWeatherInfos[1].shadowIntensity, 0.5f);
    EXPECT_FLOAT_EQ(config->inWeatherInfos[0].shadowIntensity, 0.1f);
    EXPECT_EQ(config->effectInfos[0].link, "Sky");
    EXPECT_EQ(WeatherConfig::FromJson("[1, 2]", "Bad", "Assets/Weather/Bad.weather"), nullptr);
    EXPECT_EQ(log.Count("Weather configuration Assets/Weather/Bad.weather is not a JSON object"), 1u);
    // The document is an object this time, but one field of the wrong kind is enough to refuse the
    // whole configuration.
    EXPECT_EQ(WeatherConfig::FromJson(R"({"outWeatherInfos": 3})", "Odd", "Assets/Weather/Odd.weather"), nullptr);
    EXPECT_EQ(log.Count("expected an array"), 1u);
}

}  // namespace
