// Synchronous loads, the cache and the release pass.
#include "tests/framework/resource/resource_fixture.h"

#include "engine/content/asset.h"

#include <fstream>
#include <set>

namespace velde::test {
namespace {

constexpr std::string_view kText = TextAsset::kTypeName;

// Adds the shared three-bundle content; each test boots the manager itself, after adding whatever
// else it needs, because Boot is what writes the files.
class ResourceManagerTest : public ResourceTest {
protected:
    // ui_ab -> common_ab -> base_ab, each listing its full dependency chain as the tool writes it.
    void AddChain() {
        content_.AddBundle("assets/gamesource", "base_ab", {{"assets/gamesource/base.txt", "base"}});
        content_.AddBundle("assets/gamesource", "common_ab", {{"assets/gamesource/common.txt", "common"}}, {0});
        // Dependencies are numbers in order of adding: base_ab is 0, common_ab 1, so {1, 0} names
        // both links of the chain.
        content_.AddBundle("assets/gamesource", "ui_ab", {{"assets/gamesource/UI/Main.txt", "main"}}, {1, 0});
    }
};

TEST_F(ResourceManagerTest, LoadsByPathWithTheDependencyChainAndCachesCaseInsensitively) {
    AddChain();
    auto* mgr = Boot();
    // The case differs both from the text in AddChain and from the lower-cased key in the record,
    // so the load succeeds only if the lookup ignores case.
    auto handle = mgr->LoadAssetByPath("Assets/GameSource/ui/main.TXT", kText);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->ToText(), "main");
    EXPECT_EQ(handle->GetPath(), "assets/gamesource/ui/main.txt");
    EXPECT_EQ(handle->GetStringId(), "assets/gamesource/ui/main.txt+TextAsset");
    // The retain count is separate from shared_ptr ownership: the local handle keeps the object
    // alive but adds nothing to the count.
    EXPECT_EQ(handle->GetRetainCount(), 1) << "only the cache holds it";
    EXPECT_EQ(mgr->LoadAssetByPath("assets/gamesource/UI/MAIN.txt", kText), handle);

    auto ui = mgr->GetCachedBundle("assets/gamesource/ui_ab");
    auto common = mgr->GetCachedBundle("assets/gamesource/common_ab");
    auto base = mgr->GetCachedBundle("assets/gamesource/base_ab");
    ASSERT_TRUE(ui && common && base);
    EXPECT_EQ(ui->GetRetainCount(), 2) << "cache + asset handle";
    EXPECT_EQ(common->GetRetainCount(), 2) << "cache + ui";
    // base_ab is listed by ui_ab directly as well as by common_ab, so each of them retains it: 1
    // for the cache + 2 = 3.
    EXPECT_EQ(base->GetRetainCount(), 3) << "cache + ui + common";
    EXPECT_TRUE(log_.Contains(LogLevel::Info, "LoadAssetBundle path :" + packaged_.str() + "/assets/gamesource/ui_ab"));
}

TEST_F(ResourceManagerTest, SamePathWithTwoTypesGivesTwoEntriesBothHoldingTheBundle) {
    content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "x"}});
    auto* mgr = Boot();
    auto text = mgr->LoadAssetByPath("assets/gamesource/a.txt", kText);
    auto any = mgr->LoadAssetByPath("assets/gamesource/a.txt", kAnyAssetType);
    ASSERT_TRUE(text && any);
    EXPECT_NE(text, any);
    EXPECT_EQ(mgr->loadedAssetCount(), 2u);
    // One for the cache and one for each of the two asset entries. The requested type is part of
    // the key, so the entries are separate even though the path is the same.
    EXPECT_EQ(mgr->GetCachedBundle("assets/gamesource/a_ab")->GetRetainCount(), 3);
    EXPECT_EQ(Framework::ResourceManager::GetAssetKey("Assets/A.txt", kText), "Velde.TextAsset|assets/a.txt");
}

// Every byte of a cache key counts, at every length and position (the tail of a key is read
// in overlapping words).
TEST(AssetKeyHashTest, EveryByteOfEveryLengthChangesTheHash) {
    using Framework::ResourceManager;
    // Holds the hashes of the unaltered keys, so lengths 0 to 70 of the same letter must give 71
    // different values: length counts, not just content.
    std::set<size_t> seen;
    for (size_t n = 0; n <= 70; ++n) {
        const std::string key(n, 'k');
        ASSERT_TRUE(seen.insert(ResourceManager::HashKey(key)).second) << "length " << n;
        // Changes one byte at a time and compares with the unaltered key of the same length, so a
        // byte the hash skipped would show up with its length and position.
        for (size_t at = 0; at < n; ++at) {
            std::string other = key;
            other[at] = 'K';
            EXPECT_NE(ResourceManager::HashKey(other), ResourceManager::HashKey(key)) << n << " at " << at;
        }
    }
    std::string buffer;
    EXPECT_EQ(ResourceManager::FormAssetKey(buffer, "Assets/Ü/A.TXT", kText), "Velde.TextAsset|assets/Ü/a.txt")
        << "only ASCII letters are lower-cased";
}

TEST_F(ResourceManagerTest, FailuresAreNullWithTheirLogLines) {
    content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "x"}});
    content_.AddBundle("assets/gamesource", "gone_ab", {{"assets/gamesource/gone.txt", "x"}});
    content_.AddBundle("assets/gamesource", "junk_ab", {{"assets/gamesource/junk.txt", "x"}});
    content_.AddBundle("assets/gamesource", "short_ab", {{"assets/gamesource/short.txt", "x"}});
    // Number 1 is gone_ab, whose file is removed below, so top_ab has a dependency that cannot
    // load.
    content_.AddBundle("assets/gamesource", "top_ab", {{"assets/gamesource/top.txt", "top"}}, {1});
    auto* mgr = Boot();
    // The files are damaged after Boot, since Boot writes the content and would restore them.
    std::filesystem::remove(content_.BundleFile("assets/gamesource", "gone_ab"));
    std::ofstream(content_.BundleFile("assets/gamesource", "junk_ab"), std::ios::trunc) << "not a bundle at all";
    std::filesystem::resize_file(content_.BundleFile("assets/gamesource", "short_ab"), 40);

    EXPECT_EQ(mgr->LoadAssetByPath("assets/gamesource/unknown.txt", kText), nullptr);
    for (const char* name : {"gone", "junk", "short"}) {
        log_.Clear();
        EXPECT_EQ(mgr->LoadAssetByPath(fmt::format("assets/gamesource/{0}.txt", name), kText), nullptr) << name;
        EXPECT_TRUE(log_.Contains(LogLevel::Warning,
                                  fmt::format("AssetBundle LoadFromFile Failed:assets/gamesource/{0}_ab", name)))
            << name;
    }
    // The path is known and its bundle loads; only the lookup of the asset by type fails, which is
    // why the bundle is cached afterwards.
    EXPECT_EQ(mgr->LoadAssetByPath("assets/gamesource/a.txt", "Velde.Texture"), nullptr) << "no such asset type";
    EXPECT_TRUE(mgr->GetCachedBundle("assets/gamesource/a_ab")) << "the bundle stays cached";
    auto top = mgr->LoadAssetByPath("assets/gamesource/top.txt", kText);
    ASSERT_TRUE(top) << "a failed dependency is skipped";
    EXPECT_TRUE(mgr->GetCachedBundle("assets/gamesource/top_ab")->GetDependBundles().empty());
}

TEST_F(ResourceManagerTest, LocalCopyOfABundleWinsOverThePackagedOne) {
    content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "packaged"}});
    content_.Write();
    // A second tree with the same directory, bundle name and asset path, so only the text tells
    // which file was read.
    PackagedContent local(persistent_.path() / "resources");
    local.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "downloaded"}});
    local.Write();
    auto* mgr = Boot();
    EXPECT_EQ(mgr->LoadAssetByPath("assets/gamesource/a.txt", kText)->ToText(), "downloaded");
}

// Release passes driven by clock_. With the default settings, passes are 30 s apart, and an entry
// that only the cache retains survives 99 s of idling but not 101 s.
class ReleasePassTest : public ResourceManagerTest {
protected:
    // Puts all assets in one bundle and drops the returned handles, so only the cache retains the
    // assets while they in turn retain the bundle.
    Framework::ResourceManager* BootWithAssets(int count) {
        std::map<std::string, std::string> texts;
        for (int i = 0; i < count; ++i) texts[fmt::format("assets/gamesource/t{0}.txt", i)] = "x";
        content_.AddBundle("assets/gamesource", "many_ab", texts);
        auto* mgr = Boot();
        for (int i = 0; i < count; ++i) mgr->LoadAssetByPath(fmt::format("assets/gamesource/t{0}.txt", i), kText);
        return mgr;
    }
};

TEST_F(ReleasePassTest, FirstPassStartsTheClockAndPassesKeepTheirInterval) {
    auto* mgr = BootWithAssets(3);
    // Releases nothing; it only gives the next call a time to measure the interval from.
    mgr->CheckUnusedAssets();
    clock_->Advance(500);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 0u) << "500 s idle, interval passed";

    mgr->LoadAssetByPath("assets/gamesource/t0.txt", kText);
    clock_->Advance(29);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 1u) << "within 30 s of the last pass nothing runs";
}

TEST_F(ReleasePassTest, ReleasesAtMostFortyOnePerKindAndAssetsBeforeBundles) {
    auto* mgr = BootWithAssets(100);
    mgr->CheckUnusedAssets();  // starts the clock
    clock_->Advance(101);
    mgr->CheckUnusedAssets();
    // 100 - 41 = 59. The next pass leaves 18 and the one after takes those, so two more are
    // needed.
    EXPECT_EQ(mgr->loadedAssetCount(), 59u);
    // Exactly 30 s is enough for the next pass to run; were either pass skipped, assets would
    // remain at the check below.
    clock_->Advance(30);
    mgr->CheckUnusedAssets();
    clock_->Advance(30);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 0u);
    EXPECT_EQ(mgr->GetCachedBundle("assets/gamesource/many_ab")->GetRetainCount(), 1);
    EXPECT_TRUE(mgr->GetCachedBundle("assets/gamesource/many_ab"))
        << "the bundle was held by assets until this pass: its idle time restarted";
    clock_->Advance(101);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedBundleCount(), 0u) << "the configuration bundle went in the first pass";
}

TEST_F(ReleasePassTest, HeldEntriesStayAndTheirIdleTimeRestarts) {
    auto* mgr = BootWithAssets(1);
    auto handle = mgr->LoadAssetByPath("assets/gamesource/t0.txt", kText);
    SceneObject* user = SceneObject::Create("User");
    // Binds the handle to the user object, which raises the count to 2 and lasts until that object
    // is destroyed.
    handle->GetAsset(user);
    EXPECT_EQ(handle->GetRetainCount(), 2);
    mgr->CheckUnusedAssets();
    clock_->Advance(1000);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 1u);

    DestroyImmediate(user);
    EXPECT_EQ(handle->GetRetainCount(), 1);
    // Passes fall at 0, 1000, 1099 and 1129 s. The one at 1000 s still sees the asset held, so it
    // has been idle for 99 s at the third and 129 s at the last, where it goes.
    clock_->Advance(99);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 1u) << "idle time counts from the pass that last saw it held";
    clock_->Advance(30);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 0u);
    // The local shared_ptr keeps the handle object valid after release, but its asset is gone.
    EXPECT_EQ(handle->asset(), nullptr);
}

TEST_F(ReleasePassTest, StopReleaseSuspendsPassesClockIncluded) {
    auto* mgr = BootWithAssets(1);
    mgr->SetStopRelease(true);
    // Must not start the clock while suspended: otherwise the call after resuming would find 1000
    // s elapsed and release the asset.
    mgr->CheckUnusedAssets();
    clock_->Advance(1000);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 1u);
    mgr->SetStopRelease(false);
    mgr->CheckUnusedAssets();
    EXPECT_EQ(mgr->loadedAssetCount(), 1u) << "the first pass after resuming only starts the clock";
}

TEST_F(ReleasePassTest, ARunningEngineReleasesFromThePerFrameHook) {
    auto* mgr = BootWithAssets(2);
    mgr->SetCheckInterval(5);
    mgr->SetMaxCacheTime(10);
    mgr->SetMaxReleaseCount(0);
    // Nothing calls CheckUnusedAssets here; the frames do. At 1 s a frame the assets reach the 10
    // s limit only near the end, and with passes 5 s apart just one pass can release anything.
    for (int i = 0; i < 12; ++i) {
        clock_->Advance(1);
        engine_.RunFrame();
    }
    EXPECT_EQ(mgr->loadedAssetCount(), 1u) << "a limit of 0 still releases one per pass";
}

TEST_F(ResourceManagerTest, ForceClearAllKillsEveryHandleAndForgetsBundleNamesOnly) {
    AddChain();
    auto* mgr = Boot();
    auto handle = mgr->LoadAssetByPath("assets/gamesource/ui/main.txt", kText);
    // Raises the count above the cache's own, to show that clearing ignores retain counts.
    handle->Retain();
    auto bundle = mgr->GetCachedBundle("assets/gamesource/ui_ab");
    EXPECT_TRUE(mgr->CheckBundleNameExist("ui_ab"));
    mgr->ForceClearAll();
    EXPECT_EQ(handle->GetRetainCount(), 0) << "held elsewhere, still dead";
    EXPECT_EQ(handle->asset(), nullptr);
    EXPECT_EQ(bundle->bundle(), nullptr);
    EXPECT_EQ(mgr->loadedAssetCount() + mgr->loadedBundleCount(), 0u);
    EXPECT_FALSE(mgr->CheckBundleNameExist("ui_ab"));
    // The mapping from asset path to bundle survives the clearing, which is what lets the load
    // below work without reading the configuration again.
    EXPECT_EQ(*mgr->config().FindBundleOfAsset("assets/gamesource/ui/main.txt"), "assets/gamesource/ui_ab");
    auto again = mgr->LoadAssetByPath("assets/gamesource/ui/main.txt", kText);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ToText(), "main");
}

TEST_F(ResourceManagerTest, AHandleReleasedBehindTheCacheIsLoadedAfresh) {
    content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "x"}});
    auto* mgr = Boot();
    auto first = mgr->LoadAssetByPath("assets/gamesource/a.txt", kText);
    // Kills the handle without telling the manager, whose cache entry must then be recognised as
    // dead and not returned.
    first->ForceRelease();
    auto second = mgr->LoadAssetByPath("assets/gamesource/a.txt", kText);
    ASSERT_TRUE(second);
    // first is still owned here, so its address cannot be reused and differing pointers do mean a
    // new handle.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->ToText(), "x");
}

}  // namespace
}  // namespace velde::test
