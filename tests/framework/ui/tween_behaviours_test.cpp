// The tween behaviours on the manual clock: one tween each, made on the first start and
// restarted or made again later, killed on disable; the shake that always puts its object
// back; the image fade's early requests and stop mark; the button press; the spinner; and a
// behaviour copied with its object starting without the original's tween.
#include "framework/ui/tween_behaviours.h"

#include "engine/core/engine.h"
#include "engine/core/instantiate.h"
#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

#include <glm/gtc/epsilon.hpp>
#include <gtest/gtest.h>

namespace {

using velde::SceneObject;

class TweenBehavioursTest : public testing::Test {
protected:
    // engine_ is built from MakeClock(), which stores the raw clock pointer in clock_ as a side
    // effect, so every test can drive the time the engine reads. One frame runs here, so a test
    // body starts with a frame already behind it.
    TweenBehavioursTest() : engine_(MakeClock()) {
        clock_->Advance(1.0);
        engine_.RunFrame();
    }
    ~TweenBehavioursTest() override { engine_.Shutdown(); }

    std::unique_ptr<velde::Clock> MakeClock() {
        auto clock = std::make_unique<velde::ManualClock>();
        clock_ = clock.get();
        return clock;
    }
    // The step is added before the frame runs, so n frames at the default dt move the clock by n *
    // 0.05 s: 10 frames are 0.5 s and 20 are 1 s. The expected values below rest on that
    // arithmetic.
    void Frames(int n, double dt = 0.05) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(dt);
            engine_.RunFrame();
        }
    }
    // An inactive object, so fields can be set before the behaviour wakes (as scene data does).
    SceneObject* Inactive(const std::string& name) {
        SceneObject* o = SceneObject::Create(name);
        velde::ui::EnsureRectTransform(*o);
        o->SetActive(false);
        return o;
    }

    // Must stay declared above engine_. Members are initialised in declaration order, so with the
    // two swapped this nullptr would overwrite the pointer MakeClock() had just stored. The engine
    // owns the clock; this is a plain view of it.
    velde::ManualClock* clock_ = nullptr;
    velde::Engine engine_;
};

TEST_F(TweenBehavioursTest, LocalMovePlaysWhenEnabledStopsWhenDisabledAndRestartsWhilePlaying) {
    SceneObject* o = Inactive("Mover");
    auto* move = o->AddComponent<LocalMoveTween>();
    move->endVal = {10, 0, 0};
    move->loops = 1;
    move->loopType = 0;
    o->SetActive(true);
    ASSERT_TRUE(move->tweenerCore);
    Frames(10);  // 0.5 s, linear
    EXPECT_NEAR(o->transform()->localPosition().x, 5, 1e-4);

    // Held separately so the same tween can be compared and queried after the behaviour has
    // replaced its own.
    const velde::tween::TweenPtr first = move->tweenerCore;
    move->Play();  // alive: restarted from its start
    EXPECT_EQ(move->tweenerCore, first);
    EXPECT_FLOAT_EQ(o->transform()->localPosition().x, 0);
    // Four frames are 0.2 s of a one-second move from 0 to 10, hence 2. Without the restart x
    // would be at 7.
    Frames(4);
    EXPECT_NEAR(o->transform()->localPosition().x, 2, 1e-4);

    o->SetActive(false);
    EXPECT_FALSE(first->IsActive());
    Frames(4);
    EXPECT_NEAR(o->transform()->localPosition().x, 2, 1e-4);
    o->SetActive(true);  // the killed one is made again, from where the object is
    EXPECT_NE(move->tweenerCore, first);
    // The new tween runs from x = 2 to 10, so half its time gives 2 + 8 * 0.5 = 6. A tween made
    // from the old start would give 5.
    Frames(10);
    EXPECT_NEAR(o->transform()->localPosition().x, 6, 1e-4);

    // Without autoPlay nothing starts by itself.
    SceneObject* idle = Inactive("Idle");
    auto* still = idle->AddComponent<LocalMoveTween>();
    still->autoPlay = false;
    idle->SetActive(true);
    EXPECT_FALSE(still->tweenerCore);
}

TEST_F(TweenBehavioursTest, LocalRotateRestartsOnEnableEvenWithoutAutoPlay) {
    SceneObject* o = Inactive("Spinner");
    auto* rotate = o->AddComponent<LocalRotateTween>();
    rotate->autoPlay = false;
    o->SetActive(true);
    EXPECT_FALSE(rotate->tweenerCore);
    rotate->Play();  // (0, 0, 360) incremental, endless, linear without a curve asset
    // Five frames are 0.25 s, a quarter of a one-second lap of 360 degrees.
    Frames(5);
    EXPECT_NEAR(o->transform()->localEulerAngles().z, 90, 1e-3);
    const velde::tween::TweenPtr tween = rotate->tweenerCore;
    // Called directly rather than through SetActive, because disabling the object first would kill
    // the tween. The live tween must be rewound, not replaced, although autoPlay is off.
    rotate->OnEnable();
    EXPECT_EQ(rotate->tweenerCore, tween);
    EXPECT_NEAR(o->transform()->localEulerAngles().z, 0, 1e-3);
    Frames(30);  // 1.5 laps
    // 1.5 laps are 540 degrees, which read back as 180. The whole vector is compared, so a turn
    // that leaked into x or y would fail too.
    EXPECT_NEAR(glm::length(o->transform()->localEulerAngles() - glm::vec3(0, 0, 180)), 0, 1e-2);
    rotate->Stop();
    EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenBehavioursTest, AShakeAlwaysPutsItsObjectBack) {
    // The shake draws on random numbers; a fixed seed makes the offset after three frames the same
    // on each run.
    velde::Random::InitState(7);
    SceneObject* o = Inactive("Shaker");
    o->transform()->SetPosition({3, 4, 5});
    auto* shake = o->AddComponent<ShakePositionTween>();
    shake->duration = 0.5f;
    o->SetActive(true);
    ASSERT_TRUE(shake->tween());
    // Three frames are 0.15 s of the 0.5 s shake, so it is still running; the ten that follow take
    // it to 0.65 s, past its end.
    Frames(3);
    EXPECT_NE(o->transform()->position(), glm::vec3(3, 4, 5));
    Frames(10);  // it ended by itself
    EXPECT_FALSE(shake->tween());
    // An exact comparison: the stored position is put back, not merely approached.
    EXPECT_EQ(o->transform()->position(), glm::vec3(3, 4, 5));

    // Disabled halfway: completed and put back at once.
    o->SetActive(false);
    o->SetActive(true);
    const auto running = shake->tween();
    Frames(3);
    o->SetActive(false);
    EXPECT_FALSE(running->IsActive());
    // Inactive and complete together tell a shake that was finished early from one that was just
    // killed where it stood.
    EXPECT_TRUE(running->IsComplete());
    EXPECT_EQ(o->transform()->position(), glm::vec3(3, 4, 5));
}

TEST_F(TweenBehavioursTest, AnImageFadeKeepsAnEarlyRequestUnlessStopped) {
    struct Case {
        bool activePlay, requestEarly, stopEarly, fades;
    };
    // In column order: play on activation, a request made while inactive, a stop after that
    // request, and whether a fade must run. The last row differs from the one before it by the
    // stop alone.
    const Case cases[] = {
        {false, false, false, false},
        {true, false, false, true},
        {false, true, false, true},
        {false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.activePlay << c.requestEarly << c.stopEarly);
        SceneObject* o = Inactive("Fader");
        auto* image = o->AddComponent<velde::ui::Image>();
        auto* fade = o->AddComponent<UIImageFade>();
        fade->startColor = {1, 0, 0, 1};
        fade->targetColor = {1, 0, 0, 0};
        fade->activePlay = c.activePlay;
        // The object is still inactive here, so the request has to be remembered; no tween may
        // exist until SetActive below.
        if (c.requestEarly) fade->DoColorFromStartColor();
        if (c.stopEarly) fade->StopDoColor();
        EXPECT_FALSE(fade->tween());
        o->SetActive(true);
        EXPECT_EQ(static_cast<bool>(fade->tween()), c.fades);
        if (!c.fades) continue;
        // The start colour is on the image at activation, before a frame has run.
        EXPECT_EQ(image->color(), velde::Color(1, 0, 0, 1));
        // Ten frames are half of a one-second fade: 3 * 0.25 - 2 * 0.125 = 0.5.
        Frames(10);  // halfway along 3t^2 - 2t^3
        EXPECT_NEAR(image->color().a, 0.5f, 1e-3);
        Frames(10);
        EXPECT_NEAR(image->color().a, 0, 1e-6);
    }
}

TEST_F(TweenBehavioursTest, AnImageFadeChangesItsUpdatePhaseWhileRunning) {
    SceneObject* o = Inactive("Fader");
    o->AddComponent<velde::ui::Image>();
    auto* fade = o->AddComponent<UIImageFade>();
    fade->loop = true;
    o->SetActive(true);
    fade->DoColorFromStartColor();
    const auto tween = fade->tween();
    ASSERT_TRUE(tween);
    // loop = true shows up on the tween as a loop count of -1, meaning endless.
    EXPECT_EQ(tween->Loops(), -1);
    // The first argument picks the update phase, where 1 stands for Late; the second makes the
    // fade ignore the time scale.
    fade->SetUpdateIsIndependentUpdate(1, true);
    EXPECT_EQ(tween->updateType(), velde::tween::UpdateType::Late);
    EXPECT_TRUE(tween->ignoreTimeScale());
    fade->SetIsIndependentUpdate(false);  // the running fade only
    EXPECT_FALSE(tween->ignoreTimeScale());
    // The field keeps its value while the running tween's flag is already off, so the two can
    // disagree.
    EXPECT_TRUE(fade->isIndependentUpdate);
    fade->StopDoColor();
    EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenBehavioursTest, ColorAndScaleTweensFollowTheirCurves) {
    SceneObject* o = Inactive("Tinted");
    auto* image = o->AddComponent<velde::ui::Image>();
    auto* color = o->AddComponent<ColorTween>();
    color->target = image;
    color->startColor = {0, 0, 0, 1};
    color->endColor = {1, 1, 1, 1};
    // The test owns this asset and frees it when the body ends, before the fixture shuts the
    // engine down. The behaviour just points at it until Dispose() below lets go.
    auto curve = std::make_unique<AnimationCurveData>("quad");
    curve->ease = static_cast<int32_t>(velde::tween::Ease::InQuad);
    color->curveData = curve.get();
    auto* scale = o->AddComponent<ScaleTween>();
    scale->targetScale = {2, 2, 2};
    scale->loops = 1;
    // The curve's last value is 0.5, so the scale ends at 1 + (2 - 1) * 0.5 = 1.5 and does not
    // reach targetScale.
    scale->curve = velde::AnimationCurve::Linear(0, 0, 1, 0.5f);  // only halfway
    o->SetActive(true);
    EXPECT_EQ(image->color(), velde::Color(0, 0, 0, 1));
    Frames(10);
    EXPECT_NEAR(image->color().r, 0.25f, 1e-4);  // InQuad at 0.5
    Frames(10);
    EXPECT_NEAR(o->transform()->localScale().x, 1.5f, 1e-4);
    o->SetActive(false);
    // Disabling kills the tween but leaves the handle in tweenerCore, so it can still be asked.
    EXPECT_FALSE(scale->tweenerCore->IsActive());
    color->Dispose();
    EXPECT_FALSE(color->target);
    EXPECT_FALSE(color->curveData);
}

TEST_F(TweenBehavioursTest, AButtonShrinksWhilePressedAndASpinnerFollowsGameTime) {
    SceneObject* o = SceneObject::Create("Ok");
    velde::ui::EnsureRectTransform(*o);
    // A scale other than 1, and uneven, shows that a press multiplies the object's own scale by
    // 0.9: (2, 2, 1) becomes (1.8, 1.8, 0.9).
    o->transform()->SetLocalScale({2, 2, 1});
    o->AddComponent<velde::ui::Button>();
    auto* press = o->AddComponent<ButtonEffectTween>();
    auto* spin = o->AddComponent<UIRotate>();
    spin->rotateSpeed = 0.5f;
    Frames(1);  // Start
    press->PointerDown();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(o->transform()->localScale(), glm::vec3(1.8f, 1.8f, 0.9f), 1e-6f)));
    press->PointerUp();
    EXPECT_EQ(o->transform()->localScale(), glm::vec3(2, 2, 1));

    // At rotateSpeed 0.5 the angle is -50 degrees per second of game time. fmod keeps the sign, so
    // 360 is added to make it positive: at 2 s, -100 becomes 260. The second fmod below folds an
    // exact 360 back to 0.
    const float expected = std::fmod(-50.0f * static_cast<float>(velde::Time::time()), 360.0f) + 360.0f;
    EXPECT_NEAR(std::fmod(o->transform()->eulerAngles().z, 360.0f), std::fmod(expected, 360.0f), 1e-2);
}

TEST_F(TweenBehavioursTest, ACopiedObjectStartsWithoutTheOriginalsTween) {
    SceneObject* o = Inactive("Template");
    auto* move = o->AddComponent<LocalMoveTween>();
    move->endVal = {0, 4, 0};
    o->SetActive(true);
    ASSERT_TRUE(move->tweenerCore);
    // Copied while inactive, so autoPlay has no enable to act on and the copy's tweenerCore shows
    // what copying alone did.
    o->SetActive(false);
    SceneObject* copy = velde::Instantiate(*o);
    auto* copied = copy->GetComponent<LocalMoveTween>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->endVal, glm::vec3(0, 4, 0));
    EXPECT_FALSE(copied->tweenerCore);
}

}  // namespace
