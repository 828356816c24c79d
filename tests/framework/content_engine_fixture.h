#pragma once
// An engine on a manual clock with two content worker threads, a packaged assets directory
// and a persistent data directory in temp dirs (set as the application's), and a log
// capture. The clock starts at 1 s, so no real time is ever 0 ("never" to the release pass).

#include "framework/base/path_helper.h"

#include "engine/content/bundle_requests.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/io/worker_pool.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace velde::test {

class ContentEngineTest : public testing::Test {
protected:
    ContentEngineTest() : engine_(MakeClock()), pool_(2, &engine_) {
        Application::SetStreamingAssetsPath(packaged_.str());
        Application::SetPersistentDataPath(persistent_.str());
        Framework::PathHelper::Reset();
        SetDefaultContentWorkers(&pool_);
        clock_->Advance(1.0);
    }
    ~ContentEngineTest() override {
        engine_.Shutdown();
        SetDefaultContentWorkers(nullptr);
    }

    // Runs frames, moving the clock by step seconds before each, until done (10 s of wall
    // time at most). File reads happen on real worker threads, so this polls.
    bool RunFramesUntil(const std::function<bool()>& done, double step) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (step > 0) clock_->Advance(step);
            engine_.RunFrame();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    ManualClock* clock_ = nullptr;
    TempDir packaged_;
    TempDir persistent_;
    Engine engine_;
    io::WorkerPool pool_;
    LogCapture log_;

private:
    std::unique_ptr<Clock> MakeClock() {
        auto clock = std::make_unique<ManualClock>();
        clock_ = clock.get();
        return clock;
    }
};

}  // namespace velde::test
