/*
 * Runs RunHost inside the test process and checks its exit code, its log lines and the state it
 * leaves in Application, Device and PreferenceStore. A test adjusts the fixture's options and may
 * pass a boot callback, which gets the engine before the first frame; there it creates behaviours,
 * adds pumps or samples device values. A refused set-up returns 1 without reaching that callback.
 * Settings, device, paths and preferences are process-wide, so the fixture resets them around each
 * test.
 */
#include "engine/host/host.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/device/device.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

namespace velde {
namespace {

// Counts frames, and on a chosen frame quits the app or sends itself a signal.
struct Driver : Behaviour {
    int frames = 0;
    // 0 means never, here and in signalAt: frames is incremented before the comparison, so it is
    // at least 1.
    int quitAt = 0;
    int signalAt = 0;
    // Points at the fixture's flag, so the result can be read after RunHost returns. It must be
    // set at creation, because OnApplicationQuit writes through it without a check.
    bool* sawQuit = nullptr;
    void Update() override {
        ++frames;
        if (frames == quitAt) Application::Quit();
        // raise runs the handler in this thread before it returns. The host must have installed
        // its own by now, since the default action of SIGINT ends the whole test process.
        if (frames == signalAt) std::raise(SIGINT);
    }
    void OnApplicationQuit() override { *sawQuit = true; }
};

class HostTest : public ::testing::Test {
  protected:
    HostTest() {
        Settings::Current().Clear();
        Device::Reset();
        options_.packagedDir = (dir_ / "packaged").string();
        options_.persistentDir = (dir_ / "persistent").string();
        // Both directories must exist, because the host refuses missing ones. Tests for bad
        // set-ups start from this good state.
        std::filesystem::create_directories(options_.packagedDir);
        std::filesystem::create_directories(options_.persistentDir);
        // 0 leaves the frames unpaced. The frame count keeps its default, which is an open-ended
        // run, so a test that needs a bounded run sets it.
        options_.fps = 0;
    }
    ~HostTest() override {
        Settings::Current().Clear();
        Device::Reset();
        // The path is cleared before Reload so that the store does not read this test's prefs.json
        // back in; dir_ is destroyed only after this body.
        Application::SetPersistentDataPath({});
        PreferenceStore::Reload();
    }
    test::TempDir dir_;
    HostOptions options_;
    bool sawQuit_ = false;
};

TEST_F(HostTest, WrongSetUpIsRefusedWithAClearLine) {
    // One file is cut off in the middle of a value and the other is valid JSON of the wrong kind,
    // so parsing and shape are refused separately. Both also serve as plain files where a
    // directory is wanted.
    dir_.Write("broken.json", "{\"device\": ");
    dir_.Write("list.json", "[1, 2]");
    struct Case {
        const char* what;
        std::function<void(HostOptions&)> change;
        // A fmt pattern in which {0} becomes the temporary directory. It is matched as a prefix,
        // so some cases end at the colon and leave the detailed reason open.
        const char* line;
    };
    const std::string root = dir_.str();
    const Case cases[] = {
        {"packaged", [&](HostOptions& o) { o.packagedDir = root + "/none"; },
         "The packaged assets directory '{0}/none' does not exist"},
        {"packaged is a file", [&](HostOptions& o) { o.packagedDir = root + "/list.json"; },
         "The packaged assets directory '{0}/list.json' is not a directory"},
        {"persistent missing", [&](HostOptions& o) { o.persistentDir = root + "/none"; },
         "The persistent data directory '{0}/none' does not exist"},
        {"persistent is a file", [&](HostOptions& o) { o.persistentDir = root + "/broken.json"; },
         "The persistent data directory '{0}/broken.json' is not a directory"},
        {"missing settings", [&](HostOptions& o) { o.settingsFile = root + "/none.json"; },
         "The settings file '{0}/none.json' cannot be used: "},
        {"damaged settings", [&](HostOptions& o) { o.settingsFile = root + "/broken.json"; },
         "The settings file '{0}/broken.json' cannot be used: not valid JSON"},
        {"settings not an object", [&](HostOptions& o) { o.settingsFile = root + "/list.json"; },
         "The settings file '{0}/list.json' cannot be used: "},
        {"negative frames", [](HostOptions& o) { o.frames = -1; }, "--frames and --fps cannot be negative"},
    };
    for (const Case& c : cases) {
        // Every case changes a fresh copy of the good options, so exactly one thing is wrong at a
        // time.
        HostOptions options = options_;
        c.change(options);
        LogCapture log;
        bool booted = false;
        EXPECT_EQ(RunHost(options, [&](Engine&) { booted = true; }), 1) << c.what;
        EXPECT_FALSE(booted) << c.what;
        // Exactly one entry: a refusal stops at the first problem and adds no follow-up errors.
        ASSERT_EQ(log.entries().size(), 1u) << c.what;
        EXPECT_EQ(log.entries()[0].level, LogLevel::Error);
        // fmt::runtime is needed because the pattern is not a compile-time constant. A line
        // without {0} ignores the extra argument.
        EXPECT_THAT(log.entries()[0].message, ::testing::StartsWith(fmt::format(fmt::runtime(c.line), root)))
            << c.what;
    }
}

TEST_F(HostTest, APersistentDirectoryThatRefusesWritesIsRefusedBeforeBoot) {
    // Even root cannot create files in /proc, so this holds whoever runs the tests.
    if (!std::filesystem::is_directory("/proc")) GTEST_SKIP() << "no /proc";
    // /proc exists and is a directory, so it passes those two checks and only the attempt to write
    // can fail.
    options_.persistentDir = "/proc";
    LogCapture log;
    bool booted = false;
    EXPECT_EQ(RunHost(options_, [&](Engine&) { booted = true; }), 1);
    EXPECT_FALSE(booted);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_THAT(log.entries()[0].message,
                ::testing::StartsWith("The persistent data directory '/proc' is not writable: "));
    // The probe leaves nothing behind in a directory that takes writes.
    options_.frames = 1;
    options_.persistentDir = (dir_ / "persistent").string();
    ASSERT_EQ(RunHost(options_), 0);
    // No preference is set in this run, so there is no prefs.json either and the directory must be
    // empty.
    EXPECT_TRUE(std::filesystem::is_empty(options_.persistentDir));
}

TEST_F(HostTest, RelativeDirectoriesReachTheAppAbsoluteAndNormalised) {
    // The working directory belongs to the whole process, so it is saved here and put back before
    // the expectations, whatever their outcome.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    options_.packagedDir = "packaged/";
    // Normalising folds this to "persistent" and drops the trailing slash of "packaged/".
    options_.persistentDir = "./persistent/../persistent";
    options_.frames = 1;
    const int code = RunHost(options_);
    // Read back from the system instead of taken from dir_, since the temporary path may pass
    // through a symbolic link that the system resolves.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(previous);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Application::streamingAssetsPath(), (here / "packaged").string());
    EXPECT_EQ(Application::persistentDataPath(), (here / "persistent").string());
}

TEST_F(HostTest, AFailedPreferencesSaveFailsTheRun) {
    options_.frames = 1;
    LogCapture log;
    // The directory turns into a file during the run, so the save at the end cannot write.
    const int code = RunHost(options_, [&](Engine&) {
        // Gives the store something to save at the end of the run.
        PreferenceStore::SetInt("runs", 1);
        // The callback runs after the host's own directory checks, so those have passed and only
        // the final save meets the file.
        std::filesystem::remove_all(options_.persistentDir);
        dir_.Write("persistent", "not a directory");
    });
    EXPECT_EQ(code, 1);
    // Opening a path below a plain file fails with ENOTDIR, whose system text closes the line.
    const std::string line =
        "Saving preferences to " + options_.persistentDir + "/prefs.json failed: Not a directory";
    EXPECT_TRUE(log.Contains(LogLevel::Error, line));
}

TEST_F(HostTest, TheApplicationVersionComesFromTheSettings) {
    // The version outlives a run, so the default is kept here and restored at the end for later
    // tests.
    const std::string hostDefault = Application::version();
    options_.frames = 1;
    ASSERT_EQ(RunHost(options_), 0);
    EXPECT_EQ(Application::version(), hostDefault) << "no setting keeps the default";
    dir_.Write("settings.json", R"({"application": {"version": "2.3.4"}})");
    options_.settingsFile = (dir_ / "settings.json").string();
    ASSERT_EQ(RunHost(options_), 0);
    EXPECT_EQ(Application::version(), "2.3.4");
    Application::SetVersion(hostDefault);
}

TEST_F(HostTest, RunsTheFramesAskedAndEndsWithApplicationQuit) {
    options_.frames = 5;
    int frames = 0;
    const int code = RunHost(options_, [&](Engine& engine) {
        auto* d = SceneObject::Create("driver")->AddComponent<Driver>();
        d->sawQuit = &sawQuit_;
        // A pump runs once a frame, so this counts the frames the host really ran.
        engine.AddPump([&frames] { ++frames; });
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 5);
    // A run that simply uses up its frame count still tells behaviours of the quit.
    EXPECT_TRUE(sawQuit_);
    EXPECT_EQ(Application::streamingAssetsPath(), options_.packagedDir);
    EXPECT_EQ(Application::persistentDataPath(), options_.persistentDir);
}

TEST_F(HostTest, PreferencesSetDuringTheRunAreSavedOnExit) {
    options_.frames = 2;
    RunHost(options_, [](Engine&) { PreferenceStore::SetInt("runs", 1); });
    // Reload drops the values held in memory, so the next read has to come from the file. Without
    // it GetInt could pass with nothing saved.
    PreferenceStore::Reload();
    EXPECT_EQ(PreferenceStore::GetInt("runs"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "persistent" / "prefs.json"));
}

TEST_F(HostTest, AnAppQuitOrASignalEndsAnOpenEndedRunCleanly) {
    int frames = 0;
    // Starts one open-ended run that only a quit or a signal can end. A 0 switches that trigger
    // off, and the flag and the counter are reset because the lambda is used twice.
    auto run = [&](int quitAt, int signalAt) {
        sawQuit_ = false;
        return RunHost(options_, [&](Engine& engine) {
            auto* d = SceneObject::Create("driver")->AddComponent<Driver>();
            d->quitAt = quitAt;
            d->signalAt = signalAt;
            d->sawQuit = &sawQuit_;
            frames = 0;
            engine.AddPump([&frames] { ++frames; });
        });
    };
    EXPECT_EQ(run(4, 0), 0);
    EXPECT_EQ(frames, 4) << "the frame that asked to quit is the last";
    EXPECT_TRUE(sawQuit_);

    LogCapture log;
    EXPECT_EQ(run(0, 3), 0);
    // The signal arrives during the third frame's Update. That frame was already counted by the
    // pump, and no fourth one starts.
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(sawQuit_) << "behaviours hear of the quit";
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Signal 2 received; quitting"));
    // The struct keyword is required, because a function has the same name. Called with a null new
    // action, that function only reports the current handler.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the host puts the previous handler back";
}

TEST_F(HostTest, DeviceComesFromSettingsAndOptionsWin) {
    dir_.Write("settings.json",
               R"({"screen": {"width": 720, "height": 1280},
                   "device": {"model": "From Settings", "safeArea": [0, 40, 720, 1200]}})");
    options_.settingsFile = (dir_ / "settings.json").string();
    options_.frames = 1;
    std::vector<std::string> seen;
    // Sampled in the boot callback, which shows that the device is configured before the app can
    // read it.
    auto probe = [&](Engine&) {
        seen.push_back(fmt::format("{0}x{1} {2} {3}", Device::screenWidth(), Device::screenHeight(),
                                   Device::deviceModel(), Device::safeArea().y));
    };
    ASSERT_EQ(RunHost(options_, probe), 0);
    // The options replace size and model but leave the safe area alone, so its y is still 40 from
    // the settings in the second result.
    options_.screenWidth = 1920;
    options_.screenHeight = 1080;
    options_.deviceModel = "From Options";
    ASSERT_EQ(RunHost(options_, probe), 0);
    EXPECT_THAT(seen, ::testing::ElementsAre("720x1280 From Settings 40", "1920x1080 From Options 40"));
}

// The demo's settings file is read as the README documents it: its screen, not the default.
TEST_F(HostTest, TheDemoSettingsFileGivesItsScreenAndDevice) {
    // VELDE_SOURCE_DIR is a string literal that the compiler joins to the rest, so the path does
    // not depend on the working directory.
    options_.settingsFile = VELDE_SOURCE_DIR "/examples/demo/project/settings.json";
    options_.frames = 1;
    LogCapture log;
    std::string seen;
    ASSERT_EQ(RunHost(options_, [&](Engine&) {
                  seen = fmt::format("{0}x{1} dpi {2} {3}", Device::screenWidth(), Device::screenHeight(),
                                     Device::dpi(), Device::deviceModel());
              }),
              0);
    EXPECT_EQ(seen, "1280x720 dpi 320 Velde Headless");
    // The host warns about keys or values it cannot use, so this also shows that the demo file has
    // none.
    for (const auto& entry : log.entries()) EXPECT_NE(entry.level, LogLevel::Warning) << entry.message;
}

// Every value the host cannot use is skipped with one warning naming its key, and the
// default (or the other values) stay.
TEST_F(HostTest, UnusableDeviceSettingsWarnAndKeepTheDefaults) {
    struct Case {
        const char* json;
        // The screen size the app sees. In the first case the unusable width falls back to 1080
        // while the valid height of 720 is kept, so one bad value does not discard its neighbours.
        const char* seen;
        // Matched as a prefix. The model case stops at the opening quote, so the default model's
        // name is not fixed here.
        const char* warning;
    };
    const Case cases[] = {
        {R"({"screen": {"width": "wide", "height": 720}})", "1080x720",
         "Setting screen.width must be an integer from 1 to 32768, not a string; using 1080"},
        {R"({"screen": {"width": -5}})", "1080x1920",
         "Setting screen.width must be an integer from 1 to 32768, not -5; using 1080"},
        {R"({"screen": {"height": 99999999999}})", "1080x1920",
         "Setting screen.height must be an integer from 1 to 32768, not 99999999999; using 1920"},
        {R"({"screen": {"width": 3.5}})", "1080x1920",
         "Setting screen.width must be an integer from 1 to 32768, not 3.5; using 1080"},
        {R"({"screen": {"dpi": 0}})", "1080x1920",
         "Setting screen.dpi must be a number from 1 to 10000, not 0; using 440"},
        {R"({"device": {"model": 7}})", "1080x1920", "Setting device.model must be a string, not 7; using \""},
        {R"({"device": {"safeArea": [0, "top", 10, 10]}})", "1080x1920",
         "Setting device.safeArea must be four numbers [x, y, width, height]; ignored"},
        {R"({"application": {"version": 2}})", "1080x1920",
         "Setting application.version must be a string, not 2; using \"\""},
        {R"({"device": {"screenWidth": 720}})", "1080x1920",
         "Setting device.screenWidth is not read; the screen's values go under \"screen\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The fixture resets the device once per test, not per case. Without this a size from an
        // earlier case, such as the height of 720, could pass for a default in the next one.
        Device::Reset();
        dir_.Write("settings.json", c.json);
        options_.settingsFile = (dir_ / "settings.json").string();
        options_.frames = 1;
        LogCapture log;
        std::string seen;
        ASSERT_EQ(RunHost(options_, [&](Engine&) {
                      seen = fmt::format("{0}x{1}", Device::screenWidth(), Device::screenHeight());
                  }),
                  0);
        EXPECT_EQ(seen, c.seen);
        std::vector<std::string> warnings;
        for (const auto& entry : log.entries())
            if (entry.level == LogLevel::Warning) warnings.push_back(entry.message);
        // Exactly one warning: a bad value is reported once, and the valid values beside it cause
        // none. The whole list is printed when the count is wrong.
        ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
        EXPECT_THAT(warnings[0], ::testing::StartsWith(c.warning));
    }
}

// A start the app reports as failed ends an open-ended run after that frame, and a counted
// run after all its frames, both with exit 1 and a line giving the reason.
TEST_F(HostTest, AFailedStartEndsTheRunWithOne) {
    struct Failer : Behaviour {
        int frames = 0;
        int failAt = 2;
        void Update() override {
            // The equality holds in one frame only, so the failure is reported once, in frame 2.
            if (++frames == failAt) Application::ReportStartFailure("no scripts");
        }
    };
    for (int frames : {0, 5}) {
        SCOPED_TRACE(frames);
        options_.frames = frames;
        int ran = 0;
        LogCapture log;
        EXPECT_EQ(RunHost(options_,
                          [&](Engine& engine) {
                              SceneObject::Create("failer")->AddComponent<Failer>();
                              engine.AddPump([&ran] { ++ran; });
                          }),
                  1);
        // The open-ended run stops after frame 2, which the pump had already counted before Update
        // reported the failure. The counted run still completes all 5.
        EXPECT_EQ(ran, frames == 0 ? 2 : 5);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "The app failed to start: no scripts"));
    }
    options_.frames = 3;
    EXPECT_EQ(RunHost(options_), 0) << "the failure belonged to the engine of that run";
}

// The pre-flight check of the files the packaged tree must hold.
TEST_F(HostTest, AMissingRequiredPackagedFileIsRefusedBeforeBoot) {
    // The path is relative to the packaged directory.
    options_.requiredPackagedFiles = {"assets/cfg_bundle_ab.cfg"};
    LogCapture log;
    bool booted = false;
    EXPECT_EQ(RunHost(options_, [&](Engine&) { booted = true; }), 1);
    EXPECT_FALSE(booted);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The packaged assets directory '" + options_.packagedDir +
                                                  "' has no assets/cfg_bundle_ab.cfg: is it the output of velde pack?"));
    // One byte is enough, because this check asks only whether the file exists and does not read
    // it as a bundle.
    dir_.Write("packaged/assets/cfg_bundle_ab.cfg", "x");
    // Needed only now: the refused run above never started, but this one does and must end.
    options_.frames = 1;
    EXPECT_EQ(RunHost(options_, [&](Engine&) { booted = true; }), 0);
    EXPECT_TRUE(booted);
}

}  // namespace
}  // namespace velde
