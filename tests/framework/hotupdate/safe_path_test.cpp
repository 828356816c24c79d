/*
 * Checks the path rules that keep server-supplied names below the client's local root: one test
 * covers relative paths, the other plain file names and the joining of a path to the root.
 */
#include "framework/hotupdate/safe_path.h"

#include <gtest/gtest.h>

namespace Framework::HotUpdate {
namespace {

TEST(SafePathTest, ServerPathsMustStayBelowTheLocalRoot) {
    struct Case {
        const char* path;
        bool safe;
    };
    // Dots are resolved before judging: "a/../b" is just "b", "a/../../x" ends above the root, and
    // "a/.." names the root itself and is refused. Backslashes count as separators.
    for (auto c : {Case{"assets/luabundle/lua_ab", true}, Case{"a/./b", true}, Case{"a/../b", true},
                   Case{"assets\\gamesource\\x_ab", true}, Case{"", false}, Case{"/etc/passwd", false},
                   Case{"\\abs", false}, Case{"../x", false}, Case{"a/../../x", false},
                   Case{"assets\\..\\..\\x", false}, Case{"a/..", false}, Case{".", false}, Case{"C:/x", false}})
        EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(SafePathTest, FileNamesHaveNoSeparator) {
    EXPECT_TRUE(IsSafeFileName("cfg_bundle_ab.cfg_1.0.3"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(IsSafeFileName(bad)) << bad;
    // Joining yields one slash after the root, turns backslashes into slashes and keeps an
    // absolute path below the root.
    EXPECT_EQ(JoinUnderRoot("/r/", "a\\b"), "/r/a/b");
    EXPECT_EQ(JoinUnderRoot("/r", "a"), "/r/a");
    EXPECT_EQ(JoinUnderRoot("/r", "/etc/x"), "/r/etc/x");
}

}  // namespace
}  // namespace Framework::HotUpdate
