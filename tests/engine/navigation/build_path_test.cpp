// Builds of the level and the paths over them, at once and on the worker.
#include "tests/engine/navigation/nav_fixture.h"

#include "engine/core/log.h"

#include <gmock/gmock.h>

#include <numbers>

namespace velde::testing {
namespace {

// The shortest way of a disc of radius r from a to b (points on the ground plane, as (x, z))
// around the rectangle x0..x1 by z = zc, on its side away from both points: the two tangents
// to the rounded corners, the two arcs and the straight piece between them.
float AroundTheEnd(glm::vec2 a, glm::vec2 b, float x0, float x1, float zc, float r) {
    auto leg = [r](glm::vec2 from, glm::vec2 corner, glm::vec2 out) {
        const glm::vec2 d = from - corner;
        const float len = glm::length(d);
        const float tangent = std::sqrt(len * len - r * r);
        const float between = std::acos(glm::dot(d / len, out));  // from the corner to the point, and outwards
        const float arc = between - std::acos(r / len);
        return tangent + r * arc;
    };
    const glm::vec2 out(0, zc > 0 ? 1 : -1);
    return leg(a, {x0, zc}, out) + (x1 - x0) + leg(b, {x1, zc}, out);
}

class NavBuild : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = NavMeshBuilder::BuildNavMeshData(NavMesh::GetSettingsByID(0), level_.Sources(), Level::Volume());
        ASSERT_TRUE(data_);
        instance_ = NavMesh::AddNavMeshData(data_.get());
        ASSERT_TRUE(instance_.valid());
    }
    static NavMeshPath Path(glm::vec3 a, glm::vec3 b) {
        NavMeshPath p;
        EXPECT_TRUE(NavMesh::CalculatePath(a, b, NavMesh::kAllAreas, p));
        return p;
    }
    NavEngine e_;
    Level level_;
    std::unique_ptr<NavMeshData> data_;
    NavMeshDataInstance instance_;
};

// The agent (radius 0.5) keeps half a metre from the wall; the mesh's edge lies at most one
// voxel (1/6 m) beyond that, so the way round each of the wall's two corners is at most
// about a voxel longer than the rounded one: 0.25 m over the whole path.
TEST_F(NavBuild, AroundTheWallThePathIsTheShortestWithinTheMeshTolerance) {
    const NavMeshPath p = Path({-4, 0, 0}, {4, 0, 0});
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    const float analytic = AroundTheEnd({-4, 0}, {4, 0}, -0.5f, 0.5f, -6, 0.5f);
    EXPECT_NEAR(analytic, 15.97f, 0.01f);
    EXPECT_NEAR(p.Length(), analytic, 0.25f);
    EXPECT_GE(p.Length(), analytic - 0.02f);  // never shorter than the way a disc can go
    // Start, the two cut corners at each end of the wall, the end.
    ASSERT_EQ(p.corners.size(), 6u);
    EXPECT_NEAR(p.corners.front().x, -4, 1e-3f);
    EXPECT_NEAR(p.corners.back().x, 4, 1e-3f);
    for (size_t i = 1; i + 1 < p.corners.size(); ++i) {
        EXPECT_LT(p.corners[i].z, -6.0f) << i;  // round the wall's near end, clear of it
        EXPECT_NEAR(p.corners[i].y, 0, 0.1f) << i;
    }
}

TEST_F(NavBuild, WithoutTheWallThePathIsStraight) {
    auto open = NavMeshBuilder::BuildNavMeshData(NavMesh::GetSettingsByID(0), level_.Sources(false), Level::Volume());
    ASSERT_TRUE(open);
    instance_.Remove();
    EXPECT_FALSE(instance_.valid());
    NavMeshDataInstance other = NavMesh::AddNavMeshData(open.get());
    const NavMeshPath p = Path({-4, 0, 0}, {4, 0, 0});
    EXPECT_EQ(p.status, NavMeshPathStatus::PathComplete);
    EXPECT_EQ(p.corners.size(), 2u);
    EXPECT_NEAR(p.Length(), 8.0f, 1e-3f);
    other.Remove();
}

// The platform stands 1 m high (more than the 0.75 m an agent climbs): from its side the way
// up leads round to the ramp's foot and over the ramp.
TEST_F(NavBuild, ThePlatformIsReachedOverTheRampOnly) {
    const NavMeshPath straight = Path({1.5f, 0, -7}, {7.5f, 1, -7});
    EXPECT_EQ(straight.status, NavMeshPathStatus::PathComplete);
    ASSERT_EQ(straight.corners.size(), 2u);  // straight up the ramp
    EXPECT_NEAR(straight.corners.back().y, 1.0f, 0.1f);

    const NavMeshPath round = Path({7.5f, 0, -3}, {7.5f, 1, -7});
    EXPECT_EQ(round.status, NavMeshPathStatus::PathComplete);
    EXPECT_NEAR(round.corners.back().y, 1.0f, 0.1f);
    EXPECT_GT(round.Length(), 4.1f + 2.0f);  // far more than the 4.1 m straight over the edge
    bool onRamp = false;
    for (const auto& c : round.corners) onRamp |= c.x > 3 && c.x < 6 && c.y > 0.2f && c.y < 0.9f;
    EXPECT_TRUE(onRamp);
}

TEST_F(NavBuild, AcrossTheGapThePathIsPartialAndEndsAtTheEdge) {
    const NavMeshPath p = Path({0, 0, 8}, {13, 0, 0});
    EXPECT_EQ(p.status, NavMeshPathStatus::PathPartial);
    ASSERT_GE(p.corners.size(), 2u);
    EXPECT_LT(p.corners.back().x, 10.0f - 0.5f + 1e-3f);
    EXPECT_GT(p.corners.back().x, 9.0f);
    // The slab itself is walkable: a path on it is complete.
    EXPECT_EQ(Path({12, 0, 0}, {14, 0, 2}).status, NavMeshPathStatus::PathComplete);
}

TEST_F(NavBuild, PointsFarFromTheMeshHaveNoPath) {
    struct Case {
        const char* what;
        glm::vec3 from, to;
    } cases[] = {
        {"target in the air", {0, 0, 8}, {0, 10, 8}},
        {"start in the air", {0, 10, 8}, {0, 0, 8}},
        {"target outside the volume", {0, 0, 8}, {40, 0, 0}},
        {"target below the floor", {0, 0, 8}, {0, -5, 8}},
    };
    for (const Case& c : cases) {
        NavMeshPath p;
        p.corners = {glm::vec3(1)};
        EXPECT_FALSE(NavMesh::CalculatePath(c.from, c.to, NavMesh::kAllAreas, p)) << c.what;
        EXPECT_EQ(p.status, NavMeshPathStatus::PathInvalid) << c.what;
        EXPECT_TRUE(p.corners.empty()) << c.what;
    }
}

TEST_F(NavBuild, ARemovedOrDestroyedMeshTakesNoPartInPaths) {
    NavMeshPath p;
    instance_.Remove();
    instance_.Remove();  // twice is harmless
    EXPECT_FALSE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
    instance_ = NavMesh::AddNavMeshData(data_.get());
    EXPECT_TRUE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
    data_.reset();
    EXPECT_FALSE(instance_.valid());
    EXPECT_FALSE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
    LogCapture log;
    EXPECT_FALSE(NavMesh::AddNavMeshData(nullptr).valid());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NavMesh.AddNavMeshData: no data"));
}

TEST_F(NavBuild, SamplePositionFindsTheNearestPointWithinTheDistance) {
    glm::vec3 hit;
    ASSERT_TRUE(NavMesh::SamplePosition({-4, 0.5f, 2}, 1.0f, &hit));
    EXPECT_NEAR(hit.x, -4, 1e-3f);
    EXPECT_NEAR(hit.y, 0, 0.1f);
    EXPECT_FALSE(NavMesh::SamplePosition({-4, 5, 2}, 1.0f, &hit));
}

TEST_F(NavBuild, SettingsNoBuildCanUseAreRefusedAndTheOldMeshStays) {
    const int polygons = data_->polygonCount();
    ASSERT_GT(polygons, 0);
    struct Case {
        const char* what;
        NavMeshBuildSettings settings;
        NavMeshBounds bounds;
        const char* reason;
    };
    NavMeshBuildSettings noRadius, bigTiles, tooManyTiles;
    noRadius.agentRadius = 0;
    bigTiles.tileSize = 250;
    tooManyTiles.tileSize = 16;
    const Case cases[] = {
        {"radius 0", noRadius, Level::Volume(), "the agent's radius and height must be positive"},
        {"tile too big", bigTiles, Level::Volume(), "does not fit the agent's radius"},
        {"empty volume", NavMeshBuildSettings{}, {{0, 0, 0}, {10, 0, 10}}, "the build volume is empty"},
        {"too many tiles", tooManyTiles, {{0, 0, 0}, {2000, 10, 2000}}, "more than a mesh holds"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(NavMeshBuilder::UpdateNavMeshData(data_.get(), c.settings, level_.Sources(), c.bounds)) << c.what;
        EXPECT_EQ(log.Count(c.reason), 1u) << c.what;
        EXPECT_EQ(data_->polygonCount(), polygons) << c.what;
    }
    NavMeshPath p;
    EXPECT_TRUE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
}

TEST_F(NavBuild, SourcesWithoutAMeshAndNotWalkableSourcesGiveNoFloor) {
    NavMeshBuildSource gone;  // no mesh
    NavMeshBuildSource blocked = Block(level_.cube.get(), {0, -0.1f, 0}, {20, 0.2f, 20});
    blocked.area = 1;
    auto data = NavMeshBuilder::BuildNavMeshData(NavMesh::GetSettingsByID(0), {gone, blocked}, Level::Volume());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->polygonCount(), 0);
}

// ---------------------------------------------------------------------------------------

class NavBuildAsync : public ::testing::Test {
protected:
    NavEngine e_;
    Level level_;
};

TEST_F(NavBuildAsync, CompletesOnALaterFrameWithTheGeometryOfTheRequest) {
    NavMeshData data;
    NavMeshDataInstance instance = NavMesh::AddNavMeshData(&data);
    auto op = NavMeshBuilder::UpdateNavMeshDataAsync(&data, NavMesh::GetSettingsByID(0), level_.Sources(), Level::Volume());
    // The geometry was copied: changing the mesh now changes nothing of this build.
    level_.cube->vertices.clear();
    EXPECT_FALSE(op->isDone());
    NavMesh::WaitForBuilds();
    EXPECT_FALSE(op->isDone());  // the result is handed over in a frame
    EXPECT_EQ(data.polygonCount(), 0);
    int completions = 0;
    op->AddCompletedListener([&](AsyncOperation&) { ++completions; });
    e_.Steps(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(completions, 1);
    EXPECT_GT(data.polygonCount(), 0);
    EXPECT_EQ(data.buildCount(), 1);
    EXPECT_EQ(data.sourceBounds().center, Level::Volume().center);
    NavMeshPath p;
    EXPECT_TRUE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
    EXPECT_EQ(p.corners.size(), 6u);

    // The emptied mesh builds an empty one.
    auto again = NavMeshBuilder::UpdateNavMeshDataAsync(&data, NavMesh::GetSettingsByID(0), level_.Sources(), Level::Volume());
    NavMesh::WaitForBuilds();
    e_.Steps(1);
    EXPECT_TRUE(again->isDone());
    EXPECT_EQ(data.polygonCount(), 0);
    EXPECT_EQ(data.buildCount(), 2);
    EXPECT_FALSE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
    instance.Remove();
}

TEST_F(NavBuildAsync, ABuildForDataDestroyedMeanwhileCompletesAndIsDropped) {
    auto data = std::make_unique<NavMeshData>();
    NavMesh::AddNavMeshData(data.get());
    auto op = NavMeshBuilder::UpdateNavMeshDataAsync(data.get(), NavMesh::GetSettingsByID(0), level_.Sources(), Level::Volume());
    data.reset();
    NavMesh::WaitForBuilds();
    e_.Steps(1);
    EXPECT_TRUE(op->isDone());
    NavMeshPath p;
    EXPECT_FALSE(NavMesh::CalculatePath({-4, 0, 0}, {4, 0, 0}, NavMesh::kAllAreas, p));
}

TEST_F(NavBuildAsync, BadRequestsCompleteAtOnceWithAWarning) {
    LogCapture log;
    NavMeshBuildSettings bad;
    bad.agentHeight = -1;
    NavMeshData data;
    EXPECT_TRUE(NavMeshBuilder::UpdateNavMeshDataAsync(&data, bad, level_.Sources(), Level::Volume())->isDone());
    EXPECT_TRUE(NavMeshBuilder::UpdateNavMeshDataAsync(nullptr, {}, level_.Sources(), Level::Volume())->isDone());
    EXPECT_EQ(log.Count("NavMeshBuilder"), 2u);
    // A volume no build takes fails on the worker: the operation completes, the mesh stays empty.
    auto op = NavMeshBuilder::UpdateNavMeshDataAsync(&data, {}, level_.Sources(), {{0, 0, 0}, {0, 0, 0}});
    NavMesh::WaitForBuilds();
    e_.Steps(1);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NavMeshBuilder: the build failed: the build volume is empty"));
    EXPECT_EQ(data.buildCount(), 0);
}

TEST(NavSettings, AgentTypeZeroAlwaysExists) {
    NavEngine e;
    EXPECT_EQ(NavMesh::GetSettingsCount(), 1);
    EXPECT_FLOAT_EQ(NavMesh::GetSettingsByID(0).agentRadius, 0.5f);
    NavMeshBuildSettings wide;
    wide.agentRadius = 1.0f;
    NavMesh::SetSettings(wide);
    EXPECT_FLOAT_EQ(NavMesh::GetSettingsByID(0).agentRadius, 1.0f);
    EXPECT_EQ(NavMesh::GetSettingsByID(7).agentTypeID, -1);
}

}  // namespace
}  // namespace velde::testing
