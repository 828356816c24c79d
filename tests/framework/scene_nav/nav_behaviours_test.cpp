// The navigation behaviours over the level, reporting to real scripts: the run-time build,
// the source tags, the agent controller's buffering and arrival, and the path queries.
#include "tests/framework/scene_nav/scene_nav_fixture.h"

#include "engine/navigation/nav_obstacle.h"
#include "engine/physics/collider.h"
#include "framework/scene/nav_mesh_util.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using Framework::NavMeshAgentController;
using Framework::NavMeshRuntimeBuild;
using Framework::NavMeshSourceTag;

// ---------------------------------------------------------------------------------------
// The run-time build

TEST_F(SceneNavTest, TheVolumeIsCentredOnTheTrackedPositionSnappedToATenthOfItsSize) {
    Start();
    SceneObject* o = SceneObject::Create("Builder");
    auto* b = o->AddComponent<NavMeshRuntimeBuild>();
    struct Case {
        glm::vec3 position, size, centre;
    } cases[] = {
        {{123, 7, -4}, {100, 20, 100}, {120, 6, -10}},
        {{0, 0, 0}, {100, 20, 100}, {0, 0, 0}},
        {{-0.5f, 1.9f, 9.99f}, {100, 20, 100}, {-10, 0, 0}},
        {{2.5f, 1, 0}, {30, 8, 24}, {0, 0.8f, 0}},
    };
    for (const Case& c : cases) {
        o->transform()->SetPosition(c.position);
        b->_trackedSize = c.size;
        const NavMeshBounds v = b->QuantizedBounds();
        EXPECT_NEAR(v.center.x, c.centre.x, 1e-4f);
        EXPECT_NEAR(v.center.y, c.centre.y, 1e-4f);
        EXPECT_NEAR(v.center.z, c.centre.z, 1e-4f);
        EXPECT_EQ(v.size, c.size);
    }
    EXPECT_EQ(b->_trackedTrans.get(), o->transform());
}

TEST_F(SceneNavTest, ARequestBeforeTheStartRunsOnceAtTheStartAndEveryRequestReportsItsEnd) {
    Start();
    SceneObject* o = SceneObject::Create("Builder");
    o->transform()->SetPosition({2.5f, 1, 0});
    auto* b = o->AddComponent<NavMeshRuntimeBuild>();
    b->_trackedSize = {30, 8, 24};
    EXPECT_TRUE(b->_navMeshDataIns.valid());  // registered when it woke
    b->AddRuntimeMeshFilterBySceneObject(Level());
    b->UpdateNavMeshData();
    b->UpdateNavMeshData();  // still before the start: one build all the same
    EXPECT_TRUE(b->_waitUpdateData);
    EXPECT_FALSE(b->_updateMeshCor.has_value());
    Steps(1);
    EXPECT_TRUE(b->_waitStartFinish);
    ASSERT_TRUE(b->_updateMeshCor.has_value());
    EXPECT_EQ(b->_navMeshBuildSource.size(), 5u);
    NavMesh::WaitForBuilds();
    EXPECT_EQ(Take(), "");  // handed over in a frame, not on the worker
    Steps(1);
    EXPECT_EQ(Take(), "Builder.OnUpdateNavMeshDataFinish");
    EXPECT_FALSE(b->_updateMeshCor.has_value());
    EXPECT_TRUE(b->_asyncOperation->isDone());
    EXPECT_EQ(b->_navMeshData->buildCount(), 1);
    Steps(3);
    EXPECT_EQ(Take(), "");

    // Two requests while running: two builds, two events.
    b->UpdateNavMeshData();
    b->UpdateNavMeshData();
    NavMesh::WaitForBuilds();
    Steps(1);
    EXPECT_EQ(Take(), "Builder.OnUpdateNavMeshDataFinish Builder.OnUpdateNavMeshDataFinish");
    EXPECT_EQ(b->_navMeshData->buildCount(), 3);
    EXPECT_TRUE(NavMeshUtil::IsNavMeshPathComplete({-4, 0, 0}, {4, 0, 0}));
}

TEST_F(SceneNavTest, TheBuiltMeshGivesThePathsRoundTheWallUpTheRampAndNotOverTheGap) {
    Start();
    BuildLevel();
    const auto corners = NavMeshUtil::GetNavMeshPathCorners({-4, 0, 0}, {4, 0, 0});
    EXPECT_EQ(corners.size(), 6u);
    // Round the wall: 15.97 m for a disc of the agent's radius, the mesh's tolerance above it.
    const float around = NavMeshUtil::GetNavMeshPathDistance({-4, 0, 0}, {4, 0, 0});
    EXPECT_GT(around, 15.95f);
    EXPECT_LT(around, 15.97f + 0.25f);
    EXPECT_TRUE(NavMeshUtil::IsNavMeshPathComplete({1.5f, 0, -7}, {7.5f, 1, -7}));
    EXPECT_FALSE(NavMeshUtil::IsNavMeshPathComplete({0, 0, 8}, {13, 0, 0}));
    EXPECT_GT(NavMeshUtil::GetNavMeshPathDistance({0, 0, 8}, {13, 0, 0}), 0.0f);  // the partial way
    // No path at all: no corners, distance 0.
    EXPECT_TRUE(NavMeshUtil::GetNavMeshPathCorners({0, 0, 8}, {0, 10, 8}).empty());
    EXPECT_EQ(NavMeshUtil::GetNavMeshPathDistance({0, 0, 8}, {0, 10, 8}), 0.0f);
    EXPECT_FALSE(NavMeshUtil::IsNavMeshPathComplete({0, 0, 8}, {0, 10, 8}));
}

TEST_F(SceneNavTest, CollectSkipsFiltersThatAreGoneOrHaveNoMeshAndFeedsTwiceWhatWasAddedTwice) {
    Start();
    SceneObject* o = SceneObject::Create("Builder");
    auto* b = o->AddComponent<NavMeshRuntimeBuild>();
    SceneObject* level = Level();
    b->AddRuntimeMeshFilterBySceneObject(level);
    b->AddRuntimeMeshFilterBySceneObject(level);  // the same tag, its meshes again
    EXPECT_EQ(b->_meshList.size(), 10u);
    EXPECT_EQ(level->GetComponents<NavMeshSourceTag>().size(), 1u);
    b->Collect();
    EXPECT_EQ(b->_navMeshBuildSource.size(), 10u);
    const glm::mat4 wall = level->transform()->GetChild(1)->localToWorldMatrix();
    EXPECT_EQ(b->_navMeshBuildSource[1].transform, wall);
    EXPECT_EQ(b->_navMeshBuildSource[1].area, 0);
    EXPECT_EQ(b->_navMeshBuildSource[1].sourceObject.get(), cube_.get());
    // The wall goes; the slab loses its mesh.
    DestroyImmediate(level->transform()->GetChild(1)->sceneObject());
    level->transform()->GetChild(3)->GetComponent<MeshFilter>()->sharedMesh = nullptr;
    b->Collect();
    EXPECT_EQ(b->_navMeshBuildSource.size(), 6u);
    b->AddRuntimeMeshFilter(nullptr);
    b->Collect();
    EXPECT_EQ(b->_navMeshBuildSource.size(), 6u);
}

TEST_F(SceneNavTest, ASourceTagFillsItsMeshArrayOnceFromActiveChildrenAndFeedsItsBuilder) {
    Start();
    auto* b = SceneObject::Create("Builder")->AddComponent<NavMeshRuntimeBuild>();
    SceneObject* root = Block("Props", {0, 0, 0}, {1, 1, 1}, nullptr);
    Block("Crate", {0, 0, 0}, {1, 1, 1}, root->transform());
    Block("Hidden", {0, 0, 0}, {1, 1, 1}, root->transform())->SetActive(false);
    auto* tag = root->AddComponent<NavMeshSourceTag>();  // wakes without a builder: fills only
    ASSERT_TRUE(tag->_meshArray.has_value());
    EXPECT_EQ(tag->_meshArray->size(), 2u);  // its own and the active child's
    Block("Late", {0, 0, 0}, {1, 1, 1}, root->transform());
    tag->TryGetMeshArray();
    EXPECT_EQ(tag->_meshArray->size(), 2u);  // the first result is kept
    tag->TryAddMesh(b);
    EXPECT_EQ(b->_meshList.size(), 2u);
    EXPECT_EQ(b->_meshList[0].get(), root->GetComponent<MeshFilter>());

    // A tag given its builder before it wakes feeds it then; disabled, it forgets the builder.
    SceneObject* crate = Block("Crate2", {0, 0, 0}, {1, 1, 1}, nullptr);
    crate->SetActive(false);
    auto* late = crate->AddComponent<NavMeshSourceTag>();
    late->SetNavMeshRuntimeBuild(b);
    crate->SetActive(true);
    EXPECT_EQ(b->_meshList.size(), 3u);
    late->SetEnabled(false);
    EXPECT_FALSE(late->_navMeshRuntimeBuild);
}

TEST_F(SceneNavTest, ADestroyedBuilderStopsItsBuildAndTakesItsMeshAway) {
    Start();
    NavMeshRuntimeBuild* b = BuildLevel();
    EXPECT_TRUE(NavMeshUtil::IsNavMeshPathComplete({-4, 0, 0}, {4, 0, 0}));
    b->UpdateNavMeshData();
    DestroyImmediate(b->sceneObject());
    NavMesh::WaitForBuilds();
    Steps(2);
    EXPECT_EQ(Take(), "");
    EXPECT_FALSE(NavMeshUtil::IsNavMeshPathComplete({-4, 0, 0}, {4, 0, 0}));
    EXPECT_EQ(Errors(), 0u);
}

// ---------------------------------------------------------------------------------------
// The agent controller

TEST_F(SceneNavTest, SettingsGivenBeforeTheControllerWakesAreAppliedInOrderWhenItWakes) {
    Start();
    BuildLevel();
    SceneObject* o = SceneObject::Create("Walker");
    o->SetActive(false);
    o->transform()->SetPosition({-6, 0, 8});
    auto* agent = o->AddComponent<NavMeshAgent>();
    auto* c = o->AddComponent<NavMeshAgentController>();
    c->SetSpeed(3);
    c->SetAngularSpeed(240);
    c->SetDestination(6, 0, 8);
    c->Stop(true);
    c->SetStoppingDistance(1.5f);
    EXPECT_TRUE(c->_waitSetSpeed && c->_waitSetAngularSpeed && c->_waitSetDest && c->_waitSetStop && c->_waitSetStopDist);
    EXPECT_EQ(agent->speed, 3.5f);  // nothing reached the agent yet
    c->SetAvoidance(2, 30);
    EXPECT_EQ(agent->obstacleAvoidanceType, ObstacleAvoidanceType::HighQuality);  // not fetched yet

    o->SetActive(true);
    EXPECT_TRUE(c->_waitAwakeFinish);
    EXPECT_EQ(c->_navMeshAgent.get(), agent);
    EXPECT_TRUE(agent->updateRotation);
    EXPECT_EQ(agent->obstacleAvoidanceType, ObstacleAvoidanceType::MedQuality);
    EXPECT_EQ(agent->avoidancePriority, 30);
    EXPECT_EQ(agent->speed, 3.0f);
    EXPECT_EQ(agent->angularSpeed, 240.0f);
    EXPECT_EQ(agent->stoppingDistance, 1.5f);
    // The walk came before the stop: the agent has its destination and stands stopped.
    EXPECT_EQ(agent->destination(), glm::vec3(6, 0, 8));
    EXPECT_TRUE(c->_destUpdate);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_FALSE(c->_waitSetSpeed || c->_waitSetAngularSpeed || c->_waitSetDest || c->_waitSetStop || c->_waitSetStopDist);
    EXPECT_EQ(c->_tempSpeed, 0.0f);
    EXPECT_EQ(c->_tempDest, glm::vec3(0.0f));
    Steps(20);
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(Take(), "");
    c->Stop(false);
    Steps(20);
    EXPECT_GT(o->transform()->position().x, -5.8f);
}

TEST_F(SceneNavTest, ArrivalIsReportedOnceInTheFirstStepTheAgentStandsStillWithinItsStoppingDistance) {
    Start();
    BuildLevel();
    NavMeshAgentController* c = Walker("Walker", {-6, 0, 8});
    NavMeshAgent* agent = c->_navMeshAgent.get();
    c->SetStoppingDistance(2.0f);
    c->SetDestination(6, 0, 8);
    EXPECT_TRUE(c->_destUpdate);
    int within = -1, still = -1, reported = -1;
    glm::vec3 lastVelocity{1.0f};
    for (int i = 0; i < 400 && reported < 0; ++i) {
        lastVelocity = agent->velocity();
        Steps(1);
        if (within < 0 && c->GetRemainingDistance() <= 2.0f) within = i;
        if (still < 0 && agent->velocity() == glm::vec3(0.0f)) still = i;
        if (Take() == "Walker.OnNavMeshAgentReach") reported = i;
    }
    ASSERT_GE(within, 0);
    ASSERT_GT(still, within);  // braking takes steps
    // The check runs in the fixed update of the step after the agent came to a halt.
    EXPECT_EQ(reported, still + 1);
    EXPECT_EQ(agent->velocity(), glm::vec3(0.0f));
    EXPECT_TRUE(agent->isStopped());
    EXPECT_FALSE(c->_destUpdate);
    EXPECT_LE(c->GetRemainingDistance(), 2.0f);
    Steps(20);
    EXPECT_EQ(Take(), "");  // once
}

TEST_F(SceneNavTest, AWalkToTheEndOfThePathWithoutStoppingDistance) {
    Start();
    BuildLevel();
    NavMeshAgentController* c = Walker("Walker", {-4, 0, 0});
    c->SetDestination(4, 0, 0);
    std::string events;
    int steps = 0;
    for (; steps < 600 && events.empty(); ++steps) {
        Steps(1);
        events = Take();
    }
    EXPECT_EQ(events, "Walker.OnNavMeshAgentReach");
    EXPECT_NEAR(c->transform()->position().x, 4.0f, 1e-3f);
    EXPECT_NEAR(c->transform()->position().z, 0.0f, 1e-3f);
    EXPECT_EQ(c->GetRemainingDistance(), 0.0f);
    EXPECT_GT(steps, 16.0f / 3.5f / 0.02f);  // the way round the wall at 3.5 m/s
}

TEST_F(SceneNavTest, DestinationsThatCannotBeWalkedTo) {
    Start();
    BuildLevel();
    // Off the mesh: moved there at once, arrival straight away, no walk followed.
    NavMeshAgentController* flyer = Walker("Flyer", {0, 30, 8});
    flyer->SetDestination(-6, 0.5f, -8);
    EXPECT_EQ(Take(), "Flyer.OnNavMeshAgentReach");
    EXPECT_EQ(flyer->transform()->position(), glm::vec3(-6, 0.5f, -8));
    EXPECT_FALSE(flyer->_destUpdate);
    // A disabled agent is treated alike.
    NavMeshAgentController* idle = Walker("Idle", {-6, 0, 8});
    idle->SetAgentEnabled(false);
    idle->SetDestination(-6, 0, 6);
    EXPECT_EQ(Take(), "Idle.OnNavMeshAgentReach");
    EXPECT_EQ(idle->transform()->position(), glm::vec3(-6, 0, 6));
    // A point far from every mesh: the path is invalid and arrival never comes.
    NavMeshAgentController* lost = Walker("Lost", {-6, 0, -2});
    lost->SetDestination(-6, 10, -2);
    Steps(100);
    EXPECT_EQ(Take(), "");
    EXPECT_TRUE(lost->_destUpdate);
    EXPECT_EQ(lost->_navMeshAgent->pathStatus(), NavMeshPathStatus::PathInvalid);
    // A new walk replaces it.
    lost->SetDestination(-6, 0, -4);
    Steps(100);
    EXPECT_EQ(Take(), "Lost.OnNavMeshAgentReach");
    // Beyond the gap: the agent walks to the edge, where its partial path ends, and arrives.
    NavMeshAgentController* jumper = Walker("Jumper", {6, 0, 0});
    jumper->SetDestination(13, 0, 0);
    std::string events;
    for (int i = 0; i < 300 && events.empty(); ++i) {
        Steps(1);
        events = Take();
    }
    EXPECT_EQ(events, "Jumper.OnNavMeshAgentReach");
    EXPECT_EQ(jumper->_navMeshAgent->pathStatus(), NavMeshPathStatus::PathPartial);
    EXPECT_LT(jumper->transform()->position().x, 10.0f);
}

TEST_F(SceneNavTest, WithoutAnAgentTheControllerMovesTheObjectAndReadsZero) {
    Start();
    SceneObject* o = SceneObject::Create("Bare");
    auto* c = o->AddComponent<NavMeshAgentController>();
    EXPECT_EQ(c->GetRemainingDistance(), 0.0f);
    EXPECT_EQ(c->GetBaseOffset(), 0.0f);
    c->SetSpeed(2);
    c->Stop(true);
    c->SetBaseOffset(1);
    c->SetAgentEnabled(false);
    c->SetDestination(1, 2, 3);
    EXPECT_EQ(o->transform()->position(), glm::vec3(1, 2, 3));
    EXPECT_EQ(Take(), "Bare.OnNavMeshAgentReach");
    Steps(2);
    EXPECT_EQ(Take(), "");
}

TEST_F(SceneNavTest, TheBaseOffsetIsTheAgents) {
    Start();
    BuildLevel();
    NavMeshAgentController* c = Walker("Walker", {-6, 0, 8});
    c->SetBaseOffset(0.5f);
    EXPECT_EQ(c->GetBaseOffset(), 0.5f);
    EXPECT_EQ(c->_navMeshAgent->baseOffset, 0.5f);
    Steps(1);
    EXPECT_NEAR(c->transform()->position().y, 0.5f, 0.1f);
}

// ---------------------------------------------------------------------------------------
// NavMeshUtil.HasPath

class HasPathTest : public SceneNavTest {
protected:
    void SetUp() override {
        Start();
        BuildLevel(false);
        target_ = SceneObject::Create("Target");
        target_->transform()->SetPosition({-6, 0, 6});
    }
    void Carving() {
        auto* ob = target_->AddComponent<NavMeshObstacle>();
        ob->size = {3, 2, 3};  // a hole wider than the reach of a path's end
        ob->center = {0, 1, 0};
        ob->SetCarving(true);
        Steps(1);
    }
    // A fence post 2 m from the target's centre in direction d (on layer 8).
    void Post(glm::vec3 d) {
        SceneObject* p = SceneObject::Create("Post");
        p->SetLayer(8);
        p->transform()->SetPosition(target_->transform()->position() + glm::normalize(d) * 2.0f + glm::vec3(0, 1, 0));
        p->AddComponent<BoxCollider>()->SetSize({0.3f, 2, 0.3f});
    }
    bool HasPath(int mask = 1 << 8) {
        return NavMeshUtil::HasPath({4, 0, -2}, target_->transform(), 1.5f, 0.5f, 3.0f, mask);
    }
    SceneObject* target_ = nullptr;
};

TEST_F(HasPathTest, APlainTargetIsReachedWhenItsPathIsComplete) {
    EXPECT_TRUE(HasPath());
    target_->transform()->SetPosition({13, 0, 0});  // beyond the gap
    EXPECT_FALSE(HasPath());
    EXPECT_FALSE(NavMeshUtil::HasPath({4, 0, -2}, nullptr, 1.5f, 0.5f, 3.0f, -1));
}

TEST_F(HasPathTest, ACarvingTargetIsReachedAtOneOfEightPointsWhoseRayIsFree) {
    Carving();
    EXPECT_FALSE(NavMeshUtil::IsNavMeshPathComplete({4, 0, -2}, {-6, 0, 6}));  // its centre is cut out
    EXPECT_TRUE(HasPath());
    // Posts in seven of the eight directions: the eighth, (0, 0, -r), is still free.
    const glm::vec3 blocked[] = {{1, 0, 0}, {1, 0, 1}, {1, 0, -1}, {-1, 0, 0}, {-1, 0, 1}, {-1, 0, -1}, {0, 0, 1}};
    for (const glm::vec3& d : blocked) Post(d);
    EXPECT_TRUE(HasPath());
    Post({0, 0, -1});
    EXPECT_FALSE(HasPath());
    // Rays that look at other layers see no posts.
    EXPECT_TRUE(HasPath(1 << 9));
    // A ray too short to reach them neither.
    EXPECT_TRUE(NavMeshUtil::HasPath({4, 0, -2}, target_->transform(), 1.5f, 0.5f, 1.0f, 1 << 8));
    // An obstacle that does not carve counts as a plain target (whose centre is on the mesh again).
    target_->GetComponent<NavMeshObstacle>()->SetCarving(false);
    Steps(1);
    EXPECT_TRUE(HasPath());
}

}  // namespace
}  // namespace velde::test
