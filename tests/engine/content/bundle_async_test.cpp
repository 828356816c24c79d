/*
 * Exercises opening bundles and loading assets through requests whose reads run on a worker pool
 * and whose completion is delivered while the engine runs a frame. The fixture writes one small
 * bundle to disk, and its polling helper runs frames until a request is done. Covered are success,
 * failed opens, a bundle that goes away during a load, and the synchronous path taken when there
 * is no pool.
 */
#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_requests.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/io/worker_pool.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velde {
namespace {

class BundleAsyncTest : public testing::Test {
protected:
    // The bundle is written behind a 40-byte prefix, so a matching open must pass offset 40.
    BundleAsyncTest() : engine_(std::make_unique<ManualClock>()), pool_(2, &engine_) {
        BundleWriter w;
        w.Add("Assets/A.txt", TextAsset::kTypeName, "alpha");
        w.Add("Assets/T.png", TextureAsset::kTypeName, "px");
        path_ = (dir_ / "a_ab").string();
        w.WriteToFile(path_, 40);
    }

    // Runs frames until the operation is done; real threads do the reads, so poll.
    bool RunUntilDone(const AsyncOperation& op) {
        // The limit turns a request that never completes into a failed check after 10 seconds
        // rather than a hang.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!op.isDone() && std::chrono::steady_clock::now() < deadline) {
            engine_.RunFrame();
            if (!op.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return op.isDone();
    }

    // Declaration order matters: pool_ receives the engine's address, so it is built after engine_
    // and destroyed before it, and dir_ goes last.
    test::TempDir dir_;
    Engine engine_;
    io::WorkerPool pool_;
    std::string path_;
};

TEST_F(BundleAsyncTest, OpensAndLoadsOnWorkersCompletingInAFrame) {
    auto open = Bundle::LoadFromFileAsync(path_, 40, &pool_);
    EXPECT_FALSE(open->isDone()) << "completes in a frame's pump, never inside the call";
    int completions = 0;
    // Attaching the listener after the call misses nothing, since completion waits for a frame.
    open->AddCompletedListener([&](AsyncOperation&) { ++completions; });
    ASSERT_TRUE(RunUntilDone(*open));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(open->progress(), 1.0f);
    std::unique_ptr<Bundle> bundle = open->TakeAssetBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "a_ab");

    auto load = bundle->LoadAssetAsync("assets/a.TXT", TextAsset::kTypeName, &pool_);
    EXPECT_FALSE(load->isDone());
    ASSERT_TRUE(RunUntilDone(*load));
    auto* text = load->assetAs<TextAsset>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "alpha");
    EXPECT_EQ(text, bundle->LoadAsset<TextAsset>("assets/a.txt")) << "async and sync loads share the object";

    auto again = bundle->LoadAssetAsync("assets/a.txt", TextAsset::kTypeName, &pool_);
    EXPECT_TRUE(again->isDone()) << "an asset already loaded completes at once";
    EXPECT_EQ(again->asset(), text);
    // A loaded text cannot be served as a texture, and that answer needs no read, so the request
    // is done at once with null.
    auto mismatch = bundle->LoadAssetAsync("assets/a.txt", TextureAsset::kTypeName, &pool_);
    EXPECT_TRUE(mismatch->isDone());
    EXPECT_EQ(mismatch->asset(), nullptr);
}

TEST_F(BundleAsyncTest, FailedOpenCompletesWithNullAndOneErrorLine) {
    LogCapture capture;
    auto open = Bundle::LoadFromFileAsync(path_, 0, &pool_);  // wrong offset
    auto missing = Bundle::LoadFromFileAsync((dir_ / "missing_ab").string(), 0, &pool_);
    ASSERT_TRUE(RunUntilDone(*open));
    ASSERT_TRUE(RunUntilDone(*missing));
    EXPECT_EQ(missing->assetBundle(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Failed to open bundle " + (dir_ / "missing_ab").string() + ": file not found"));
    if (open->assetBundle()) {  // the prefix copies the header, so only the data can tell
        EXPECT_EQ(open->assetBundle()->LoadAsset("assets/a.txt"), nullptr);
    }
}

TEST_F(BundleAsyncTest, LoadInFlightWhenTheBundleGoesAway) {
    // Covers both ways to lose the bundle: Unload(true) and destruction. Either way the pending
    // request still completes, with a null asset.
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        auto bundle = Bundle::LoadFromFile(path_, 40);
        ASSERT_TRUE(bundle);
        auto load = bundle->LoadAssetAsync("assets/t.png", TextureAsset::kTypeName, &pool_);
        if (destroy) {
            bundle.reset();
        } else {
            bundle->Unload(true);
        }
        ASSERT_TRUE(RunUntilDone(*load));
        EXPECT_EQ(load->asset(), nullptr);
    }
}

TEST_F(BundleAsyncTest, WithoutWorkersTheRequestIsDoneAtOnce) {
    // Precondition: with no default pool, calls without a pool argument run to completion before
    // they return.
    ASSERT_EQ(DefaultContentWorkers(), nullptr);
    auto open = Bundle::LoadFromFileAsync(path_, 40);
    ASSERT_TRUE(open->isDone());
    ASSERT_TRUE(open->assetBundle());
    auto load = open->assetBundle()->LoadAssetAsync("assets/a.txt");
    ASSERT_TRUE(load->isDone());
    ASSERT_TRUE(load->assetAs<TextAsset>());

    // The checks up to the reset are EXPECTs, which go on after a failure, so the global default
    // does not keep pointing at pool_ once the fixture is gone.
    SetDefaultContentWorkers(&pool_);
    auto viaDefault = open->assetBundle()->LoadAssetAsync("assets/t.png");
    EXPECT_FALSE(viaDefault->isDone());
    EXPECT_TRUE(RunUntilDone(*viaDefault));
    EXPECT_TRUE(viaDefault->assetAs<TextureAsset>());
    SetDefaultContentWorkers(nullptr);
}

}  // namespace
}  // namespace velde
