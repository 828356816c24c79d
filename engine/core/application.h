#pragma once
// Facts about the running application, set by the host (or a test) before boot.

#include <string>

namespace velde {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer };

class Application {
public:
    // Writable directory that survives restarts.
    static const std::string& persistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // Read-only packaged assets directory.
    static const std::string& streamingAssetsPath();
    static void SetStreamingAssetsPath(std::string path);
    static const std::string& dataPath();
    static void SetDataPath(std::string path);
    static const std::string& temporaryCachePath();
    static void SetTemporaryCachePath(std::string path);

    static const std::string& version();
    static void SetVersion(std::string version);
    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool isMobilePlatform();

    static bool isFocused();
    static int targetFrameRate();  // 0: as fast as possible
    static void SetTargetFrameRate(int fps);

    // Asks the current engine to quit after the running frame.
    static void Quit();
    // Tells the current engine that the app could not start (see Engine::ReportStartFailure).
    static void ReportStartFailure(std::string reason);
};

}  // namespace velde
