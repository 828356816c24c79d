/*
 * Checks that an object's death is visible through a Ref and that captured log lines can be
 * searched by level and text.
 */
#include "engine/core/log.h"
#include "engine/core/object.h"

#include <gtest/gtest.h>

namespace velde {
namespace {

TEST(ObjectTest, InstanceIdsAreUniqueAndRefsEmptyAfterDestruction) {
    auto a = std::make_unique<Object>("a");
    Object b("b");
    EXPECT_NE(a->GetInstanceID(), b.GetInstanceID());
    Ref<Object> ref(a.get());
    EXPECT_EQ(ref.get(), a.get());
    // A Ref does not own its object, so deleting the owner empties it.
    a.reset();
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_TRUE(ref == Ref<Object>());
}

TEST(LogTest, CaptureSeesExactLines) {
    LogCapture capture;
    Log::Warning("[CopyFile]File no exist:{0}", "x.txt");
    Log::Info("plain");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[CopyFile]File no exist:x.txt"));
    EXPECT_TRUE(capture.Contains("plain"));
    // "File" appears twice in the warning, in CopyFile and after the bracket, yet the result is 1:
    // matching entries are counted, not occurrences.
    EXPECT_EQ(capture.Count("File"), 1u);
}

}  // namespace
}  // namespace velde
