#include "engine/host/host.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/settings.h"
#include "engine/device/device.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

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

// Settings the host reads (all optional; the command line wins where it has an option):
//   "application": {"version": "1.4.2"}   Application.version, the app's own version; without
//                                          it the engine's default stays.
//   "device": {"screenWidth", "screenHeight", "dpi", "model",
//              "safeArea": [x, y, width, height]}   the device the app sees.
void ConfigureApplication() {
    const std::string version = Settings::Current().Get("application.version", "");
    if (!version.empty()) Application::SetVersion(version);
}

void ConfigureDevice(const HostOptions& options) {
    const Settings& settings = Settings::Current();
    int width = options.screenWidth > 0 ? options.screenWidth : settings.Get<int>("device.screenWidth", 1080);
    int height = options.screenHeight > 0 ? options.screenHeight : settings.Get<int>("device.screenHeight", 1920);
    Device::SetScreenSize(width, height);
    Device::SetDpi(settings.Get<float>("device.dpi", Device::dpi()));
    if (const auto* area = settings.Find("device.safeArea"); area && area->is_array() && area->size() == 4) {
        try {
            Device::SetSafeArea({(*area)[0].get<float>(), (*area)[1].get<float>(), (*area)[2].get<float>(),
                                 (*area)[3].get<float>()});
        } catch (const std::exception&) {
            Log::Warning("Setting device.safeArea must be four numbers [x, y, width, height]; ignored");
        }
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
    Application::SetStreamingAssetsPath(packagedDir);
    Application::SetPersistentDataPath(persistentDir);
    Application::SetTargetFrameRate(static_cast<int>(options.fps));
    ConfigureApplication();
    ConfigureDevice(options);

    StopSignals signals;
    int exitCode = 0;
    {
        Engine engine(std::make_unique<RealClock>());
        try {
            if (boot) boot(engine);
        } catch (const std::exception& e) {
            Log::Error("Boot failed: {0}", e.what());
            exitCode = 1;
        }
        using Clock = std::chrono::steady_clock;
        const auto period = options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(1.0 / options.fps))
                                            : Clock::duration::zero();
        auto next = Clock::now();
        for (int frame = 0; exitCode == 0 && (options.frames == 0 || frame < options.frames); ++frame) {
            if (stop_signal) {
                Log::Info("Signal {0} received; quitting", static_cast<int>(stop_signal));
                break;
            }
            engine.RunFrame();
            if (engine.quitRequested()) break;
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
        engine.SendApplicationQuit();
        engine.Shutdown();
    }
    // Losing the player's preferences is a failed run, even after a clean quit.
    if (!PreferenceStore::Save()) exitCode = 1;
    return exitCode;
}

}  // namespace velde
