/*
 * Pins down the path and string helpers with literal inputs and results; the tests share no state.
 * The two joins differ on purpose in what a leading slash means: Util::CombinePath merges it into
 * the seam, while IO::CombinePath lets the rooted part replace what stood before it. Both turn
 * backslashes into forward slashes. The remaining tests cover taking paths apart, lowercasing
 * them, trimming, and MD5 digests.
 */
#include "framework/base/io.h"
#include "framework/base/util.h"

#include <gtest/gtest.h>

namespace {

using Framework::IO;
using Framework::Util;

TEST(PathsTest, UtilCombinePathPutsExactlyOneSlashBetweenParts) {
    struct Case {
        std::vector<std::string> parts;
        std::string joined;
    };
    // An empty last part still brings its separator, so {"a", ""} gives "a/", and a slash ending
    // the last part is kept. No parts at all give an empty string.
    for (const auto& c : std::vector<Case>{{{"a/", "/b"}, "a/b"},
                                           {{"a", "b"}, "a/b"},
                                           {{"a/", "b"}, "a/b"},
                                           {{"a", "/b"}, "a/b"},
                                           {{"a\\b", "c"}, "a/b/c"},
                                           {{"x/", "y", "/z/"}, "x/y/z/"},
                                           {{"only\\one"}, "only/one"},
                                           {{"a", ""}, "a/"},
                                           {{"a\\", "\\b"}, "a/b"},
                                           {{}, ""}})
        EXPECT_EQ(Util::CombinePath(c.parts), c.joined) << testing::PrintToString(c.parts);
    EXPECT_EQ(Util::CombinePath("a", "b", "c"), "a/b/c");
}

TEST(PathsTest, IoCombinePathIsThePlatformJoin) {
    EXPECT_EQ(IO::CombinePath("x", "/y"), "/y") << "a rooted part wins";
    EXPECT_EQ(IO::CombinePath("x/", "y"), "x/y");
    EXPECT_EQ(IO::CombinePath("x", "", "y"), "x/y") << "empty parts are skipped";
    EXPECT_EQ(IO::CombinePath("a\\b", "c", "d", "e"), "a/b/c/d/e");
    EXPECT_EQ(IO::CombinePath("x\\", "y"), "x/y") << "either separator ends the left part";
    EXPECT_EQ(IO::CombinePath("", "y"), "y");
    // The backslash counts as a root too, so this part wins just as "/y" does above.
    EXPECT_EQ(IO::CombinePath("x", "\\y"), "/y");
}

TEST(PathsTest, BaseNameExtractAndStandardize) {
    EXPECT_EQ(IO::GetBaseNameOfPath("assets/gamesource"), "gamesource");
    EXPECT_EQ(IO::GetBaseNameOfPath("assets/gamesource/"), "gamesource");
    EXPECT_EQ(IO::GetBaseNameOfPath("dir\\my file.txt"), "my file.txt");
    EXPECT_EQ(IO::GetBaseNameOfPath("noseparator"), "noseparator");
    EXPECT_EQ(IO::GetBaseNameOfPath("a/x.y.z"), "a/x.y.z") << "two dots do not make a base name";
    // With nothing in front of the dot, the whole path comes back unchanged, as it does for two
    // dots.
    EXPECT_EQ(IO::GetBaseNameOfPath("a/.hidden"), "a/.hidden");

    EXPECT_EQ(IO::ExtractPath("/data/res/assets/a_ab", "/data/res"), "assets/a_ab") << "the slash after it is skipped";
    EXPECT_EQ(IO::ExtractPath("C:\\data\\res\\x", "C:/data/res"), "x");
    // An empty string means the path is the base directory itself; nullopt, below, means it does
    // not lie under the base.
    EXPECT_EQ(IO::ExtractPath("/data/res", "/data/res"), "");
    EXPECT_EQ(IO::ExtractPath("/other/x", "/data/res"), std::nullopt);

    EXPECT_EQ(IO::StandardizePath("Assets\\GameSource/UI.Prefab"), "assets/gamesource/ui.prefab");
}

TEST(PathsTest, ScriptStringHelpers) {
    EXPECT_EQ(Util::GetAssetLuaTxtFilePath("Assets/Lua/Main.lua"), "Assets/LuaBundle/Main.lua");
    // The ideographic space takes three bytes in UTF-8 (E3 80 80) and has to be removed as a unit.
    // The ordinary space between the words stays.
    EXPECT_EQ(Util::TrimChineseSpace("\xE3\x80\x80\xE3\x80\x80hi there\xE3\x80\x80"), "hi there");
    EXPECT_EQ(Util::TrimChineseSpace(" x "), " x ") << "only the ideographic space";
    EXPECT_EQ(Util::GetLuaBundleDir(), "assets/luabundle");
    EXPECT_EQ(Util::GetAssetBundleConfigFilePostfixe(), "_ab.cfg");
}

TEST(Md5Test, DigestsAreLowercaseHex) {
    EXPECT_EQ(Util::GetMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Util::GetMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The byte overload must agree with the text one: the same three bytes, with no terminator
    // hashed.
    EXPECT_EQ(Util::GetMd5(std::vector<uint8_t>{'a', 'b', 'c'}), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
