// Waitable loads: frame tasks on the manager over asynchronous opens on worker threads.
#include "tests/framework/resource/resource_fixture.h"

#include "engine/content/asset.h"

namespace velde::test {
namespace {

// Four bundles are added before Boot, so the booted manager lists them all. mgr_ is a plain
// pointer into the App and must not be used once the App's object is destroyed.
class WaitableLoadsTest : public ResourceTest {
protected:
    WaitableLoadsTest() {
        content_.AddBundle("assets/gamesource", "base_ab", {{"assets/gamesource/base.txt", "base"}});
        // The trailing numbers are positions in the order of adding: base_ab is 0, left_ab is 1.
        // So left needs base, and top's {1, 0} means left first, then base.
        content_.AddBundle("assets/gamesource", "left_ab", {{"assets/gamesource/left.txt", "left"}}, {0});
        content_.AddBundle("assets/gamesource", "top_ab", {{"assets/gamesource/Top.txt", "top"}}, {1, 0});
        content_.AddBundle("assets/gamesource", "gone_ab", {{"assets/gamesource/gone.txt", "x"}});
        mgr_ = Boot();
        // Removed after Boot: gone_ab is still listed, so a load gets past the lookup and fails
        // only when the file is opened.
        std::filesystem::remove(content_.BundleFile("assets/gamesource", "gone_ab"));
    }
    Framework::ResourceManager* mgr_;
};

TEST_F(WaitableLoadsTest, LoadsAnAssetWithItsDependenciesOnALaterFrame) {
    auto request = mgr_->LoadAssetByPathAsync("Assets/GameSource/TOP.txt", TextAsset::kTypeName);
    // The call returns before any frame has run, so the request cannot be complete yet, even for a
    // small file.
    EXPECT_FALSE(request->isDone());
    EXPECT_TRUE(request->keepWaiting());
    ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
    ASSERT_TRUE(request->assetWrap());
    EXPECT_EQ(request->assetWrap()->ToText(), "top");
    EXPECT_EQ(request->assetWrap()->GetRetainCount(), 1) << "the cache's reference";
    // The plain load returns the very wrap the waitable one made, so both go through one cache.
    // The three spellings TOP, Top and top all reach the same asset.
    EXPECT_EQ(mgr_->LoadAssetByPath("assets/gamesource/top.txt", TextAsset::kTypeName), request->assetWrap());

    auto top = mgr_->GetCachedBundle("assets/gamesource/top_ab");
    ASSERT_EQ(top->GetDependBundles().size(), 2u);
    EXPECT_EQ(top->GetDependBundles()[0]->GetName(), "assets/gamesource/left_ab") << "list order";
    // Three references: the cache's own, one from left_ab and one from top_ab, which lists base
    // directly as well.
    EXPECT_EQ(mgr_->GetCachedBundle("assets/gamesource/base_ab")->GetRetainCount(), 3);
    EXPECT_FALSE(mgr_->IsAsyncBundleLock("assets/gamesource/top_ab"));
}

TEST_F(WaitableLoadsTest, ASecondLoadOfTheSameBundleWaitsAndSharesTheHandle) {
    auto first = mgr_->LoadAssetBundleAsync("assets/gamesource/top_ab");
    auto second = mgr_->LoadAssetBundleAsync("assets/gamesource/top_ab");
    // The lock is already held when the calls return, with no frame run in between; that is what
    // makes the second load wait instead of opening the file again.
    EXPECT_TRUE(mgr_->IsAsyncBundleLock("assets/gamesource/top_ab"));
    ASSERT_TRUE(RunUntil([&] { return first->isDone() && second->isDone(); }));
    ASSERT_TRUE(first->bundleWrap());
    EXPECT_EQ(first->bundleWrap(), second->bundleWrap());
    EXPECT_EQ(second->bundleWrap()->GetDependBundles().size(), 2u) << "complete when the second one sees it";
    EXPECT_EQ(first->bundleWrap()->GetRetainCount(), 1) << "no reference added for either caller";
}

TEST_F(WaitableLoadsTest, AClearWhileDependenciesLoadLeavesThemToTheCacheAlone) {
    auto request = mgr_->LoadAssetBundleAsync("assets/gamesource/left_ab");
    // The bundle is cached before its dependencies are loaded; clear everything in between.
    ASSERT_TRUE(RunUntil([&] { return mgr_->GetCachedBundle("assets/gamesource/left_ab") != nullptr; }));
    // Guards the timing: if the dependencies were loaded by now, the clear below would not fall
    // between the two steps and the test would prove nothing.
    ASSERT_FALSE(request->isDone());
    mgr_->ForceClearAll();
    ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->bundleWrap()->GetRetainCount(), 0) << "the result died with the clear";
    EXPECT_TRUE(request->bundleWrap()->GetDependBundles().empty());
    // The load carries on after the clear and still caches base_ab. A count of 2 would mean the
    // dead left_ab had kept a reference that nobody gives back.
    EXPECT_EQ(mgr_->GetCachedBundle("assets/gamesource/base_ab")->GetRetainCount(), 1)
        << "the dependency is the cache's alone, so a release pass can give it back";
}

TEST_F(WaitableLoadsTest, AFrameTaskResumesOnTheFrameTheRequestIsDone) {
    struct Loader : Behaviour {
        std::shared_ptr<Framework::ResourceManager::AssetWrapCreateRequest> request;
        std::string text;
        Task Run(Framework::ResourceManager* mgr) {
            request = mgr->LoadAssetByPathAsync<TextAsset>("assets/gamesource/left.txt");
            co_await request;
            // The text doubles as the finished signal, so a failed load must also leave it
            // non-empty: "<null>" ends the wait and fails the comparison instead.
            text = request->assetWrap() ? request->assetWrap()->ToText() : "<null>";
        }
    };
    auto* loader = SceneObject::Create("Loader")->AddComponent<Loader>();
    loader->StartTask(loader->Run(mgr_));
    ASSERT_TRUE(RunUntil([&] { return !loader->text.empty(); }));
    EXPECT_EQ(loader->text, "left");
}

TEST_F(WaitableLoadsTest, FailuresCompleteWithANullResult) {
    // A path that maps to no bundle leaves nothing to wait for, so these two requests are complete
    // without a frame being run.
    auto empty = mgr_->LoadAssetBundleByAssetPathAsync("");
    auto unknown = mgr_->LoadAssetBundleByAssetPathAsync("assets/nowhere.txt");
    EXPECT_TRUE(empty->isDone() && unknown->isDone()) << "done at once";
    EXPECT_FALSE(empty->bundleWrap() || unknown->bundleWrap());

    auto gone = mgr_->LoadAssetByPathAsync("assets/gamesource/gone.txt", TextAsset::kTypeName);
    // Here the bundle opens well, but base.txt is a text and is asked for as a texture, so only
    // the asset lookup comes back empty.
    auto notThere = mgr_->LoadAssetByPathAsync("assets/gamesource/base.txt", "Velde.Texture");
    auto byPath = mgr_->LoadAssetBundleByAssetPathAsync("assets/gamesource/BASE.txt");
    ASSERT_TRUE(RunUntil([&] { return gone->isDone() && notThere->isDone() && byPath->isDone(); }));
    EXPECT_EQ(gone->assetWrap(), nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "AssetBundle LoadFromFileAsync Failed:assets/gamesource/gone_ab"));
    // A failed open must give up the lock too, or later loads of this bundle would go on waiting
    // for it.
    EXPECT_FALSE(mgr_->IsAsyncBundleLock("assets/gamesource/gone_ab"));
    EXPECT_EQ(notThere->assetWrap(), nullptr);
    ASSERT_TRUE(byPath->bundleWrap());
    EXPECT_EQ(byPath->bundleWrap()->GetName(), "assets/gamesource/base_ab");
}

TEST_F(WaitableLoadsTest, RequestsOfADestroyedManagerNeverComplete) {
    auto request = mgr_->LoadAssetByPathAsync("assets/gamesource/top.txt", TextAsset::kTypeName);
    DestroyImmediate(app_->sceneObject());
    // Something that never happens can only be checked over a fixed number of frames. The request
    // outlives the manager because the test holds it.
    for (int i = 0; i < 20; ++i) engine_.RunFrame();
    EXPECT_FALSE(request->isDone());
}

TEST_F(WaitableLoadsTest, ReadsAPackagedTextFile) {
    // Written after Boot and in no bundle: raw text is read from the packaged tree by its relative
    // path.
    packaged_.Write("notes/readme.txt", "hello");
    auto text = mgr_->LoadRawAssetTextAsync("notes/readme.txt");
    auto missing = mgr_->LoadRawAssetTextAsync("notes/none.txt");
    ASSERT_TRUE(RunUntil([&] { return text->isDone() && missing->isDone(); }));
    EXPECT_EQ(text->outputText(), "hello");
    EXPECT_EQ(missing->outputText(), "");
    // A missing file still completes its request, with empty text, and is reported exactly once.
    EXPECT_EQ(log_.Count("Error LoadRawAssetText " + packaged_.str() + "/notes/none.txt Error :"), 1u);
}

}  // namespace
}  // namespace velde::test
