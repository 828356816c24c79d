#pragma once
// A packaged tree and a persistent directory in temp dirs, an engine on a manual clock with
// content workers, and a helper to build the App (which creates the resource manager).

#include "framework/core/app.h"
#include "framework/core/path_helper.h"
#include "framework/resource/resource_manager.h"
#include "tests/framework/resource/packaged_content.h"

#include "engine/content/bundle_requests.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/io/worker_pool.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace velde::test {

class ResourceTest : public testing::Test {
protected:
    ResourceTest()
        : engine_(MakeClock()), pool_(2, &engine_), content_(packaged_.path()) {
        Application::SetStreamingAssetsPath(packaged_.str());
        Application::SetPersistentDataPath(persistent_.str());
        Framework::PathHelper::Reset();
        SetDefaultContentWorkers(&pool_);
        clock_->Advance(1.0);
    }
    ~ResourceTest() override {
        engine_.Shutdown();
        SetDefaultContentWorkers(nullptr);
    }

    // Writes the content and builds the App; returns its resource manager.
    Framework::ResourceManager* Boot() {
        content_.Write();
        SceneObject* go = SceneObject::Create("App");
        app_ = go->AddComponent<Framework::App>();
        return app_->resourceManager();
    }

    // Runs frames until done; the reads happen on real worker threads, so this polls.
    bool RunUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            engine_.RunFrame();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::unique_ptr<Clock> MakeClock() {
        auto clock = std::make_unique<ManualClock>();
        clock_ = clock.get();
        return clock;
    }

    ManualClock* clock_ = nullptr;
    TempDir packaged_;
    TempDir persistent_;
    Engine engine_;
    io::WorkerPool pool_;
    PackagedContent content_;
    Framework::App* app_ = nullptr;
    LogCapture log_;
};

}  // namespace velde::test
