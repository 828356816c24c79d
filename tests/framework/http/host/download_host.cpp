// A small host process that runs one resumable download through HttpRequestManager and exits:
//   http_download_host <url> <local file> <md5 or -> <persistent data dir>
// Exit code 0 when the file finished (verified), 2 when the download gave up, 3 on a time-out.
// The tests kill it midway and start it again with the same task.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "framework/http/http_request_manager.h"

namespace {

class HostManager : public Framework::HttpRequestManager {
public:
    int exitCode = -1;

protected:
    void RaiseScriptEvent(const std::string& name, std::vector<ScriptArg>) override {
        if (name == "OnDownloadFinish") exitCode = 0;
        if (name == "OnDownloadInterrupt") exitCode = 2;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <url> <local file> <md5 or -> <persistent data dir>\n", argv[0]);
        return 64;
    }
    velde::Application::SetPersistentDataPath(argv[4]);
    velde::Engine engine;
    auto* manager = velde::SceneObject::Create("App")->AddComponent<HostManager>();
    std::string md5 = argv[3];
    manager->AddDownloadRequestTask(argv[1], argv[2], md5 == "-" ? "" : md5, 0, Framework::DownloadType::FileCustom);
    manager->TryStartDownloadRequestTask();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (manager->exitCode < 0) {
        if (std::chrono::steady_clock::now() > deadline) return 3;
        engine.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return manager->exitCode;
}
