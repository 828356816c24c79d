#include "engine/host/host.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/settings.h"
#include "engine/device/device.h"

#include <signal.h>

#include <chrono>
#include <csignal>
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

bool CheckDirectory(const std::string& dir, const char* what) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    Log::Error("The {0} directory '{1}' does not exist", what, dir);
    return false;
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
    if (!options.packagedDir.empty() && !CheckDirectory(options.packagedDir, "packaged assets")) return 1;
    if (!options.persistentDir.empty() && !CheckDirectory(options.persistentDir, "persistent data")) return 1;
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
    Application::SetStreamingAssetsPath(options.packagedDir);
    Application::SetPersistentDataPath(options.persistentDir);
    Application::SetTargetFrameRate(static_cast<int>(options.fps));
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
    PreferenceStore::Save();
    return exitCode;
}

}  // namespace velde
