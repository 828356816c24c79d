#include "engine/host/host.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/settings.h"
#include "engine/device/device.h"
#include "engine/host/frame_observer.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

namespace velde {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void OnSignal(int signal) { stop_signal = signal; }

// Asks the loop to stop on SIGINT/SIGTERM. The handler resets itself, so a second Ctrl-C
// still ends an app that hangs inside a frame.
class StopSignals {
public:
    StopSignals() {
        stop_signal = 0;
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &action, &previous_int_);
        sigaction(SIGTERM, &action, &previous_term_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &previous_int_, nullptr);
        sigaction(SIGTERM, &previous_term_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previous_int_ {};
    struct sigaction previous_term_ {};
};

// An absolute, normalised form without a trailing separator, so "file://" + path and
// joined paths stay valid whatever the working directory is later.
std::string AbsolutePath(const std::string& dir) {
    if (dir.empty()) return dir;
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(dir, ec);
    if (ec) path = dir;
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path.string();
}

bool CheckDirectory(const std::string& dir, const char* what) {
    std::error_code ec;
    const auto status = std::filesystem::status(dir, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        Log::Error("The {0} directory '{1}' does not exist", what, dir);
        return false;
    }
    if (ec) {
        Log::Error("The {0} directory '{1}' cannot be used: {2}", what, dir, ec.message());
        return false;
    }
    if (!std::filesystem::is_directory(status)) {
        Log::Error("The {0} directory '{1}' is not a directory", what, dir);
        return false;
    }
    return true;
}

// Permission bits do not tell (root writes anywhere, /proc refuses everyone), so the check
// creates and removes a file of its own.
bool CheckWritable(const std::string& dir, const char* what) {
    std::string probe = (std::filesystem::path(dir) / ".velde-write-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        Log::Error("The {0} directory '{1}' is not writable: {2}", what, dir, std::strerror(errno));
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool CheckPackagedFiles(const std::string& dir, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(dir) / file, ec)) {
            Log::Error("The packaged assets directory '{0}' has no {1}: is it the output of velde pack?", dir, file);
            return false;
        }
    }
    return true;
}

// Settings the host reads (all optional; the command line wins where it has an option). A
// value of the wrong kind or out of range is skipped with a warning naming its key.
//   "application": {"version": "1.4.2"}   Application.version, the app's own version; without
//                                          it the engine's default stays.
//   "screen": {"width", "height", "dpi"}   the screen the app sees (1080x1920 without them).
//   "device": {"model", "safeArea": [x, y, width, height]}   the device the app sees.
constexpr int kMaxScreenSide = 32768;

void ConfigureApplication() {
    const std::string version = Settings::Current().Get("application.version", "");
    if (!version.empty()) Application::SetVersion(version);
}

void ConfigureDevice(const HostOptions& options) {
    const Settings& settings = Settings::Current();
    // The screen's keys used to sit under "device": say where they went instead of quietly
    // running at the default size.
    for (const char* old : {"device.screenWidth", "device.screenHeight", "device.dpi"})
        if (settings.Has(old)) Log::Warning("Setting {0} is not read; the screen's values go under \"screen\"", old);
    const int width = options.screenWidth > 0 ? options.screenWidth
                                              : settings.Get<int>("screen.width", 1080, 1, kMaxScreenSide);
    const int height = options.screenHeight > 0 ? options.screenHeight
                                                : settings.Get<int>("screen.height", 1920, 1, kMaxScreenSide);
    Device::SetScreenSize(width, height);
    Device::SetDpi(settings.Get<float>("screen.dpi", Device::dpi(), 1.0f, 10000.0f));
    if (const auto* area = settings.Find("device.safeArea"); area && !area->is_null()) {
        const bool four = area->is_array() && area->size() == 4 &&
                          std::all_of(area->begin(), area->end(), [](const auto& v) { return v.is_number(); });
        if (four)
            Device::SetSafeArea({(*area)[0].get<float>(), (*area)[1].get<float>(), (*area)[2].get<float>(),
                                 (*area)[3].get<float>()});
        else
            Log::Warning("Setting device.safeArea must be four numbers [x, y, width, height]; ignored");
    }
    Device::SetDeviceModel(!options.deviceModel.empty() ? options.deviceModel
                                                         : settings.Get("device.model", Device::deviceModel().c_str()));
}

}  // namespace

int RunHost(const HostOptions& options, const HostBoot& boot) {
    const std::string packagedDir = AbsolutePath(options.packagedDir);
    const std::string persistentDir = AbsolutePath(options.persistentDir);
    if (!packagedDir.empty() && !CheckDirectory(packagedDir, "packaged assets")) return 1;
    if (!persistentDir.empty() && (!CheckDirectory(persistentDir, "persistent data") ||
                                   !CheckWritable(persistentDir, "persistent data")))
        return 1;
    if (!options.settingsFile.empty()) {
        std::string error;
        if (!Settings::Current().LoadFile(options.settingsFile, &error)) {
            Log::Error("The settings file '{0}' cannot be used: {1}", options.settingsFile, error);
            return 1;
        }
    }
    if (options.frames < 0 || options.fps < 0) {
        Log::Error("--frames and --fps cannot be negative");
        return 1;
    }
    if (!packagedDir.empty() && !CheckPackagedFiles(packagedDir, options.requiredPackagedFiles)) return 1;
    Application::SetStreamingAssetsPath(packagedDir);
    Application::SetPersistentDataPath(persistentDir);
    Application::SetTargetFrameRate(static_cast<int>(options.fps));
    ConfigureApplication();
    ConfigureDevice(options);

    StopSignals signals;
    int exitCode = 0;
    {
        HostFrames frames(options.observers, options.fps);
        Engine engine(frames.MakeClock());
        try {
            if (boot) boot(engine);
        } catch (const std::exception& e) {
            Log::Error("Boot failed: {0}", e.what());
            exitCode = 1;
        }
        if (exitCode == 0 && !frames.Begin(engine, options)) exitCode = 1;
        using Clock = std::chrono::steady_clock;
        const auto period = options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(1.0 / options.fps))
                                            : Clock::duration::zero();
        auto next = Clock::now();
        // An open-ended run that could not start ends at once; a counted one runs its frames
        // (the logs of a CI run show them all) and fails at the end.
        auto failedStart = [&] { return options.frames == 0 && engine.startFailure(); };
        for (int frame = 0; exitCode == 0 && !failedStart() && (options.frames == 0 || frame < options.frames);
             ++frame) {
            if (stop_signal) {
                Log::Info("Signal {0} received; quitting", static_cast<int>(stop_signal));
                break;
            }
            frames.Before(engine);
            engine.RunFrame();
            if (!frames.After(engine)) exitCode = 1;
            if (engine.quitRequested() || failedStart()) break;
            if (period > Clock::duration::zero()) {
                next += period;
                const auto now = Clock::now();
                // After a long frame, start a fresh schedule instead of racing to catch up.
                if (next < now)
                    next = now;
                else
                    std::this_thread::sleep_until(next);
            }
        }
        if (!frames.End(engine)) exitCode = 1;
        engine.SendApplicationQuit();
        engine.Shutdown();
        if (exitCode == 0 && engine.startFailure()) {
            Log::Error("The app failed to start: {0}", *engine.startFailure());
            exitCode = 1;
        }
    }
    // Losing the player's preferences is a failed run, even after a clean quit.
    if (!PreferenceStore::Save()) exitCode = 1;
    return exitCode;
}

}  // namespace velde
