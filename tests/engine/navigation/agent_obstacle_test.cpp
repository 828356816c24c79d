// Agents walking the level in the fixed step, and obstacles carving it.
#include "tests/engine/navigation/nav_fixture.h"

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/nav_obstacle.h"

#include <gmock/gmock.h>

namespace velde::testing {

// Test output of a position.
inline void PrintTo(const glm::vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

namespace {

class NavAgents : public ::testing::Test {
protected:
    void SetUp() override { Build(true); }
    void Build(bool withWall) {
        data_ = NavMeshBuilder::BuildNavMeshData(NavMesh::GetSettingsByID(0), level_.Sources(withWall), Level::Volume());
        ASSERT_TRUE(data_);
        NavMesh::AddNavMeshData(data_.get());
    }
    NavMeshAgent* Agent(glm::vec3 at, const char* name = "Agent") {
        SceneObject* o = SceneObject::Create(name);
        o->transform()->SetPosition(at);
        return o->AddComponent<NavMeshAgent>();
    }
    // Steps until the agent stands still (at most n steps); the number taken.
    int WalkUntilStill(NavMeshAgent* a, int n) {
        for (int i = 1; i <= n; ++i) {
            e_.Steps(1);
            if (!a->pathPending() && a->velocity() == glm::vec3(0.0f)) return i;
        }
        return -1;
    }
    NavEngine e_;
    Level level_;
    std::unique_ptr<NavMeshData> data_;
};

TEST_F(NavAgents, AnAgentWalksRoundTheWallAndStandsExactlyOnItsDestination) {
    NavMeshAgent* a = Agent({-4, 0.5f, 0});
    // Put down on the mesh at once.
    ASSERT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(a->transform()->position().y, 0, 0.1f);
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
    ASSERT_TRUE(a->SetDestination({4, 0, 0}));
    EXPECT_TRUE(a->pathPending());
    e_.Steps(1);
    EXPECT_FALSE(a->pathPending());
    EXPECT_TRUE(a->hasPath());
    EXPECT_EQ(a->path().corners.size(), 6u);
    // Round the wall (15.97 m for a disc), along the crowd's corridor.
    EXPECT_GT(a->remainingDistance(), 15.9f);
    EXPECT_LT(a->remainingDistance(), 16.6f);
    float fastest = 0;
    bool crossed = false;
    for (int i = 0; i < 600 && a->velocity() != glm::vec3(0.0f); ++i) {
        e_.Steps(1);
        fastest = std::max(fastest, glm::length(a->velocity()));
        const glm::vec3 p = a->transform()->position();
        crossed |= std::fabs(p.x) < 1.0f && std::fabs(p.z) < 6.0f;  // through the wall
    }
    EXPECT_FALSE(crossed);
    EXPECT_LE(fastest, a->speed + 1e-4f);
    EXPECT_GT(fastest, a->speed * 0.9f);
    const glm::vec3 end = a->path().corners.back();
    EXPECT_EQ(a->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(a->transform()->position(), end);
    EXPECT_NEAR(end.x, 4, 1e-3f);
    EXPECT_NEAR(end.z, 0, 1e-3f);
    EXPECT_EQ(a->path().Length(), 0.0f);
    EXPECT_TRUE(a->hasPath());
    // Standing still: nothing moves in later steps.
    e_.Steps(5);
    EXPECT_EQ(a->transform()->position(), end);
}

TEST_F(NavAgents, SpeedGrowsWithTheAcceleration) {
    NavMeshAgent* a = Agent({-4, 0, 8});
    a->speed = 2.0f;
    a->acceleration = 5.0f;
    a->SetDestination({4, 0, 8});
    e_.Steps(1);
    EXPECT_NEAR(glm::length(a->velocity()), 5.0f * 0.02f, 1e-4f);
    e_.Steps(50);
    EXPECT_NEAR(glm::length(a->velocity()), 2.0f, 1e-3f);
}

// Once the rest of the way is within the stopping distance the agent brakes with its
// acceleration: still moving for some steps, then exactly still, short of the destination.
TEST_F(NavAgents, WithinTheStoppingDistanceTheAgentBrakesToAStandstill) {
    NavMeshAgent* a = Agent({-6, 0, 8});
    a->stoppingDistance = 2.0f;
    a->SetDestination({6, 0, 8});
    int within = -1, still = -1;
    for (int i = 0; i < 400 && still < 0; ++i) {
        e_.Steps(1);
        const float rest = a->path().Length();
        if (within < 0 && rest <= 2.0f) within = i;
        if (within >= 0 && a->velocity() == glm::vec3(0.0f)) still = i;
    }
    ASSERT_GE(within, 0);
    ASSERT_GT(still, within + 5);  // 3.5 m/s braked at 8 m/s² takes some 20 steps
    const float left = glm::distance(a->transform()->position(), glm::vec3(6, a->transform()->position().y, 8));
    EXPECT_GT(left, 0.5f);
    EXPECT_LT(left, 2.0f);
    EXPECT_TRUE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
}

TEST_F(NavAgents, AStoppedAgentStandsStillAtOnceAndKeepsItsPath) {
    NavMeshAgent* a = Agent({-6, 0, 8});
    a->SetDestination({6, 0, 8});
    e_.Steps(30);
    ASSERT_GT(glm::length(a->velocity()), 1.0f);
    a->SetIsStopped(true);
    EXPECT_EQ(a->velocity(), glm::vec3(0.0f));
    const glm::vec3 at = a->transform()->position();
    e_.Steps(10);
    EXPECT_EQ(a->velocity(), glm::vec3(0.0f));
    EXPECT_EQ(a->transform()->position(), at);
    EXPECT_TRUE(a->hasPath());
    a->SetIsStopped(false);
    e_.Steps(10);
    EXPECT_GT(a->transform()->position().x, at.x + 0.1f);
}

TEST_F(NavAgents, DestinationsOffTheMeshAndBeyondTheGap) {
    NavMeshAgent* a = Agent({0, 0, 8});
    // Nothing of a mesh near the point: refused, the path is invalid, the agent stays.
    EXPECT_FALSE(a->SetDestination({0, 10, 8}));
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
    e_.Steps(10);
    EXPECT_EQ(a->velocity(), glm::vec3(0.0f));
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathInvalid);
    // Beyond the gap: a partial path to the floor's edge, walked to its end.
    EXPECT_TRUE(a->SetDestination({13, 0, 0}));
    EXPECT_EQ(WalkUntilStill(a, 600) > 0, true);
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathPartial);
    EXPECT_GT(a->transform()->position().x, 9.0f);
    EXPECT_LT(a->transform()->position().x, 9.6f);
}

TEST_F(NavAgents, AnAgentOffEveryMeshIsPutDownOnceItIsMovedOntoOne) {
    NavMeshAgent* a = Agent({0, 30, 8});
    EXPECT_FALSE(a->isOnNavMesh());
    EXPECT_FALSE(a->SetDestination({0, 0, 0}));
    e_.Steps(2);
    EXPECT_EQ(a->transform()->position(), glm::vec3(0, 30, 8));  // not pulled down
    a->transform()->SetPosition({-6, 0.3f, 8});
    e_.Steps(1);
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(a->transform()->position().y, 0, 0.1f);
    EXPECT_FALSE(a->pathPending() || a->hasPath());  // the refused destination was not kept
    e_.Steps(5);
    EXPECT_EQ(a->velocity(), glm::vec3(0.0f));
    // Moved from outside while on the mesh: walks on from where it was put.
    a->SetDestination({6, 0, 8});
    e_.Steps(5);
    a->transform()->SetPosition({-6, 0, -8});
    e_.Steps(1);
    EXPECT_NEAR(a->transform()->position().z, -8, 0.1f);
    EXPECT_TRUE(a->hasPath());
}

TEST_F(NavAgents, AnAgentWalksOnlyMeshesOfItsAgentType) {
    SceneObject* o = SceneObject::Create("Other type");
    o->transform()->SetPosition({-6, 0, 8});
    o->SetActive(false);
    auto* a = o->AddComponent<NavMeshAgent>();
    a->agentTypeID = 1;
    o->SetActive(true);
    EXPECT_FALSE(a->isOnNavMesh());
    NavMeshBuildSettings wide;
    wide.agentTypeID = 1;
    wide.agentRadius = 1.0f;
    auto other = NavMeshBuilder::BuildNavMeshData(wide, level_.Sources(), Level::Volume());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->agentTypeID(), 1);
    NavMesh::AddNavMeshData(other.get());
    EXPECT_TRUE(a->isOnNavMesh());
}

TEST_F(NavAgents, TheBaseOffsetLiftsTheObjectAboveTheMesh) {
    NavMeshAgent* a = Agent({-6, 1, 8});
    a->baseOffset = 1.0f;
    a->Warp({-6, 0, 8});
    EXPECT_NEAR(a->transform()->position().y, 1.0f, 0.1f);
    EXPECT_NEAR(a->nextPosition().y, 0.0f, 0.1f);
    a->SetDestination({-2, 0, 8});
    ASSERT_GT(WalkUntilStill(a, 400), 0);
    EXPECT_NEAR(a->transform()->position().y, a->nextPosition().y + 1.0f, 1e-4f);
}

TEST_F(NavAgents, AgentsTurnTowardsTheirWayAtTheirAngularSpeed) {
    NavMeshAgent* a = Agent({-6, 0, 8});
    a->angularSpeed = 90.0f;
    a->SetDestination({6, 0, 8});  // along +x: a quarter turn from +z
    e_.Steps(1);
    EXPECT_NEAR(a->transform()->eulerAngles().y, 90.0f * 0.02f, 1e-3f);
    e_.Steps(60);
    EXPECT_NEAR(a->transform()->eulerAngles().y, 90.0f, 1e-2f);
}

TEST_F(NavAgents, ADisabledAgentLeavesTheMeshAndANewBuildCarriesTheOthersOn) {
    NavMeshAgent* a = Agent({-6, 0, 8});
    NavMeshAgent* b = Agent({-6, 0, -8}, "Other");
    a->SetDestination({6, 0, 8});
    b->SetDestination({6, 0, -8});
    e_.Steps(10);
    b->SetEnabled(false);
    EXPECT_FALSE(b->isOnNavMesh());
    const glm::vec3 bAt = b->transform()->position();
    // The mesh is built again under the walking agent: it goes on to its destination.
    ASSERT_TRUE(NavMeshBuilder::UpdateNavMeshData(data_.get(), NavMesh::GetSettingsByID(0), level_.Sources(), Level::Volume()));
    ASSERT_GT(WalkUntilStill(a, 600), 0);
    EXPECT_NEAR(a->transform()->position().x, 6, 1e-3f);
    EXPECT_EQ(b->transform()->position(), bAt);
    b->SetEnabled(true);
    EXPECT_TRUE(b->isOnNavMesh());
    ASSERT_GT(WalkUntilStill(b, 600), 0);  // its destination was kept
    EXPECT_NEAR(b->transform()->position().x, 6, 1e-3f);
}

TEST_F(NavAgents, ManyAgentsGrowTheCrowd) {
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 40; ++i) agents.push_back(Agent({-8.0f + 0.0f, 0, -8.0f + 0.4f * float(i)}));
    for (NavMeshAgent* a : agents) EXPECT_TRUE(a->isOnNavMesh());
    for (NavMeshAgent* a : agents) a->SetDestination({-3, 0, a->transform()->position().z});
    e_.Steps(5);
    for (NavMeshAgent* a : agents) EXPECT_TRUE(a->hasPath());
}

// ---------------------------------------------------------------------------------------

class NavObstacles : public NavAgents {
protected:
    void SetUp() override { Build(false); }
    static NavMeshPath Path() {
        NavMeshPath p;
        NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p);
        return p;
    }
    NavMeshObstacle* Obstacle(glm::vec3 at, glm::vec3 size) {
        SceneObject* o = SceneObject::Create("Obstacle");
        o->transform()->SetPosition(at);
        auto* ob = o->AddComponent<NavMeshObstacle>();
        ob->size = size;
        return ob;
    }
};

TEST_F(NavObstacles, ACarvingObstacleChangesThePathAndTakingItAwayRestoresIt) {
    ASSERT_EQ(Path().corners.size(), 2u);
    NavMeshObstacle* ob = Obstacle({0, 1, 0}, {1, 2, 4});
    e_.Steps(1);
    EXPECT_EQ(Path().corners.size(), 2u) << "an obstacle that does not carve leaves the mesh";
    ob->SetCarving(true);
    EXPECT_EQ(Path().corners.size(), 2u) << "the cut comes with the next step";
    e_.Steps(1);
    const NavMeshPath round = Path();
    EXPECT_EQ(round.status, NavMeshPathStatus::PathComplete);
    EXPECT_GT(round.corners.size(), 2u);
    EXPECT_GT(round.Length(), 8.5f);
    for (size_t i = 1; i + 1 < round.corners.size(); ++i) EXPECT_GT(std::fabs(round.corners[i].z), 2.0f) << i;

    struct Step {
        const char* what;
        std::function<void()> change;
        bool straight;
    } steps[] = {
        {"disabled", [&] { ob->SetEnabled(false); }, true},
        {"enabled again", [&] { ob->SetEnabled(true); }, false},
        {"moved off the way", [&] { ob->transform()->SetPosition({0, 1, 7}); }, true},
        {"moved back", [&] { ob->transform()->SetPosition({0, 1, 0}); }, false},
        {"no longer carving", [&] { ob->SetCarving(false); }, true},
        {"carving again", [&] { ob->SetCarving(true); }, false},
        {"destroyed", [&] { DestroyImmediate(ob->sceneObject()); }, true},
    };
    for (const Step& s : steps) {
        s.change();
        e_.Steps(1);
        const NavMeshPath p = Path();
        EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete) << s.what;
        if (s.straight) {
            EXPECT_EQ(p.corners.size(), 2u) << s.what;
            EXPECT_NEAR(p.Length(), 8.0f, 1e-3f) << s.what;
        } else {
            EXPECT_NEAR(p.Length(), round.Length(), 1e-3f) << s.what;
        }
    }
}

// Turned about the vertical by 45 degrees, a long box lies along the diagonal its turn gives
// its forward axis: +z turned towards +x.
TEST_F(NavObstacles, ATurnedBoxCarvesAlongItsTurnedAxis) {
    NavMeshObstacle* ob = Obstacle({0, 1, 0}, {1, 2, 8});
    ob->transform()->SetEulerAngles({0, 45, 0});
    ob->SetCarving(true);
    e_.Steps(1);
    glm::vec3 hit;
    EXPECT_FALSE(NavMesh::SamplePosition({2, 0, 2}, 0.2f, &hit));
    EXPECT_FALSE(NavMesh::SamplePosition({-2, 0, -2}, 0.2f, &hit));
    EXPECT_TRUE(NavMesh::SamplePosition({-2, 0, 2}, 0.2f, &hit));
    EXPECT_TRUE(NavMesh::SamplePosition({2, 0, -2}, 0.2f, &hit));
}

TEST_F(NavObstacles, ACylinderCarvesToo) {
    NavMeshObstacle* ob = Obstacle({0, 0, 0}, {1, 1, 1});
    ob->shape = NavMeshObstacleShape::Capsule;
    ob->radius = 1.0f;
    ob->height = 2.0f;
    ob->SetCarving(true);
    e_.Steps(1);
    const NavMeshPath p = Path();
    EXPECT_GT(p.corners.size(), 2u);
    EXPECT_GT(p.Length(), 8.2f);
}

// The tile cache takes 64 changes at a time and a mesh a fixed number of obstacles: a crowd of
// obstacles made in one step is cut all the same; those beyond what a mesh takes are refused
// once each, not in every step.
TEST_F(NavObstacles, ManyObstaclesAtOnceAndOneTooMany) {
    // A fence of posts across the floor at z = 7, from x = -9.6 to 9.6.
    for (int i = 0; i < 100; ++i) Obstacle({-9.6f + 0.194f * float(i), 1, 7}, {0.25f, 2, 0.25f})->SetCarving(true);
    e_.Steps(1);
    NavMeshPath p;
    ASSERT_TRUE(NavMesh::CalculatePath({6, 0, 9}, {6, 0, 4}, NavMesh::kAllAreas, p));
    EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);  // no gap left, even where the last posts stand

    NavMeshBuildSettings few;
    few.maxObstacles = 2;
    ASSERT_TRUE(NavMeshBuilder::UpdateNavMeshData(data_.get(), few, level_.Sources(false), Level::Volume()));
    LogCapture log;
    e_.Steps(3);
    EXPECT_EQ(log.Count("Navigation: the mesh takes no more obstacles (2 at most)"), 98u);
}

TEST_F(NavObstacles, AWalkingAgentGoesRoundAnObstacleThatAppearsOnItsWay) {
    NavMeshAgent* a = Agent({-6, 0, 0});
    a->SetDestination({6, 0, 0});
    e_.Steps(5);
    NavMeshObstacle* ob = Obstacle({0, 1, 0}, {1, 2, 6});
    ob->SetCarving(true);
    bool inside = false;
    for (int i = 0; i < 600 && !(i > 10 && a->velocity() == glm::vec3(0.0f)); ++i) {
        e_.Steps(1);
        const glm::vec3 p = a->transform()->position();
        inside |= std::fabs(p.x) < 0.5f && std::fabs(p.z) < 3.0f;
    }
    EXPECT_FALSE(inside);
    EXPECT_NEAR(a->transform()->position().x, 6, 1e-3f);
}

}  // namespace
}  // namespace velde::testing
