/*
 * Shows that log arguments are turned into text only when a sink will take the entry, using an
 * argument whose formatter bumps a counter.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

namespace {

// Counts how often it is turned into text.
struct Counted {
    int* formats;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
    auto format(const Counted& c, fmt::format_context& ctx) const {
        // The formatter gets its argument as const, so the count sits behind a pointer into the
        // test's own local.
        ++*c.formats;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

namespace velde {
namespace {

TEST(LogTest, EntriesNobodySeesAreNotFormattedAndCapturesSeeEverything) {
    int formats = 0;
    Log::SetMinimumLevel(LogLevel::Warning);
    Log::Info("dropped {0}", Counted{&formats});
    EXPECT_EQ(formats, 0) << "below the default sink's minimum";
    Log::Warning("kept {0}", Counted{&formats});
    EXPECT_EQ(formats, 1);
    {
        LogCapture capture;
        Log::Info("seen {0}", Counted{&formats});
        EXPECT_EQ(formats, 2) << "a replaced sink sees every level";
        EXPECT_EQ(capture.Count("seen counted"), 1u);
    }
    Log::Info("dropped again {0}", Counted{&formats});
    EXPECT_EQ(formats, 2) << "the default sink is back after the capture";
    // The minimum level outlasts the test body, so it is set to Info for tests that run later.
    Log::SetMinimumLevel(LogLevel::Info);
}

}  // namespace
}  // namespace velde
