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
    int quitAt = 0;
    int signalAt = 0;
    bool* sawQuit = nullptr;
    void Update() override {
        ++frames;
        if (frames == quitAt) Application::Quit();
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
        std::filesystem::create_directories(options_.packagedDir);
        std::filesystem::create_directories(options_.persistentDir);
        options_.fps = 0;
    }
    ~HostTest() override {
        Settings::Current().Clear();
        Device::Reset();
        Application::SetPersistentDataPath({});
        PreferenceStore::Reload();
    }
    test::TempDir dir_;
    HostOptions options_;
    bool sawQuit_ = false;
};

TEST_F(HostTest, WrongSetUpIsRefusedWithAClearLine) {
    dir_.Write("broken.json", "{\"device\": ");
    dir_.Write("list.json", "[1, 2]");
    struct Case {
        const char* what;
        std::function<void(HostOptions&)> change;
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
        HostOptions options = options_;
        c.change(options);
        LogCapture log;
        bool booted = false;
        EXPECT_EQ(RunHost(options, [&](Engine&) { booted = true; }), 1) << c.what;
        EXPECT_FALSE(booted) << c.what;
        ASSERT_EQ(log.entries().size(), 1u) << c.what;
        EXPECT_EQ(log.entries()[0].level, LogLevel::Error);
        EXPECT_THAT(log.entries()[0].message, ::testing::StartsWith(fmt::format(fmt::runtime(c.line), root)))
            << c.what;
    }
}

TEST_F(HostTest, APersistentDirectoryThatRefusesWritesIsRefusedBeforeBoot) {
    // Even root cannot create files in /proc, so this holds whoever runs the tests.
    if (!std::filesystem::is_directory("/proc")) GTEST_SKIP() << "no /proc";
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
    EXPECT_TRUE(std::filesystem::is_empty(options_.persistentDir));
}

TEST_F(HostTest, RelativeDirectoriesReachTheAppAbsoluteAndNormalised) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    options_.packagedDir = "packaged/";
    options_.persistentDir = "./persistent/../persistent";
    options_.frames = 1;
    const int code = RunHost(options_);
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
        PreferenceStore::SetInt("runs", 1);
        std::filesystem::remove_all(options_.persistentDir);
        dir_.Write("persistent", "not a directory");
    });
    EXPECT_EQ(code, 1);
    const std::string line =
        "Saving preferences to " + options_.persistentDir + "/prefs.json failed: Not a directory";
    EXPECT_TRUE(log.Contains(LogLevel::Error, line));
}

TEST_F(HostTest, TheApplicationVersionComesFromTheSettings) {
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
        engine.AddPump([&frames] { ++frames; });
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(sawQuit_);
    EXPECT_EQ(Application::streamingAssetsPath(), options_.packagedDir);
    EXPECT_EQ(Application::persistentDataPath(), options_.persistentDir);
}

TEST_F(HostTest, PreferencesSetDuringTheRunAreSavedOnExit) {
    options_.frames = 2;
    RunHost(options_, [](Engine&) { PreferenceStore::SetInt("runs", 1); });
    PreferenceStore::Reload();
    EXPECT_EQ(PreferenceStore::GetInt("runs"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "persistent" / "prefs.json"));
}

TEST_F(HostTest, AnAppQuitOrASignalEndsAnOpenEndedRunCleanly) {
    int frames = 0;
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
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(sawQuit_) << "behaviours hear of the quit";
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Signal 2 received; quitting"));
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the host puts the previous handler back";
}

TEST_F(HostTest, DeviceComesFromSettingsAndOptionsWin) {
    dir_.Write("settings.json",
               R"({"device": {"screenWidth": 720, "screenHeight": 1280, "model": "From Settings",
                              "safeArea": [0, 40, 720, 1200]}})");
    options_.settingsFile = (dir_ / "settings.json").string();
    options_.frames = 1;
    std::vector<std::string> seen;
    auto probe = [&](Engine&) {
        seen.push_back(fmt::format("{0}x{1} {2} {3}", Device::screenWidth(), Device::screenHeight(),
                                   Device::deviceModel(), Device::safeArea().y));
    };
    ASSERT_EQ(RunHost(options_, probe), 0);
    options_.screenWidth = 1920;
    options_.screenHeight = 1080;
    options_.deviceModel = "From Options";
    ASSERT_EQ(RunHost(options_, probe), 0);
    EXPECT_THAT(seen, ::testing::ElementsAre("720x1280 From Settings 40", "1920x1080 From Options 40"));
}

}  // namespace
}  // namespace velde
