// Reference counting of bundle and asset handles, and their binding to scene objects.
#include "framework/base/core.h"
#include "framework/resource/asset_reference.h"
#include "tests/framework/resource/resource_fixture.h"

#include "engine/content/asset.h"

namespace velde::test {
namespace {

using Framework::Resource::AssetReference;
using Framework::Resource::AssetWrap;
using Framework::Resource::BundleWrap;
using Framework::Resource::ResCounter;

// Follows the count through 0, 2, 1 and 0, with surplus releases at both ends. The hook must run
// on the step from 1 to 0, and a counter that has reached zero can be retained and released again.
TEST(ResCounterTest, ReleaseRunsOnceAtZeroAndNeverBelow) {
    struct Counted : ResCounter {
        int released = 0;
        void _ReleaseImpl() override { ++released; }
    } c;
    c.Release();
    EXPECT_EQ(c.GetRetainCount(), 0);
    c.Retain();
    c.Retain();
    c.Release();
    EXPECT_EQ(c.released, 0);
    c.Release();
    c.Release();
    EXPECT_EQ(c.released, 1);
    EXPECT_EQ(c.GetRetainCount(), 0);
    c.Retain();
    c.Retain();
    // ForceRelease drops both references in one step and runs the hook once; the second call finds
    // the count at zero and does nothing.
    c.ForceRelease();
    c.ForceRelease();
    EXPECT_EQ(c.released, 2);
}

class HandlesTest : public ResourceTest {
protected:
    // The {0} makes a_ab depend on the bundle added first, so dep_ab has to come before it. Both
    // must be in place before Boot, which reads the configuration.
    HandlesTest() {
        content_.AddBundle("assets/gamesource", "dep_ab", {{"assets/gamesource/dep.txt", "dep"}});
        content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "a"}}, {0});
        mgr_ = Boot();
    }
    Framework::ResourceManager* mgr_;
};

TEST_F(HandlesTest, BindingTwiceAddsOneReferenceAndUnbindingGivesItBack) {
    auto handle = mgr_->LoadAssetByPath("assets/gamesource/a.txt", TextAsset::kTypeName);
    SceneObject* user = SceneObject::Create("User");
    // Both accessors bind the handle to the user object. The count goes from 1 after loading to 2
    // on the first call and stays there on the second.
    EXPECT_NE(handle->GetAsset(user), nullptr);
    EXPECT_NE(handle->ToAsset<TextAsset>(user), nullptr);
    EXPECT_EQ(handle->GetRetainCount(), 2);

    // A second handle of the same asset (outside the cache) is ignored: same instance id.
    auto* reference = user->GetComponent<AssetReference>();
    auto otherShared = std::make_shared<AssetWrap>(handle->asset(), handle->GetBundle(), handle->GetPath(),
                                                   handle->GetAssetTypeString());
    reference->BindAsset(otherShared);
    EXPECT_EQ(otherShared->GetRetainCount(), 0);
    EXPECT_EQ(reference->refAssets().size(), 1u);

    // The binding is keyed by the asset's instance id, so passing the other handle still finds the
    // original one and takes its count from 2 to 1.
    reference->UnbindAsset(otherShared);
    EXPECT_EQ(handle->GetRetainCount(), 1) << "unbinding releases the handle stored under the key";
    EXPECT_TRUE(reference->refAssets().empty());
}

TEST_F(HandlesTest, GetAssetWithoutAUserLogsAndBindsNothing) {
    auto handle = mgr_->LoadAssetByPath("assets/gamesource/a.txt", TextAsset::kTypeName);
    EXPECT_EQ(handle->GetAsset(nullptr), nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "AssetWrap.GetAsset需要一个非空的goUser参数。"));
    EXPECT_EQ(handle->GetRetainCount(), 1);
    // CallAssetFunction reports failure through an empty optional, both for an unknown function
    // name and for an asset of a different type.
    EXPECT_FALSE(handle->CallAssetFunction<Object>("Explode").has_value());
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "CallAssetFunction() Failed! Func Explode Not Found."));
    EXPECT_FALSE(handle->CallAssetFunction<TextureAsset>("GetInstanceID").has_value()) << "not a texture";
}

TEST_F(HandlesTest, DestroyingTheLastUserLeavesTheBundleToTheCacheAlone) {
    auto bundle = mgr_->LoadAssetBundle("assets/gamesource/a_ab");
    ASSERT_EQ(bundle->GetRetainCount(), 1);
    // A handle outside the cache, as a waitable load that lost the race hands out.
    auto handle = std::make_shared<AssetWrap>(bundle->LoadAsset("assets/gamesource/a.txt", TextAsset::kTypeName),
                                              bundle, "assets/gamesource/a.txt", std::string(TextAsset::kTypeName));
    EXPECT_EQ(bundle->GetRetainCount(), 2);
    SceneObject* user = SceneObject::Create("User");
    SceneObject* child = SceneObject::Create("Child", user->transform());
    // The child is inactive so that the test covers objects on which release cannot depend on
    // being active.
    child->SetActive(false);
    handle->GetAsset(child);
    EXPECT_EQ(handle->GetRetainCount(), 1);

    // Destroying the parent takes the chain down in one go: the child's binding releases the
    // handle, the handle reaches 0 and drops its asset, and the bundle goes from 2 back to 1.
    Framework::Core::DestroySceneObject(user);
    EXPECT_EQ(handle->GetRetainCount(), 0) << "references go back at once, inactive children included";
    EXPECT_EQ(handle->asset(), nullptr);
    EXPECT_EQ(bundle->GetRetainCount(), 1);
    EXPECT_NE(bundle->bundle(), nullptr) << "unloaded later by the release policy";
}

TEST_F(HandlesTest, ForceReleaseOfABundleUnloadsItUnderLiveAssetHandles) {
    auto handle = mgr_->LoadAssetByPath("assets/gamesource/a.txt", TextAsset::kTypeName);
    auto bundle = mgr_->GetCachedBundle("assets/gamesource/a_ab");
    auto dep = mgr_->GetCachedBundle("assets/gamesource/dep_ab");
    // One reference belongs to the cache and one to a_ab, which depends on this bundle.
    ASSERT_EQ(dep->GetRetainCount(), 2);
    bundle->ForceRelease();
    EXPECT_EQ(bundle->bundle(), nullptr);
    EXPECT_EQ(handle->asset(), nullptr) << "objects loaded from the bundle are destroyed with it";
    EXPECT_EQ(dep->GetRetainCount(), 1) << "its dependencies are released";
    // The handle still gives back its bundle reference when it reaches zero, but the bundle's
    // count is already 0 and must not go negative.
    handle->Release();
    EXPECT_EQ(bundle->GetRetainCount(), 0) << "releasing a dead bundle does nothing";
}

}  // namespace
}  // namespace velde::test
