/*
 * Checks curve evaluation against values worked out by hand, and the JSON readers for curves,
 * clips and controllers against good and bad input. Each reader gets a table of bad inputs paired
 * with the exact error text, so rewording a message means changing its row here. Errors inside
 * nested items start with the path to the item, such as "layers[0]: states[1]:". The curve and
 * clip tests need no fixture, while the controller test uses AnimationTest because controllers
 * look up their clips as loaded assets.
 */
#include "animation_fixture.h"

#include <cmath>

namespace velde::test {
namespace {

TEST(AnimationCurveTest, HermiteSegmentsPassKeysWithTheirSlopes) {
    // The arguments are start time, start value, end time, end value: this line climbs 2 per
    // second, so 0.5 gives 1. Outside the keys the default wrap holds the end values, 0 at -1 and
    // 4 at 3.
    const AnimationCurve linear = AnimationCurve::Linear(0, 0, 2, 4);
    // Level slopes at both ends reduce the Hermite form to 3t^2 - 2t^3. At 0.25 that is 0.1875 -
    // 0.03125 = 0.15625.
    const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Level keys with slopes up out of the first and down into the second: only the h10 and
    // h11 terms count, 0.125 each at the middle.
    const AnimationCurve sloped({{0, 0, 0, 1}, {1, 0, -1, 0}});
    // Key fields are time, value, in slope, out slope. An infinite out slope makes a step: the
    // value stays 1 up to the next key and becomes 5 exactly at its time.
    AnimationCurve step({{0, 1, 0, INFINITY}, {1, 5, 0, 0}});
    struct {
        const AnimationCurve* curve;
        float t;
        float expected;
    } cases[] = {
        {&linear, 0, 0},      {&linear, 0.5f, 1},   {&linear, 2, 4},       {&linear, -1, 0},  {&linear, 3, 4},
        {&ease, 0.25f, 0.15625f}, {&ease, 0.5f, 0.5f}, {&ease, 0.75f, 0.84375f},  // 3t^2 - 2t^3
        {&sloped, 0.5f, 0.25f},
        {&step, 0.99f, 1},    {&step, 1, 5},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.expected, 1e-5f) << "t=" << c.t;
    // A curve without keys evaluates to 0, and one with a single key gives that key's value at a
    // time before it too.
    EXPECT_EQ(AnimationCurve().Evaluate(3), 0.0f);
    EXPECT_EQ(AnimationCurve({{2, 7, 0, 0}}).Evaluate(-5), 7.0f);
}

TEST(AnimationCurveTest, WrapModesRepeatTheKeyedSpan) {
    // On this line the value is the time minus 1, so each expected value shows which time the wrap
    // landed on: 1.5 gives 0.5.
    AnimationCurve c = AnimationCurve::Linear(1, 0, 3, 2);  // keyed over [1, 3]
    c.postWrapMode = CurveWrap::Loop;
    c.preWrapMode = CurveWrap::PingPong;
    EXPECT_NEAR(c.Evaluate(3.5f), 0.5f, 1e-5f);  // loop: 3.5 -> 1.5
    EXPECT_NEAR(c.Evaluate(6.0f), 1.0f, 1e-5f);  // 6 -> 2
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f, 1e-5f);  // ping-pong backwards: 0.5 -> 1.5
    EXPECT_NEAR(c.Evaluate(-1.5f), 1.5f, 1e-5f); // two spans back, then forward again: -1.5 -> 2.5
    // Out of order and repeated times: sorted, the later key wins.
    AnimationCurve k({{1, 10, 0, 0}, {0, 0, 0, 0}, {1, 20, 0, 0}});
    // The two keys at time 1 become one, which leaves two of the three keys and no segment of zero
    // length.
    ASSERT_EQ(k.length(), 2);
    EXPECT_EQ(k.keys()[1].value, 20.0f);
}

TEST(AnimationCurveTest, JsonFormRoundTripsAndRefusesBadKeys) {
    AnimationCurve c;
    std::string error;
    // Covers the key forms together: an array without slopes, an object with named fields and a
    // full array. The infinite slope is the string "inf", since JSON has no number for it.
    ASSERT_TRUE(AnimationCurve::FromJson(nlohmann::json::parse(R"({"keys": [[0, 0], {"time": 1, "value": 2,
        "inTangent": 3}, [2, 1, 0, "inf"]], "postWrap": "pingpong"})"), c, &error)) << error;
    EXPECT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys()[1].inTangent, 3.0f);
    EXPECT_TRUE(std::isinf(c.keys()[2].outTangent));
    EXPECT_EQ(c.postWrapMode, CurveWrap::PingPong);
    AnimationCurve back;
    ASSERT_TRUE(AnimationCurve::FromJson(c.ToJson(), back, &error)) << error;
    // Exact equality, because writing and reading must not change a key. 2.5 lies past the last
    // key at 2, so the wrap mode has to survive the round trip as well.
    for (float t : {0.0f, 0.3f, 1.7f, 2.5f}) EXPECT_EQ(back.Evaluate(t), c.Evaluate(t));

    struct {
        const char* json;
        const char* error;
    } bad[] = {
        {R"([1, 2])", "a curve is an object with \"keys\""},
        {R"({"keys": 3})", "a curve needs a \"keys\" array"},
        {R"({"keys": [[1]]})", "a key is [time, value, inTangent, outTangent] (the slopes may be left out)"},
        {R"({"keys": [["a", 1]]})", "key values must be numbers"},
        {R"({"keys": [{"value": 1}]})", "a key needs \"time\""},
        {R"({"keys": [], "postWrap": "bounce"})", "postWrap must be \"clamp\", \"loop\" or \"pingpong\""},
    };
    for (const auto& b : bad) {
        // Starts with two keys so that a failed read can be seen to leave its output alone. The
        // row with empty "keys" and a bad postWrap would give length 0 if keys were stored before
        // everything was checked.
        AnimationCurve untouched = AnimationCurve::Linear(0, 1, 1, 1);
        EXPECT_FALSE(AnimationCurve::FromJson(nlohmann::json::parse(b.json), untouched, &error)) << b.json;
        EXPECT_EQ(error, b.error);
        EXPECT_EQ(untouched.length(), 2);
    }
}

TEST(AnimationFormatTest, ClipsReadTheirCurvesEventsAndLength) {
    std::string error;
    auto clip = AnimationClip::FromJson("walk", "Assets/walk.anim", R"({"loop": true,
        "curves": [{"path": "Body", "property": "material._Color.a", "curve": {"keys": [[0, 1], [0.8, 0]]}},
                   {"property": "rotation.z", "curve": {"keys": [[0, 0], [0.5, 90]]}}],
        "events": [{"time": 0.9, "function": "Late", "float": 1.5}, {"time": 0.1, "function": "Early", "string": "s", "int": 4}]})",
                                        &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_TRUE(clip->loop());
    // The curves end at 0.8 and 0.5 but the later event is at 0.9, so here the event sets the
    // length.
    EXPECT_FLOAT_EQ(clip->length(), 0.9f);  // no length given: the last key or event
    ASSERT_EQ(clip->curves().size(), 2u);
    EXPECT_EQ(clip->curves()[0].channel, AnimatedChannel::Material);
    // The name splits at its first dot: "material" picks the channel and the rest stays whole, so
    // "_Color.a" keeps its own dot.
    EXPECT_EQ(clip->curves()[0].materialProperty, "_Color.a");
    EXPECT_EQ(clip->curves()[1].channel, AnimatedChannel::Rotation);
    // Axes count from 0, so z is 2.
    EXPECT_EQ(clip->curves()[1].axis, 2);
    ASSERT_EQ(clip->events().size(), 2u);
    // "Early" is listed second in the JSON. Events are sorted by time when read, so indexes into
    // events() follow time and not the file.
    EXPECT_EQ(clip->events()[0].functionName, "Early");  // time order
    EXPECT_EQ(clip->events()[0].intParameter, 4);
    EXPECT_EQ(clip->events()[1].floatParameter, 1.5f);

    struct {
        const char* json;
        const char* error;
    } bad[] = {
        {"not json", "not a JSON object"},
        {R"({"length": -1})", "\"length\" must be a number of seconds, 0 or more"},
        {R"({"curves": [{"property": "position.w", "curve": {"keys": []}}]})",
         "curves[0]: unknown property \"position.w\" (position.x|y|z, rotation.x|y|z, scale.x|y|z, material.NAME)"},
        {R"({"curves": [{"property": "material.", "curve": {"keys": []}}]})",
         "curves[0]: unknown property \"material.\" (position.x|y|z, rotation.x|y|z, scale.x|y|z, material.NAME)"},
        {R"({"curves": [{"property": "scale.x"}]})", "curves[0]: \"curve\" is missing"},
        {R"({"events": [{"time": 1}]})", "events[0]: \"function\" must be a name"},
        {R"({"events": [{"time": 1, "function": "F", "int": 1.5}]})", "events[0]: \"int\" must be an integer"},
    };
    for (const auto& b : bad) {
        // This reader takes raw text, unlike the curve reader, so text that is not JSON must also
        // end in false and a message and not in an exception.
        EXPECT_FALSE(AnimationClip::FromJson("x", "x.anim", b.json, &error)) << b.json;
        EXPECT_EQ(error, b.error);
    }
}

TEST_F(AnimationTest, ControllersRefuseWhatCannotRun) {
    // The clip is registered so that the last row, which names it as a bare string, is refused for
    // its form and not for a missing asset.
    Clip("a.anim", MoveX(0, 1));
    // A layer without a name is reported by its index, which is where "Layer 0" in the unknown
    // target row comes from.
    struct {
        const char* json;
        const char* error;
    } bad[] = {
        {R"({"layers": [{"states": []}]})", "layers[0]: \"states\" must be an array of at least one state"},
        {R"({"parameters": [{"name": "p", "type": "int"}, {"name": "p", "type": "bool"}]})",
         "parameters[1]: parameter \"p\" is declared twice"},
        {R"({"parameters": [{"name": "p", "type": "vector"}]})",
         "parameters[0]: unknown type \"vector\" (float, int, bool, trigger)"},
        {R"({"layers": [{"states": [{"name": "A"}, {"name": "A"}]}]})",
         "layers[0]: states[1]: state \"A\" is declared twice"},
        {R"({"layers": [{"defaultState": "B", "states": [{"name": "A"}]}]})",
         "layers[0]: default state \"B\" is not a state of the layer"},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "B", "hasExitTime": true}]}]}]})",
         "layers[0]: states[0]: transitions[0]: no state \"B\" in layer \"Layer 0\""},
        {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})",
         "layers[0]: states[0]: transitions[0]: a transition needs conditions or an exit time"},
        {R"({"parameters": [{"name": "on", "type": "bool"}],
             "layers": [{"states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "on", "mode": "greater"}]}]}]}]})",
         "layers[0]: states[0]: transitions[0]: conditions[0]: mode \"greater\" does not apply to parameter \"on\""},
        {R"({"parameters": [{"name": "n", "type": "int"}],
             "layers": [{"states": [{"name": "A", "speedParameter": "n"}]}]})",
         "layers[0]: states[0]: \"speedParameter\" must name a float parameter"},
        {R"({"layers": [{"states": [{"name": "A", "clip": "a.anim"}]}]})",
         "layers[0]: states[0]: \"clip\" must be {\"$asset\": path} or null"},
    };
    for (const auto& b : bad) {
        // A fresh string for each row keeps a message from the row before from passing as this
        // row's error.
        std::string error;
        EXPECT_FALSE(AnimatorController::FromJson("c", "c.controller", b.json, ctx_, &error)) << b.json;
        EXPECT_EQ(error, b.error);
    }
    // A clip that is not loaded is a warning; the state plays nothing.
    LogCapture capture;
    // Unlike the rows above, a missing clip does not refuse the controller: it comes back usable,
    // with an empty clip in the state and a warning that starts with the controller's file name
    // and the path to the field.
    auto* c = Controller(R"({"layers": [{"states": [{"name": "A", "clip": {"$asset": "missing.anim"}}]}]})");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->layers[0].states[0].clip);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "test.controller: layers[0]: states[0]: clip: missing.anim (Velde.AnimationClip) is not in any loaded bundle"));
}

}  // namespace
}  // namespace velde::test
