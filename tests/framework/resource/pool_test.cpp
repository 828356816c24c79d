#include "tests/framework/resource/template_fixture.h"

#include "engine/core/destroy.h"
#include "engine/core/transform.h"

namespace velde::test {
namespace {

using Framework::TemplatePoolManager;

class PoolTest : public TemplateTest {
protected:
    void SetUp() override {
        PackAndBoot();
        coin_ = LoadTemplate(kCoinPath);
        gem_ = LoadTemplate(kGemPath);
        ASSERT_TRUE(coin_ && gem_);
        coinId_ = coin_->asset()->GetInstanceID();
        gemId_ = gem_->asset()->GetInstanceID();
    }

    // Spawns n copies of a template and gives them all back.
    void FillPool(const std::shared_ptr<Framework::Resource::AssetWrap>& handle, int n) {
        std::vector<SceneObject*> copies;
        for (int i = 0; i < n; ++i) copies.push_back(pool()->Spawn(handle));
        for (SceneObject* c : copies) ASSERT_TRUE(pool()->Despawn(c));
    }

    std::shared_ptr<Framework::Resource::AssetWrap> coin_, gem_;
    int32_t coinId_ = 0, gemId_ = 0;
};

TEST_F(PoolTest, GivenBackCopyIsSpawnedAgainActiveAtTheTemplatesPlacement) {
    SceneObject* first = pool()->Spawn(coin_);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->transform()->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(pool()->handedOutCount(), 1u);

    first->transform()->SetLocalPosition(glm::vec3(9, 9, 9));
    first->transform()->SetLocalScale(glm::vec3(5));
    const glm::quat turned = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    first->transform()->SetLocalRotation(turned);
    ASSERT_TRUE(pool()->Despawn(first));
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(first->transform()->parent(), pool()->transform());  // kept under the pool's object
    EXPECT_EQ(pool()->idleCount(coinId_), 1);
    EXPECT_FALSE(pool()->Despawn(first));  // given back twice: the second time is refused

    SceneObject* again = pool()->Spawn(coin_);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform()->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_EQ(again->transform()->localScale(), glm::vec3(2));
    EXPECT_NEAR(again->transform()->localRotation().y, turned.y, 1e-6f);  // rotation left as it was
    EXPECT_EQ(pool()->idleCount(coinId_), 0);

    // The copy keeps its template's handle bound: one binding however often it comes back.
    Frame();
    EXPECT_EQ(coin_->GetRetainCount(), 2);  // the cache and the copy
}

TEST_F(PoolTest, GivingBackNullOrAForeignObject) {
    pool()->DespawnSceneObject(nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Info, "TemplatePoolManager.DespawnSceneObject: a null object was given back"));

    Ref<SceneObject> foreign(SceneObject::Create("Foreign"));
    EXPECT_FALSE(pool()->Despawn(foreign.get()));
    pool()->DespawnSceneObject(foreign.get());
    EXPECT_FALSE(foreign->activeSelf());
    Frame();
    EXPECT_FALSE(foreign);

    EXPECT_EQ(pool()->Spawn(nullptr), nullptr);
}

TEST_F(PoolTest, CopiesBeyondTheLimitAreDestroyed) {
    pool()->SetMaxObjectCacheCount(1);
    SceneObject* a = pool()->Spawn(coin_);
    Ref<SceneObject> b(pool()->Spawn(coin_));
    ASSERT_TRUE(pool()->Despawn(a));
    ASSERT_TRUE(pool()->Despawn(b.get()));
    EXPECT_EQ(pool()->idleCount(coinId_), 1);
    EXPECT_EQ(pool()->handedOutCount(), 0u);
    Frame();
    EXPECT_FALSE(b);
}

TEST_F(PoolTest, TrimPassHalvesThenForgetsIdleTemplates) {
    Ref<SceneObject> out(pool()->Spawn(coin_));  // handed out while the coin is forgotten
    FillPool(coin_, 5);
    FillPool(gem_, 1);
    ASSERT_EQ(pool()->idleCount(coinId_), 5);

    // The first pass only starts the clock, however long the copies have been idle.
    clock_->Advance(25);
    Frame();
    EXPECT_EQ(pool()->idleCount(coinId_), 5);
    EXPECT_EQ(pool()->idleCount(gemId_), 1);

    // Less than the check interval later: no pass.
    clock_->Advance(10);
    Frame();
    EXPECT_EQ(pool()->idleCount(coinId_), 5);

    // Idle for 45 s: half of the copies go (from the end), a single copy stays.
    clock_->Advance(10);
    Frame();
    EXPECT_EQ(pool()->idleCount(coinId_), 3);
    EXPECT_EQ(pool()->idleCount(gemId_), 1);
    clock_->Advance(20);
    Frame();
    EXPECT_EQ(pool()->idleCount(coinId_), 2);

    // Idle for more than 100 s: every idle copy goes and the template is forgotten.
    clock_->Advance(40);
    Frame();
    EXPECT_FALSE(pool()->knowsTemplate(coinId_));
    EXPECT_FALSE(pool()->knowsTemplate(gemId_));
    EXPECT_EQ(pool()->templateCount(), 0u);

    // A copy handed out before is destroyed when given back.
    ASSERT_TRUE(out);
    EXPECT_TRUE(pool()->Despawn(out.get()));
    Frame();
    EXPECT_FALSE(out);
}

TEST_F(PoolTest, SpawningAgainKeepsATemplateFromBeingTrimmed) {
    FillPool(coin_, 4);
    Frame();  // starts the clock
    clock_->Advance(19);
    FillPool(coin_, 1);  // used again after 19 s
    clock_->Advance(15);
    Frame();  // idle 15 s: below the half-cache time
    EXPECT_EQ(pool()->idleCount(coinId_), 4);
}

TEST_F(PoolTest, ClearCacheAndReset) {
    FillPool(coin_, 3);
    Ref<SceneObject> out(pool()->Spawn(coin_));
    Ref<SceneObject> idle(pool()->transform()->GetChild(0)->sceneObject());
    pool()->ClearCache();
    EXPECT_TRUE(pool()->knowsTemplate(coinId_));  // the list stays, empty
    EXPECT_EQ(pool()->idleCount(coinId_), 0);
    pool()->Reset();
    EXPECT_EQ(pool()->templateCount(), 0u);
    EXPECT_EQ(pool()->handedOutCount(), 0u);
    Frame();
    EXPECT_FALSE(idle);
    EXPECT_TRUE(out);  // copies handed out are not touched
    // Given back after the reset, it is no pooled copy any more: destroyed.
    EXPECT_FALSE(pool()->Despawn(out.get()));
}

}  // namespace
}  // namespace velde::test
