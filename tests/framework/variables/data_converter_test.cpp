/*
 * Checks the conversion of variable values to base64 texts and back. Fixed expected texts pin the
 * byte layout, a round trip covers each supported type, and damaged texts must give a default
 * value instead of failing. The layout matters beyond one run, since texts already written must
 * keep their meaning.
 */
#include "framework/variables/data_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Game::Variables {
namespace {

TEST(DataConverterTest, EncodesLittleEndianBytesInBase64) {
    struct Case {
        std::string encoded;
        std::string expected;
    };
    // Numbers are written as four bytes, lowest first: 1 is 01 00 00 00 and -2 is FE FF FF FF.
    // Colours, vectors and rectangles are their floats in order, without padding or a header. A
    // null C string gives an empty text.
    const Case cases[] = {
        {DataConverter::GetString(true), "AQ=="},
        {DataConverter::GetString(false), "AA=="},
        {DataConverter::GetString(int32_t{1}), "AQAAAA=="},
        {DataConverter::GetString(int32_t{-2}), "/v///w=="},
        {DataConverter::GetString(1.0f), "AACAPw=="},
        {DataConverter::GetString(std::string_view("hé")), "aMOp"},
        {DataConverter::GetString(static_cast<const char*>(nullptr)), ""},
        {DataConverter::GetString(Color{1, 0, 0, 1}), "AACAPwAAAAAAAAAAAACAPw=="},
        {DataConverter::GetString(glm::vec2(1, 2)), "AACAPwAAAEA="},
        {DataConverter::GetString(glm::vec3(1, 2, -1)), "AACAPwAAAEAAAIC/"},
        {DataConverter::GetString(glm::vec4(0, 0, 0, 1)), "AAAAAAAAAAAAAAAAAACAPw=="},
        {DataConverter::GetString(Rect{1, 2, 3, 4}), "AACAPwAAAEAAAEBAAACAQA=="},
    };
    for (const auto& c : cases) EXPECT_EQ(c.encoded, c.expected);
}

TEST(DataConverterTest, DecodesWhatItEncodes) {
    EXPECT_TRUE(DataConverter::ToBoolean(DataConverter::GetString(true)));
    EXPECT_EQ(DataConverter::ToInt32(DataConverter::GetString(std::numeric_limits<int32_t>::min())),
              std::numeric_limits<int32_t>::min());
    EXPECT_EQ(DataConverter::ToSingle(DataConverter::GetString(-3.25f)), -3.25f);
    EXPECT_EQ(DataConverter::ToString(DataConverter::GetString(std::string_view("名字 name"))), "名字 name");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(DataConverter::ToColor(DataConverter::GetString(Color{0.5f, 0.25f, 0, 0})),
              (Color{0.5f, 0.25f, 0, 0}));
    EXPECT_EQ(DataConverter::ToVector2(DataConverter::GetString(glm::vec2(3, 4))), glm::vec2(3, 4));
    EXPECT_EQ(DataConverter::ToVector3(DataConverter::GetString(glm::vec3(3, 4, 5))), glm::vec3(3, 4, 5));
    EXPECT_EQ(DataConverter::ToVector4(DataConverter::GetString(glm::vec4(3, 4, 5, 6))), glm::vec4(3, 4, 5, 6));
    EXPECT_EQ(DataConverter::ToRect(DataConverter::GetString(Rect{1, 2, 3, 4})), (Rect{1, 2, 3, 4}));
    // NaN is not equal to itself, so it is tested with isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(DataConverter::ToSingle(DataConverter::GetString(std::nanf("")))));
}

TEST(DataConverterTest, EmptyShortOrNonBase64TextsReadAsDefaults) {
    // Empty, not base64 (bad characters, bad length, padding in the middle), and too short.
    for (std::string_view bad : {"", "not base64!", "AQAAAA=", "AQ==AAAA", "AQ=="}) {
        // Names the failing text, as the checks below are shared by all of them.
        SCOPED_TRACE(std::string(bad));
        EXPECT_EQ(DataConverter::ToInt32(bad), 0);
        EXPECT_EQ(DataConverter::ToSingle(bad), 0.0f);
        // A colour falls back to opaque white, while the other types fall back to zeros.
        EXPECT_EQ(DataConverter::ToColor(bad), (Color{1, 1, 1, 1}));
        EXPECT_EQ(DataConverter::ToVector2(bad), glm::vec2(0));
        EXPECT_EQ(DataConverter::ToVector3(bad), glm::vec3(0));
        EXPECT_EQ(DataConverter::ToVector4(bad), glm::vec4(0));
        EXPECT_EQ(DataConverter::ToRect(bad), Rect{});
    }
    // Booleans are checked apart from the loop, because its "AQ==" holds one byte, which is enough
    // for a boolean.
    EXPECT_FALSE(DataConverter::ToBoolean(""));
    EXPECT_FALSE(DataConverter::ToBoolean("%%%%"));
    EXPECT_EQ(DataConverter::ToString("@@@@"), "");
    EXPECT_EQ(DataConverter::ToString("/w=="), "");  // a lone 0xFF byte is not UTF-8 text
    // Whitespace between quanta is tolerated, as authored texts may wrap.
    EXPECT_EQ(DataConverter::ToInt32("AQAA\nAA=="), 1);
}

}  // namespace
}  // namespace Game::Variables
