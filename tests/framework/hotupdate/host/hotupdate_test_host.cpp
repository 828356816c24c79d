// A client process for the interruption test: runs one update on the real clock against the
// configuration in PERSIST/resources and exits with 0 on SUCCEED.
//
//   hotupdate_test_host PERSIST PACKAGED

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/web/reachability.h"
#include "framework/base/path_helper.h"
#include "framework/hotupdate/hot_update_manager.h"
#include "tests/framework/hotupdate/run_to_completion.h"

using namespace Framework::HotUpdate;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PERSIST PACKAGED\n", argv[0]);
        return 2;
    }
    velde::Engine engine;
    velde::Application::SetPersistentDataPath(argv[1]);
    velde::Application::SetStreamingAssetsPath(argv[2]);
    Framework::PathHelper::Reset();
    velde::Network::SetReachabilityOverride(velde::NetworkReachability::ReachableViaLocalAreaNetwork);

    HotUpdateManager manager;
    HotUpdateStatus status = Framework::HotUpdate::test::RunToCompletion(
        engine, manager, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    std::printf("%s\n", HotUpdateStatusName(status));
    return status == HotUpdateStatus::SUCCEED ? 0 : 1;
}
