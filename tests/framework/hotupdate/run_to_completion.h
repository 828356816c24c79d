#pragma once
// Drives one update run the way its owner does: listens for the completion, starts the run and
// polls it once per frame until it has ended. Shared by the interruption test's client process
// and the benchmarks.

#include <functional>

#include "engine/core/engine.h"
#include "framework/hotupdate/hot_update_manager.h"

namespace Framework::HotUpdate::test {

// The status of the run's completion. betweenFrames runs after each poll (a sleep, for a client
// on the real clock).
inline HotUpdateStatus RunToCompletion(velde::Engine& engine, HotUpdateManager& manager,
                                       const std::function<void()>& betweenFrames = {}) {
    HotUpdateStatus status = HotUpdateStatus::FAILURE;
    bool done = false;
    auto onCompleted = MakeEventHandler<HotUpdateCompletedEvent>([&](const HotUpdateCompletedEvent& e) {
        status = e.status;
        done = true;
    });
    HotUpdateManager::Register(onCompleted);
    manager.StartUpdate();
    while (!done) {
        engine.RunFrame();
        manager.DoUpdate();
        if (betweenFrames) betweenFrames();
    }
    HotUpdateManager::Unregister(onCompleted);
    return status;
}

}  // namespace Framework::HotUpdate::test
