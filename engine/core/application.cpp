/*
 * Keeps one process-wide set of application facts behind static getters and setters, and passes
 * quit and start failure requests on to the current engine. The facts live apart from any engine,
 * so they can be set before one exists.
 */
#include "engine/core/application.h"

#include "engine/core/engine.h"

namespace velde {

namespace {
// The values seen until the host sets its own: empty paths, the Linux platform and an uncapped
// frame rate.
struct Facts {
    std::string persistent, streaming, data, cache, version = "0.1";
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    int target_fps = 0;
};
Facts& facts() {
    static Facts f;
    return f;
}
}  // namespace

// The string getters return references into the shared facts, so a later setter call changes what
// a held reference shows; copy the string to keep the old value.
const std::string& Application::persistentDataPath() { return facts().persistent; }
void Application::SetPersistentDataPath(std::string path) { facts().persistent = std::move(path); }
const std::string& Application::streamingAssetsPath() { return facts().streaming; }
void Application::SetStreamingAssetsPath(std::string path) { facts().streaming = std::move(path); }
const std::string& Application::dataPath() { return facts().data; }
void Application::SetDataPath(std::string path) { facts().data = std::move(path); }
const std::string& Application::temporaryCachePath() { return facts().cache; }
void Application::SetTemporaryCachePath(std::string path) { facts().cache = std::move(path); }
const std::string& Application::version() { return facts().version; }
void Application::SetVersion(std::string version) { facts().version = std::move(version); }
RuntimePlatform Application::platform() { return facts().platform; }
void Application::SetPlatform(RuntimePlatform platform) { facts().platform = platform; }
bool Application::isMobilePlatform() { return facts().platform != RuntimePlatform::LinuxPlayer; }
bool Application::isFocused() { return true; }
int Application::targetFrameRate() { return facts().target_fps; }
// Negative rates are stored as 0, the uncapped setting, so -1 reads back as 0.
void Application::SetTargetFrameRate(int fps) { facts().target_fps = fps < 0 ? 0 : fps; }

// Does nothing when no engine is current.
void Application::Quit() {
    if (Engine* e = Engine::Current()) e->Quit();
}

void Application::ReportStartFailure(std::string reason) {
    if (Engine* e = Engine::Current()) e->ReportStartFailure(std::move(reason));
}

}  // namespace velde
