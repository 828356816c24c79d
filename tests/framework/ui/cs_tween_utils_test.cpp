// CSTweenUtils on the manual clock: the slider's lap steps (durations, resets, the last step
// of a whole end value), counting on a text, which component a fade picks, killing and
// completing a looping sequence from inside its own callback, and tweens started by a script.
#include "framework/ui/cs_tween_utils.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/app/bindings.h"
#include "framework/ui/tween_behaviours.h"
#include "lua/push.h"
#include "lua/state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Framework {
namespace {

using velde::SceneObject;

// Fixture for tweens that advance only when a test runs a frame. The constructor runs one frame at
// 1 s, so tweens start at a time other than zero and the tests measure from their own start.
class CSTweenUtilsTest : public testing::Test {
protected:
    CSTweenUtilsTest() : engine_(MakeClock()) {
        clock_->Advance(1.0);
        engine_.RunFrame();
    }
    // Shuts the engine down while the fixture's members still exist, since they are destroyed
    // after this body.
    ~CSTweenUtilsTest() override { engine_.Shutdown(); }

    // Called from engine_'s initializer: it stores the raw pointer in clock_ before giving up
    // ownership, so the tests can still advance the clock.
    std::unique_ptr<velde::Clock> MakeClock() {
        auto clock = std::make_unique<velde::ManualClock>();
        clock_ = clock.get();
        return clock;
    }
    void Frame(double dt) {
        clock_->Advance(dt);
        engine_.RunFrame();
    }
    // The RectTransform is put on at once because UI components and the size tween work on it. The
    // objects are not destroyed between the cases of a test, so equal names can occur more than
    // once.
    SceneObject* UIObject(const std::string& name) {
        SceneObject* o = SceneObject::Create(name);
        velde::ui::EnsureRectTransform(*o);
        return o;
    }

    // Must stay declared before engine_. Its nullptr initializer would otherwise run after
    // MakeClock and wipe the pointer stored there.
    velde::ManualClock* clock_ = nullptr;
    velde::Engine engine_;
};

// Values above 1 are laps: the slider fills to 1, drops to 0 and goes on with what is left. Each
// lap gets time in proportion to its distance, so 0.3 to 2.5 in 2.2 s runs at 1 per second
// throughout. A sample at 1.2 s is then 0.5 s into the second lap, at 0.5. The third case covers
// 0.4 in 0.8 s and stands at 0.4 halfway.
TEST_F(CSTweenUtilsTest, TheSliderRunsItsLapsInStepsThatShareTheDuration) {
    struct Case {
        float start, end, duration;
        std::vector<double> resets;  // when the slider drops back to 0
        double total;
        float last;  // the value it ends on
        std::vector<std::pair<double, float>> samples;
    };
    const std::vector<Case> cases = {
        // 0.3 -> 1 in 0.7 s, 0 -> 1 in 1 s, 0 -> 0.5 in 0.5 s.
        {0.3f, 2.5f, 2.2f, {0.7, 1.7}, 2.2, 0.5f, {{0.35, 0.65f}, {1.2, 0.5f}, {1.95, 0.25f}}},
        // A whole end value: 0.5 -> 1 in 0.5 s, 0 -> 1 in 1 s, then 0.01 s to 0.001.
        {0.5f, 2.0f, 1.5f, {0.5, 1.5}, 1.51, 0.001f, {{0.25, 0.75f}, {1.0, 0.5f}}},
        // Inside the first lap: one step.
        {0.2f, 0.6f, 0.8f, {}, 0.8, 0.6f, {{0.4, 0.4f}}},
    };
    const double dt = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end);
        auto* slider = UIObject("Slider")->AddComponent<velde::ui::Slider>();
        std::vector<double> calls;
        // The clock runs on from case to case, so times are taken relative to this one.
        const double t0 = velde::Time::time();
        auto handle = CSTweenUtils::TweenSlider(slider, c.start, c.end, c.duration, true,
                                                [&] { calls.push_back(velde::Time::time() - t0); }, 1);
        ASSERT_NE(handle, nullptr);
        // The start value is on the slider before any frame has run.
        EXPECT_FLOAT_EQ(slider->value(), c.start);
        EXPECT_NEAR(handle->Duration(), c.total, 1e-5);

        std::vector<double> resets;
        size_t sample = 0;
        float previous = slider->value();
        // The 5 s limit makes a tween that never ends fail the checks below instead of hanging the
        // test.
        while (handle->IsActive() && velde::Time::time() - t0 < 5) {
            Frame(dt);
            const double t = velde::Time::time() - t0;
            // A finished lap shows as exactly 0 on the frame after a value above 0.9. The third
            // case never gets past 0.6, so it records none.
            if (slider->value() == 0 && previous > 0.9f) resets.push_back(t);
            // Samples are listed in time order and at most one is taken per frame. The window of
            // half a frame picks the nearest frame, and the tolerance of 0.011 allows for one
            // frame of travel at 1 per second.
            if (sample < c.samples.size() && std::abs(t - c.samples[sample].first) < dt / 2) {
                EXPECT_NEAR(slider->value(), c.samples[sample].second, 0.011f) << "at " << t;
                ++sample;
            }
            previous = slider->value();
        }
        // Without this, a sample whose time was never matched would go unchecked.
        EXPECT_EQ(sample, c.samples.size());
        ASSERT_EQ(resets.size(), c.resets.size());
        for (size_t i = 0; i < resets.size(); ++i) EXPECT_NEAR(resets[i], c.resets[i], dt + 1e-6);
        // The callback belongs to the whole run, not to a lap: it comes once, at the total time.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NEAR(calls[0], c.total, dt + 1e-6);
        EXPECT_FLOAT_EQ(slider->value(), c.last);
    }
}

// Each case pairs a function that starts a tween of 0.4 s with a check of where it ends. The loop
// runs two frames of 0.2 s: at half time the callback must not have come, and after the second
// frame it must have come exactly once, with the handle inactive. Checks inside a start function
// cover what the call changes before any frame.
TEST_F(CSTweenUtilsTest, EachOperationEndsWhereItSaysAndCallsBackOnce) {
    using Start = std::function<CSTweenUtils::Handle(SceneObject&, CSTweenUtils::Callback)>;
    using Check = std::function<void(SceneObject&)>;
    struct Case {
        const char* name;
        Start start;
        Check check;
    };
    auto near3 = [](glm::vec3 a, glm::vec3 b) { EXPECT_LT(glm::length(a - b), 1e-3f) << a.x << "," << a.y << "," << a.z; };
    const std::vector<Case> cases = {
        {"TweenRotate local",
         [](SceneObject& o, auto cb) { return CSTweenUtils::TweenRotate(o.transform(), false, {0, 90, 0}, 0.4f, false, cb, 1); },
         [&](SceneObject& o) { near3(o.transform()->localEulerAngles(), {0, 90, 0}); }},
        {"TweenRotate world",
         [](SceneObject& o, auto cb) {
             // The parent is turned by 30 about z, so a world angle of 90 comes out as a local
             // angle of 60.
             o.transform()->parent()->SetLocalEulerAngles({0, 0, 30});
             return CSTweenUtils::TweenRotate(o.transform(), true, {0, 0, 90}, 0.4f, false, cb, 5);
         },
         [&](SceneObject& o) { near3(o.transform()->localEulerAngles(), {0, 0, 60}); }},
        {"TweenRotateRelative",
         [](SceneObject& o, auto cb) {
             // The first offset is added at once, 10 + 20 = 30, and the second is the distance
             // tweened, ending at 30 + 45 = 75.
             o.transform()->SetLocalEulerAngles({0, 0, 10});
             auto h = CSTweenUtils::TweenRotateRelative(o.transform(), {0, 0, 20}, {0, 0, 45}, 0.4f, false, 0, cb);
             EXPECT_NEAR(o.transform()->localEulerAngles().z, 30, 1e-3);  // at once
             return h;
         },
         [&](SceneObject& o) { near3(o.transform()->localEulerAngles(), {0, 0, 75}); }},
        {"TweenScale",
         [](SceneObject& o, auto cb) { return CSTweenUtils::TweenScale(o.transform(), {3, 2, 1}, 0.4f, false, cb, 26, 0); },
         [&](SceneObject& o) { near3(o.transform()->localScale(), {3, 2, 1}); }},
        {"TweenLocalMove",
         [](SceneObject& o, auto cb) { return CSTweenUtils::TweenLocalMove(o.transform(), {1.4f, 2, 0}, 0.4f, true, cb, 29); },
         [&](SceneObject& o) { near3(o.transform()->localPosition(), {1, 2, 0}); }},  // snapped
        {"TweenLocalMoveY",
         [](SceneObject& o, auto cb) {
             // The starting position is set on all axes to show that x and z are not kept: the
             // call puts the object at (0, -2, 0), and it ends at (0, 6, 0).
             o.transform()->SetLocalPosition({5, 5, 5});
             auto h = CSTweenUtils::TweenLocalMoveY(o.transform(), -2, 6, 0.4f, false, false, cb);
             EXPECT_EQ(o.transform()->localPosition(), glm::vec3(0, -2, 0));  // at once
             return h;
         },
         [&](SceneObject& o) { near3(o.transform()->localPosition(), {0, 6, 0}); }},
        {"TweenShake",
         [](SceneObject& o, auto cb) {
             // A start away from the origin shows that the shake comes back to where it began, not
             // to zero.
             o.transform()->SetLocalPosition({1, 1, 1});
             return CSTweenUtils::TweenShake(o.transform(), 0.4f, 2, 10, 90, false, true, cb);
         },
         [&](SceneObject& o) { near3(o.transform()->localPosition(), {1, 1, 1}); }},
        {"TweenSizeDelta",
         [](SceneObject& o, auto cb) {
             return CSTweenUtils::TweenSizeDelta(o.GetComponent<velde::ui::RectTransform>(), {40, 30}, 0.4f, cb, 1);
         },
         [](SceneObject& o) { EXPECT_EQ(o.GetComponent<velde::ui::RectTransform>()->sizeDelta(), glm::vec2(40, 30)); }},
        {"TweenText",
         [](SceneObject& o, auto cb) {
             auto* text = o.AddComponent<velde::ui::Text>();
             // The old text has to be gone at the end, and the markup of the new one has to come
             // out whole.
             text->SetText("....");
             return CSTweenUtils::TweenText(text, "<color=#ff0000>Hi</color> there", 0.4f, true, cb);
         },
         [](SceneObject& o) { EXPECT_EQ(o.GetComponent<velde::ui::Text>()->text(), "<color=#ff0000>Hi</color> there"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* parent = UIObject("Parent");
        SceneObject* o = UIObject("Target");
        // The parent is there for the world rotation case, which turns it.
        o->transform()->SetParent(parent->transform(), false);
        int calls = 0;
        auto handle = c.start(*o, [&] { ++calls; });
        ASSERT_NE(handle, nullptr);
        Frame(0.2);
        EXPECT_EQ(calls, 0);
        Frame(0.2);
        EXPECT_EQ(calls, 1);
        c.check(*o);
        EXPECT_FALSE(handle->IsActive());
    }
    // A null target gives a null handle, so callers have to check before using it.
    EXPECT_EQ(CSTweenUtils::TweenRotate(nullptr, false, {}, 1, false, {}, 1), nullptr);
    EXPECT_EQ(CSTweenUtils::TweenText(nullptr, "x", 1, true, {}), nullptr);
}

// With the end equal to the start or below it there is no tween and the handle is null, but the
// callback still runs inside the call, so a caller waiting for it goes on. A null slider gets
// neither a tween nor a callback, and the count stays at 2.
TEST_F(CSTweenUtilsTest, ASliderWithNothingToDoCallsBackAtOnce) {
    auto* slider = UIObject("Slider")->AddComponent<velde::ui::Slider>();
    int calls = 0;
    EXPECT_EQ(CSTweenUtils::TweenSlider(slider, 2, 2, 1, false, [&] { ++calls; }, 1), nullptr);
    EXPECT_EQ(CSTweenUtils::TweenSlider(slider, 3, 1, 1, false, [&] { ++calls; }, 1), nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(CSTweenUtils::TweenSlider(nullptr, 0, 1, 1, false, [&] { ++calls; }, 1), nullptr);
    EXPECT_EQ(calls, 2);
}

TEST_F(CSTweenUtilsTest, NumbersAreShownBareOrInTheDescription) {
    struct Case {
        std::string desc;
        std::string prefix;  // every shown text starts so
        std::string last;
        bool error;
    };
    const std::vector<Case> cases = {
        {"", "", "250", false},
        {"Gold: {0}", "Gold: ", "Gold: 250", false},
        {"{1} coins", "", "250", true},  // no second argument: logged, the bare number shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        // A capture per case keeps one case's errors out of the next one's count.
        velde::LogCapture log;
        auto* text = UIObject("Count")->AddComponent<velde::ui::Text>();
        std::vector<std::string> shown;
        auto handle = CSTweenUtils::TweenNumber(text, 50, 250, c.desc, 0.5f, {}, 1);
        ASSERT_NE(handle, nullptr);
        // Ten frames of 0.05 s cover the 0.5 s, and two more make sure that the last text stays. A
        // text is recorded when it differs from the one before.
        for (int i = 0; i < 12; ++i) {
            Frame(0.05);
            if (shown.empty() || shown.back() != text->text()) shown.push_back(text->text());
        }
        // More than five different texts show that the number counts up and does not jump to its
        // end.
        EXPECT_GT(shown.size(), 5u);
        for (const std::string& s : shown) {
            // Has to be an ASSERT: substr below would throw on a text shorter than the prefix.
            ASSERT_EQ(s.rfind(c.prefix, 0), 0u) << s;
            const std::string digits = s.substr(c.prefix.size());
            EXPECT_FALSE(digits.empty());
            // Digits alone, so the numbers in between are shown whole, without a fraction or a
            // sign.
            EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << s;
        }
        EXPECT_EQ(shown.back(), c.last);
        // Just whether the error was logged is compared, as the number of times may depend on how
        // often the text is updated.
        EXPECT_EQ(log.Count("TweenNumber: cannot format") > 0, c.error);
    }
}

// The first object has both an image and a text, and the fade takes the image and leaves the
// text's alpha at 1. The second has a canvas group and fades its alpha. The third has nothing to
// fade but still gets a sequence and its callback.
TEST_F(CSTweenUtilsTest, AFadeTakesTheFirstOfImageTextRawImageAndCanvasGroup) {
    SceneObject* both = UIObject("Both");
    auto* image = both->AddComponent<velde::ui::Image>();
    auto* text = both->AddComponent<velde::ui::Text>();
    SceneObject* grouped = UIObject("Group");
    auto* group = grouped->AddComponent<velde::ui::CanvasGroup>();
    SceneObject* bare = UIObject("Bare");

    int calls = 0;
    CSTweenUtils::TweenFade(both->transform(), 0.2f, 1, 0.5f, false, [&] { ++calls; });
    CSTweenUtils::TweenFade(grouped->transform(), 1, 0, 0.5f, false, [&] { ++calls; });
    auto alone = CSTweenUtils::TweenFade(bare->transform(), 1, 0, 0.5f, false, [&] { ++calls; });
    ASSERT_NE(alone, nullptr);
    EXPECT_FLOAT_EQ(image->color().a, 0.2f);  // at once
    EXPECT_FLOAT_EQ(group->alpha, 1);
    Frame(0.05);
    EXPECT_EQ(calls, 1);  // the bare object's sequence holds the callback alone
    // With the frame above this makes 0.55 s, just past the 0.5 s of the two real fades.
    for (int i = 0; i < 10; ++i) Frame(0.05);
    EXPECT_FLOAT_EQ(image->color().a, 1);
    EXPECT_FLOAT_EQ(text->color().a, 1);  // never touched
    EXPECT_FLOAT_EQ(group->alpha, 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(CSTweenUtils::TweenFade(nullptr, 0, 1, 1, false, {}), nullptr);
}

// Ending a sequence while it is calling out is the delicate case: the handle is used from inside
// the callback it is still running. Both ways must stop it on the spot, without another callback.
TEST_F(CSTweenUtilsTest, ALoopingSequenceCanBeKilledOrCompletedFromItsOwnCallback) {
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "kill");
        SceneObject* o = UIObject("Bob");
        CSTweenUtils::Handle handle;
        int calls = 0;
        std::vector<float> atCall;
        // The handle is captured by reference because it is assigned only when this call returns.
        // The callback first runs in a later frame, so it finds the handle set.
        handle = CSTweenUtils::TweenLocalMoveY(o->transform(), 0, 10, 0.5f, false, true, [&] {
            atCall.push_back(o->transform()->localPosition().y);
            // The first call lets the loop go on, which shows that it really repeats before it is
            // ended.
            if (++calls < 2) return;
            if (complete)
                handle->Complete();
            else
                handle->Kill();
        });
        bool completed = false;
        int kills = 0;
        handle->OnComplete([&] { completed = true; });
        handle->OnKill([&] { ++kills; });
        // The forward runs end at 0.5 s and 1.5 s, and these frames cover 2 s. A sequence still
        // running would be back at 0 by then, so a final y of 10 shows that it stopped.
        for (int i = 0; i < 40; ++i) Frame(0.05);
        // Back and forth: the callback comes at the end of each forward run (at 10); the
        // second time it ends the sequence there.
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(atCall, (std::vector<float>{10, 10}));
        EXPECT_FLOAT_EQ(o->transform()->localPosition().y, 10);
        EXPECT_FALSE(handle->IsActive());
        // Completing reports completion and killing does not, but both report the kill exactly
        // once.
        EXPECT_EQ(completed, complete);
        EXPECT_EQ(kills, 1);
    }
}

// Drives the tweens through the Lua bindings. The panel and its fade are set as globals so that
// both script chunks can reach them.
TEST_F(CSTweenUtilsTest, TheScriptsStartTweensAndHearThemEndWithTheirTarget) {
    velde::lua::State lua;
    RegisterAllBindings(lua);
    SceneObject* panel = UIObject("Panel");
    lua_State* L = lua.L();
    velde::lua::PushObject(L, panel->transform());
    lua_setglobal(L, "tf");
    auto* fade = panel->AddComponent<UIImageFade>();
    velde::lua::PushObject(L, fade);
    lua_setglobal(L, "fade");
    // The scale ends at 0.25 s with no owner and adds "none", then the move ends at 0.5 s and adds
    // "panel", which fixes the order checked below. The call on a nil target returns nil and must
    // add nothing. The last move goes to the same place as the first, so the final y is 8
    // whichever of them writes last.
    lua.DoString(R"(
        got = {}
        local owner = {name = "panel"}
        function owner.OnMoved(self) got[#got + 1] = self and self.name or "none" end
        moving = CSTweenUtils.TweenLocalMove(tf, Vector3(0, 8, 0), 0.5, false, owner.OnMoved, owner, 1)
        CSTweenUtils.TweenScale(tf, Vector3(2, 2, 2), 0.25, false, owner.OnMoved, nil, 1, 0)
        none = CSTweenUtils.TweenLocalMove(nil, Vector3(0, 8, 0), 0.5, false, owner.OnMoved, owner, 1)
        CSTweenUtils.TweenLocalMove(tf, Vector3(0, 8, 0), 0.5, false, function() error("boom") end, nil, 1)
    )", "start");
    velde::LogCapture log;
    for (int i = 0; i < 12; ++i) Frame(0.05);
    EXPECT_FLOAT_EQ(panel->transform()->localPosition().y, 8);
    EXPECT_EQ(log.Count("boom"), 1u);  // logged; the other callbacks still came
    // got, none and moving are globals, so this second chunk still sees them, while owner was
    // local to the first. The expected 0.15625 is the smooth step 3t² - 2t³ at t = 0.25: 0.1875 -
    // 0.03125.
    lua.DoString(R"(
        assert(table.concat(got, ",") == "none,panel", table.concat(got, ","))
        assert(none == nil and not moving:IsActive())
        -- The fade's curve: a copy to read, a new one to set.
        assert(math.abs(fade.easeCurve:Evaluate(0.25) - 0.15625) < 1e-5)
        fade.easeCurve = AnimationCurve.Linear(0, 0, 1, 0.5)
    )", "check");
    // The curve set by the script has to arrive in the component itself: the new line ends at 0.5.
    EXPECT_FLOAT_EQ(fade->easeCurve.Evaluate(1), 0.5f);
}

}  // namespace
}  // namespace Framework
