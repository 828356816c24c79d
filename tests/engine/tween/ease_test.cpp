// Every ease against its formula at a table of points (the values were computed apart from
// this code), the custom curve, and the flashes.
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace velde::tween {
namespace {

struct Row {
    Ease ease;
    std::array<float, 5> values;  // at 0.1, 0.25, 0.5, 0.75, 0.9
};

const std::vector<Row> kTable = {
    {Ease::Linear, {0.1f, 0.25f, 0.5f, 0.75f, 0.9f}},
    {Ease::InSine, {0.01231166f, 0.07612047f, 0.2928932f, 0.6173166f, 0.8435655f}},
    {Ease::OutSine, {0.1564345f, 0.3826834f, 0.7071068f, 0.9238795f, 0.9876883f}},
    {Ease::InOutSine, {0.02447174f, 0.1464466f, 0.5f, 0.8535534f, 0.9755283f}},
    {Ease::InQuad, {0.01f, 0.0625f, 0.25f, 0.5625f, 0.81f}},
    {Ease::OutQuad, {0.19f, 0.4375f, 0.75f, 0.9375f, 0.99f}},
    {Ease::InOutQuad, {0.02f, 0.125f, 0.5f, 0.875f, 0.98f}},
    {Ease::InCubic, {0.001f, 0.015625f, 0.125f, 0.421875f, 0.729f}},
    {Ease::OutCubic, {0.271f, 0.578125f, 0.875f, 0.984375f, 0.999f}},
    {Ease::InOutCubic, {0.004f, 0.0625f, 0.5f, 0.9375f, 0.996f}},
    {Ease::InQuart, {0.0001f, 0.00390625f, 0.0625f, 0.3164062f, 0.6561f}},
    {Ease::OutQuart, {0.3439f, 0.6835938f, 0.9375f, 0.9960938f, 0.9999f}},
    {Ease::InOutQuart, {0.0008f, 0.03125f, 0.5f, 0.96875f, 0.9992f}},
    {Ease::InQuint, {1e-05f, 0.0009765625f, 0.03125f, 0.2373047f, 0.59049f}},
    {Ease::OutQuint, {0.40951f, 0.7626953f, 0.96875f, 0.9990234f, 0.99999f}},
    {Ease::InOutQuint, {0.00016f, 0.015625f, 0.5f, 0.984375f, 0.99984f}},
    {Ease::InExpo, {0.001953125f, 0.005524272f, 0.03125f, 0.1767767f, 0.5f}},
    {Ease::OutExpo, {0.5f, 0.8232233f, 0.96875f, 0.9944757f, 0.9980469f}},
    {Ease::InOutExpo, {0.001953125f, 0.015625f, 0.5f, 0.984375f, 0.9980469f}},
    {Ease::InCirc, {0.005012563f, 0.03175416f, 0.1339746f, 0.3385622f, 0.5641101f}},
    {Ease::OutCirc, {0.4358899f, 0.6614378f, 0.8660254f, 0.9682458f, 0.9949874f}},
    {Ease::InOutCirc, {0.01010205f, 0.0669873f, 0.5f, 0.9330127f, 0.9898979f}},
    {Ease::InElastic, {0.001953125f, -0.005524272f, -0.05288374f, -0.1223789f, 0.3461398f}},
    {Ease::OutElastic, {1.84614f, 0.7008444f, 0.9783663f, 1.005524f, 0.9980469f}},
    {Ease::InOutElastic, {-0.002308911f, 0.02579667f, 0.5f, 1.001858f, 0.9970128f}},
    {Ease::InBack, {-0.01431422f, -0.06413656f, -0.0876975f, 0.1825903f, 0.591172f}},
    {Ease::OutBack, {0.408828f, 0.8174097f, 1.087697f, 1.064137f, 1.014314f}},
    {Ease::InOutBack, {-0.03751855f, -0.09968184f, 0.5f, 1.099682f, 1.037519f}},
    {Ease::InBounce, {0.011875f, 0.02734375f, 0.234375f, 0.5273438f, 0.924375f}},
    {Ease::OutBounce, {0.075625f, 0.4726562f, 0.765625f, 0.9726562f, 0.988125f}},
    {Ease::InOutBounce, {0.03f, 0.1171875f, 0.5f, 0.8828125f, 0.97f}},
};

TEST(Ease, EveryStandardEaseMatchesItsFormulaAndRunsFromZeroToOne) {
    const std::array<float, 5> at = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
    for (const Row& row : kTable) {
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(Evaluate(row.ease, at[i]), row.values[i], 2e-5f) << EnumName(row.ease) << " at " << at[i];
        EXPECT_NEAR(Evaluate(row.ease, 0), 0, 1e-6f) << EnumName(row.ease);
        EXPECT_NEAR(Evaluate(row.ease, 1), 1, 1e-6f) << EnumName(row.ease);
    }
    // Unset is the default ease; positions outside 0..1 are clamped; the internal zero sits
    // at the end.
    EXPECT_FLOAT_EQ(Evaluate(Ease::Unset, 0.25f), Evaluate(kDefaultEase, 0.25f));
    EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 1.5f), 1);
    EXPECT_FLOAT_EQ(Evaluate(Ease::InternalZero, 0), 1);
}

TEST(Ease, BackTakesItsOvershootAndTheCustomCurveIsFollowed) {
    EaseSettings back{Ease::OutBack, 3.0f};
    // (t-1)^2 ((s+1)(t-1) + s) + 1 at 0.5 with s = 3.
    EXPECT_NEAR(Evaluate(back, 0.5f), 0.25f * (4 * -0.5f + 3) + 1, 1e-6f);
    EaseSettings custom{Ease::InternalCustom, kDefaultOvershoot, 0, [](float t) { return 3 * t * t - 2 * t * t * t; }};
    EXPECT_FLOAT_EQ(Evaluate(custom, 0.25f), 0.15625f);
    // Without a curve it is linear.
    EXPECT_FLOAT_EQ(Evaluate(EaseSettings{Ease::InternalCustom}, 0.3f), 0.3f);
}

TEST(Ease, FlashesGoBackAndForthAndEndByTheirCount) {
    struct Case {
        Ease ease;
        float flashes, power, t, expected;
    };
    const std::vector<Case> cases = {
        {Ease::Flash, 3, 0, 1.0f / 6, 0.5f},    // halfway up the first flash
        {Ease::Flash, 3, 0, 0.5f, 0.5f},        // halfway back in the second
        {Ease::Flash, 3, 0, 1, 1},              // an odd count ends at the end
        {Ease::Flash, 2, 0, 1, 0},              // an even one at the start
        {Ease::InFlash, 3, 0, 1.0f / 6, 0.25f}, // u^2 within the flash
        {Ease::OutFlash, 3, 0, 1.0f / 6, 0.75f},
        {Ease::InOutFlash, 3, 0, 1.0f / 12, 0.125f},
        {Ease::Flash, 4, 1, 0.125f, 0.125f},    // power 1: the first of 4 flashes at 1/4 strength
        {Ease::Flash, 4, -1, 0.125f, 0.5f},     // power -1: the first at full strength
        {Ease::Flash, 4, -1, 0.625f, 0.25f},    // ... the third at half
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Evaluate(EaseSettings{c.ease, c.flashes, c.power}, c.t), c.expected, 1e-5f)
            << EnumName(c.ease) << " x" << c.flashes << " power " << c.power << " at " << c.t;
}

}  // namespace
}  // namespace velde::tween
