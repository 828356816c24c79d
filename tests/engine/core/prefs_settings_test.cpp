/*
 * Covers saved preferences, JSON settings and the ranges of the random generator. The preference
 * tests run a cycle of set, save, reload and read on a file in a temporary directory, because the
 * store is static and shared between tests. The settings tests load JSON from strings and read it
 * by dotted path, checking the returned value and, in the table-driven test, also the log entry
 * that explains why a default was used.
 */
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace velde {
namespace {

// Gives the static preference store a directory of its own per test. The path is set before Reload
// so that the next read looks in the new directory and not in the one of the test before.
class PrefsTest : public ::testing::Test {
protected:
    PrefsTest() {
        Application::SetPersistentDataPath(dir_.str());
        PreferenceStore::Reload();
    }
    // What a fresh process sees: nothing in memory, only the file.
    void Restart() { PreferenceStore::Reload(); }

    // Members are constructed before the constructor's body runs, so the path is ready when it is
    // handed to Application there, although this is declared last.
    test::TempDir dir_;
};

TEST_F(PrefsTest, ValuesSurviveARestartOnlyOnceSaved) {
    PreferenceStore::SetInt("level", 7);
    PreferenceStore::SetFloat("volume", 0.25f);
    PreferenceStore::SetString("name", "玩家");
    PreferenceStore::SetString("gone", "x");
    PreferenceStore::DeleteKey("gone");
    ASSERT_TRUE(PreferenceStore::Save());
    // Set after Save, so it exists in memory only and the restart must lose it.
    PreferenceStore::SetInt("unsaved", 1);
    Restart();

    EXPECT_EQ(PreferenceStore::GetInt("level"), 7);
    EXPECT_FLOAT_EQ(PreferenceStore::GetFloat("volume"), 0.25f);
    EXPECT_EQ(PreferenceStore::GetString("name"), "玩家");
    EXPECT_FALSE(PreferenceStore::HasKey("gone"));
    EXPECT_FALSE(PreferenceStore::HasKey("unsaved"));
    // Reading a key as another type gives the default; setting another type replaces it.
    EXPECT_EQ(PreferenceStore::GetString("level", "def"), "def");
    // The key holds the integer 7, and even a float read does not convert it: the result is -1,
    // not 7.
    EXPECT_EQ(PreferenceStore::GetFloat("level", -1.0f), -1.0f);
    PreferenceStore::SetString("level", "seven");
    EXPECT_EQ(PreferenceStore::GetInt("level", -1), -1);

    // Empties the store in memory while the file still holds the values saved above. If quitting
    // did not save, the restart below would bring "name" back.
    PreferenceStore::DeleteAll();
    // Application quit saves too.
    {
        Engine engine(std::make_unique<ManualClock>());
        engine.SendApplicationQuit();
    }
    Restart();
    EXPECT_FALSE(PreferenceStore::HasKey("name"));
    // Only the store file is left: temporary files are renamed into place.
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir_.path())) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"prefs.json"});
}

TEST_F(PrefsTest, ADamagedFileIsReportedKeptAsideAndReplaced) {
    // Four kinds of damage: JSON cut off in the middle, valid JSON whose root is an array, a text
    // where the "int" section needs a number, and bytes that are not valid UTF-8.
    for (const char* damaged : {"{\"int\": {\"a\": 1", "[1,2]", "{\"int\": {\"a\": \"text\"}}", "\xff\xfe"}) {
        dir_.Write("prefs.json", damaged);
        Restart();
        // The capture starts after the restart and still sees the report, so the file is read by
        // the first Get and not by Reload.
        LogCapture log;
        EXPECT_EQ(PreferenceStore::GetInt("a", 5), 5) << damaged;
        EXPECT_EQ(log.Count("is damaged"), 1u) << damaged;
        // The copy must match this round's content, so a later damaged file replaces the copy kept
        // from an earlier round.
        EXPECT_EQ(test::ReadFile(dir_ / "prefs.json.damaged"), damaged);
        PreferenceStore::SetInt("a", 2);
        ASSERT_TRUE(PreferenceStore::Save());
        // Reading 2 after another reload shows that the new file is valid again and not just that
        // memory holds the value.
        Restart();
        EXPECT_EQ(PreferenceStore::GetInt("a"), 2);
    }
}

TEST(SettingsTest, DottedPathsWithDefaultsAndTypeMismatches) {
    Settings s;
    std::string error;
    ASSERT_TRUE(s.LoadString(R"({"network": {"maxPacketSize": 4096, "host": "h", "tls": true}, "ratio": 0.5})",
                             &error));
    EXPECT_EQ(s.Get<int>("network.maxPacketSize", 1), 4096);
    EXPECT_EQ(s.Get("network.host", "none"), "h");
    EXPECT_TRUE(s.Get<bool>("network.tls", false));
    EXPECT_DOUBLE_EQ(s.Get<double>("ratio", 0), 0.5);
    EXPECT_EQ(s.Get<int>("network.missing", 9), 9);
    EXPECT_EQ(s.Get<int>("network.host", 9), 9) << "a string read as a number gives the default";
    EXPECT_EQ(s.Get<std::string>("network.maxPacketSize", "d"), "d");
    // "ratio" is a number and has no children, so a path that goes through it counts as missing
    // and gives the default.
    EXPECT_EQ(s.Get<int>("ratio.deeper", 3), 3);
    // Neither "a" nor "a.b" exists yet; Set creates the objects on the way to the last key.
    s.Set("a.b.c", 1);
    EXPECT_EQ(s.Get<int>("a.b.c", 0), 1);
    // "a" was added last but sorts before "network", so a container ordered by key would fail
    // here.
    EXPECT_EQ(s.json().begin().key(), "network") << "key order is kept";

    EXPECT_FALSE(s.LoadString("{nope", &error));
    EXPECT_EQ(error, "not valid JSON");
    EXPECT_EQ(s.Get<int>("network.maxPacketSize", 1), 4096) << "a failed load keeps the values";
    // This is valid JSON, but the root has to be an object for dotted paths to work.
    EXPECT_FALSE(s.LoadString("[1]", &error));
    EXPECT_FALSE(s.LoadFile("/nonexistent/settings.json", &error));
}

TEST(SettingsTest, UnusableValuesReadAsTheDefaultWithAWarningNamingTheKey) {
    Settings s;
    ASSERT_TRUE(s.LoadString(R"({"n": {"big": 99999999999, "huge": 18446744073709551615, "frac": 3.7,
        "whole": 720.0, "neg": -5, "text": "wide", "flag": 1, "list": [1], "ok": 12, "secret": "k3y"}})"));
    // One row of the table. The read returns text so that integers, booleans, floats and strings
    // can share one column.
    struct Case {
        // Kept as a function because the read must happen inside the loop, while that row's
        // LogCapture is in place.
        std::function<std::string()> read;
        std::string value;
        std::string warning;  // empty: none
    };
    // Rows to note: 720.0 is accepted as an integer because it has no fraction, while 3.7 is
    // refused and not rounded. The uint64_t row is refused although 18446744073709551615 fits that
    // type, since the upper limit is the largest int64_t. A value outside the caller's own limits
    // gives the default and is not clamped: -5 with limits 1 to 100 reads as 7, not 1. The number
    // 1 is not taken as true. A missing key is no mistake and stays silent.
    const Case cases[] = {
        {[&] { return std::to_string(s.Get<int32_t>("n.big", 7)); }, "7",
         "Setting n.big must be an integer from -2147483648 to 2147483647, not 99999999999; using 7"},
        {[&] { return std::to_string(s.Get<int64_t>("n.huge", 7)); }, "7",
         "Setting n.huge must be an integer from -9223372036854775808 to 9223372036854775807, not "
         "18446744073709551615; using 7"},
        {[&] { return std::to_string(s.Get<uint64_t>("n.huge", 7)); }, "7",
         "Setting n.huge must be an integer from 0 to 9223372036854775807, not 18446744073709551615; using 7"},
        {[&] { return std::to_string(s.Get<int>("n.frac", 7)); }, "7",
         "Setting n.frac must be an integer, not 3.7; using 7"},
        {[&] { return std::to_string(s.Get<int>("n.whole", 7)); }, "720", ""},
        {[&] { return std::to_string(s.Get<uint16_t>("n.neg", 7)); }, "7",
         "Setting n.neg must be an integer from 0 to 65535, not -5; using 7"},
        {[&] { return std::to_string(s.Get<int>("n.neg", 7, 1, 100)); }, "7",
         "Setting n.neg must be an integer from 1 to 100, not -5; using 7"},
        {[&] { return std::to_string(s.Get<int>("n.ok", 7, 1, 100)); }, "12", ""},
        {[&] { return std::to_string(s.Get<int>("n.text", 7)); }, "7",
         "Setting n.text must be an integer, not a string; using 7"},
        {[&] { return std::to_string(s.Get<bool>("n.flag", false)); }, "0",
         "Setting n.flag must be true or false, not 1; using false"},
        {[&] { return fmt::format("{0}", s.Get<double>("n.ok", 1.5, 0.0, 10.0)); }, "1.5",
         "Setting n.ok must be a number from 0 to 10, not 12; using 1.5"},
        {[&] { return fmt::format("{0}", s.Get<float>("n.list", 1.5f)); }, "1.5",
         "Setting n.list must be a number, not an array; using 1.5"},
        // A text is never written to the log: it may be a key put under the wrong name.
        {[&] { return std::to_string(s.Get<int>("n.secret", 0)); }, "0",
         "Setting n.secret must be an integer, not a string; using 0"},
        {[&] { return s.Get("n.ok", "d"); }, "d", "Setting n.ok must be a string, not 12; using \"d\""},
        {[&] { return std::to_string(s.Get<int>("n.missing", 7)); }, "7", ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.read(), c.value) << c.warning;
        if (c.warning.empty()) {
            // The streamed message is evaluated only when the check fails, and then there is at
            // least one entry to index.
            EXPECT_TRUE(log.entries().empty()) << log.entries()[0].message;
        } else {
            // An ASSERT, because the lines below index the first entry and must not run on an
            // empty list.
            ASSERT_EQ(log.entries().size(), 1u) << c.warning;
            EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
            EXPECT_EQ(log.entries()[0].message, c.warning);
        }
    }
}

TEST(RandomTest, RangesStayInBounds) {
    // A fixed seed makes the 1000 draws the same on each run, so a failure can be repeated.
    Random::InitState(42);
    for (int i = 0; i < 1000; ++i) {
        const int n = Random::Range(3, 6);
        EXPECT_GE(n, 3);
        // The integer upper limit is excluded, so Range(3, 6) gives 3, 4 or 5; the float overload
        // may return its upper limit.
        EXPECT_LT(n, 6);
        const float f = Random::Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
    }
    // With the upper limit excluded this range is empty, and the lower limit is returned.
    EXPECT_EQ(Random::Range(5, 5), 5);
}

}  // namespace
}  // namespace velde
