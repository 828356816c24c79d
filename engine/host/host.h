#pragma once
// The host loop behind `velde run`: sets up the application facts, device and settings,
// boots the first scene and runs frames until the app quits, the frame budget is spent,
// or SIGINT/SIGTERM arrives (which sends application quit to behaviours first).

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velde {

class Engine;
class FrameObserver;

struct HostOptions {
    // Both directories are made absolute before the app sees them. Empty leaves the path
    // empty (tests that need no files); the command line always gives both.
    std::string packagedDir;    // the packaged assets directory (must be a directory when given)
    std::string persistentDir;  // the persistent data directory (must be a writable directory when given)
    std::string settingsFile;   // JSON settings (must be readable when given); keys: see host.cpp
    int frames = 0;             // 0: until the app quits
    double fps = 60.0;          // target frame rate; 0: as fast as possible
    int screenWidth = 0;        // 0: from the settings ("screen.width"), else 1080x1920
    int screenHeight = 0;
    std::string deviceModel;    // empty: from the settings ("device.model"), else the default
    // Watch the frames (screenshots, a window): engine/host/frame_observer.h.
    std::vector<std::shared_ptr<FrameObserver>> observers;
    // Files the packaged directory must hold (paths relative to it), checked before boot.
    std::vector<std::string> requiredPackagedFiles;
};

// Sets up the first scene; runs before the first frame.
using HostBoot = std::function<void(Engine&)>;

// Returns the exit code: 0 after a quit or the frames asked, 1 with an error line when the
// set-up is wrong, the boot throws, the app reports that it could not start
// (Engine::ReportStartFailure: at once when no frame count was given, else after the frames),
// or the preferences cannot be saved at the end. Runs an empty app when boot is empty.
int RunHost(const HostOptions& options, const HostBoot& boot = {});

}  // namespace velde
