/*
 * Checks what rays find among colliders: the order of the hits, limits by length and layer,
 * disabled and moved colliders, each kind of shape and refused shape data. A last test checks the
 * debug outlines. Most scenes are queried without running a step, since new colliders can be hit
 * at once, and a step or a sync is used where a transform change has to reach the physics world.
 * Expected distances follow from a box's centre minus half its size.
 */
#include "physics_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velde {
namespace {

using testing::PhysicsEngine;

// Keeps the order of the hits, so a comparison checks both what was hit and in which order.
std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.collider->sceneObject()->name());
    return names;
}

// Boxes along +z at z = 2, 5, 5 (a tie: made later comes later), 9; a ray from the origin.
TEST(PhysicsRaycast, AllHitsComeNearestFirstWithTiesInMakingOrder) {
    // "far" is made first but expected last, which shows that distance decides and the making
    // order only settles ties. The tied boxes are shifted by 0.2 m in x, less than their half
    // width, so the ray meets both.
    PhysicsEngine e;
    testing::MakeBox("far", {0, 0, 9});
    testing::MakeBox("near", {0, 0, 2});
    testing::MakeBox("tieA", {0.2f, 0, 5});
    testing::MakeBox("tieB", {-0.2f, 0, 5});
    auto hits = Physics::RaycastAll({0, 0, 0}, {0, 0, 2});  // direction need not be unit
    EXPECT_THAT(Names(hits), ::testing::ElementsAre("near", "tieA", "tieB", "far"));
    ASSERT_EQ(hits.size(), 4u);
    // The near face is at 2 - 0.5 = 1.5. The direction had length 2, so the distance is in metres
    // and not in multiples of the direction.
    EXPECT_NEAR(hits[0].distance, 1.5f, 1e-4f);
    EXPECT_NEAR(hits[0].point.z, 1.5f, 1e-4f);
    EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-4f);
    EXPECT_EQ(hits[0].transform(), hits[0].collider->transform());
    EXPECT_EQ(hits[0].rigidbody(), nullptr);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider->sceneObject()->name(), "near");
    // From z = 3 the ray starts beyond the near box, which ends at 2.5, and the single-hit query
    // has to settle the tie as the list does.
    ASSERT_TRUE(Physics::Raycast({0, 0, 3}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider->sceneObject()->name(), "tieA");
}

TEST(PhysicsRaycast, LengthAndLayerMaskLimitTheHits) {
    PhysicsEngine e;
    testing::MakeBox("near", {0, 0, 2});
    SceneObject* other = testing::MakeBox("layer9", {0, 0, 4});
    other->SetLayer(9);
    SceneObject* ignored = testing::MakeBox("ignoreRaycast", {0, 0, 6});
    // The default mask leaves layer 2 out, so this box appears only when all layers are asked for.
    ignored->SetLayer(2);
    struct Case {
        float length;
        int mask;
        std::vector<std::string> names;
    };
    // The near faces lie at 1.5, 3.5 and 5.5. A length of 3.4 therefore reaches only the first
    // box, and 1.49 stops just short of it. The mask 1 << 9 picks layer 9 alone, and a mask of 0
    // picks nothing.
    const Case cases[] = {
        {Physics::kInfinity, Physics::kDefaultRaycastLayers, {"near", "layer9"}},
        {Physics::kInfinity, Physics::kAllLayers, {"near", "layer9", "ignoreRaycast"}},
        {Physics::kInfinity, 1 << 9, {"layer9"}},
        {Physics::kInfinity, 0, {}},
        {3.4f, Physics::kAllLayers, {"near"}},
        {1.49f, Physics::kAllLayers, {}},
        {0.0f, Physics::kAllLayers, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, c.length, c.mask)), c.names)
            << "length " << c.length << " mask " << c.mask;
        // The single query must agree with the list on whether there is a hit, and it accepts a
        // null pointer when the details are not wanted.
        EXPECT_EQ(Physics::Raycast({0, 0, 0}, {0, 0, 1}, nullptr, c.length, c.mask), !c.names.empty());
    }
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}));  // no direction
    EXPECT_TRUE(Physics::RaycastAll({0, 0, 0}, {0, 0, -1}).empty());
}

TEST(PhysicsRaycast, DisabledCollidersAndInactiveObjectsAreNotHit) {
    PhysicsEngine e;
    SceneObject* a = testing::MakeBox("a", {0, 0, 2});
    SceneObject* b = testing::MakeBox("b", {0, 0, 4});
    testing::MakeBox("c", {0, 0, 6});
    a->GetComponent<BoxCollider>()->SetEnabled(false);
    b->SetActive(false);
    // This query comes before any step, so switching off has to take effect at once. The same
    // query after two steps makes sure that a step does not bring the colliders back.
    EXPECT_THAT(Names(Physics::RaycastAll({0, 0, 0}, {0, 0, 1})), ::testing::ElementsAre("c"));
    e.Steps(2);
    EXPECT_THAT(Names(Physics::RaycastAll({0, 0, 0}, {0, 0, 1})), ::testing::ElementsAre("c"));
    a->GetComponent<BoxCollider>()->SetEnabled(true);
    b->SetActive(true);
    EXPECT_THAT(Names(Physics::RaycastAll({0, 0, 0}, {0, 0, 1})), ::testing::ElementsAre("a", "b", "c"));
}

TEST(PhysicsRaycast, MovedCollidersAreSeenAfterTheStepOrASync) {
    PhysicsEngine e;
    SceneObject* a = testing::MakeBox("a", {0, 0, 2});
    a->transform()->SetPosition({0, 0, 8});
    RaycastHit hit;
    // The ray still finds the box at its old place, z = 2. Code that moves an object and queries
    // it in the same frame has to call SyncTransforms first.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);  // not synced yet
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);
    // Scale and shape changes are seen too.
    a->transform()->SetLocalScale({1, 1, 3});
    e.Steps(1);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    // The scale of 3 makes the half depth 1.5, so the near face is at 8 - 1.5 = 6.5.
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    // Unlike the move above, a change to the collider itself is seen without a step or sync. The
    // offset of -1 is scaled to -3, so the near face is at 8 - 3 - 1.5 = 3.5.
    a->GetComponent<BoxCollider>()->SetCenter({0, 0, -1});  // scaled: 3 m nearer
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
}

TEST(PhysicsRaycast, EachColliderKindAnswersRays) {
    // The shapes stand 10 m apart along x so that each downward ray can meet only the one it is
    // meant for.
    PhysicsEngine e;
    auto make = [](const char* name, glm::vec3 at) {
        SceneObject* o = SceneObject::Create(name);
        o->transform()->SetPosition(at);
        return o;
    };
    make("sphere", {0, 0, 0})->AddComponent<SphereCollider>()->SetRadius(1.0f);
    auto* capsule = make("capsule", {10, 0, 0})->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.5f);
    // The height includes the round ends, so half of 3 m puts the top at 1.5; the radius is not
    // added to it.
    capsule->SetHeight(3.0f);  // up to y = 1.5
    make("plane", {20, 0, 0})->AddComponent<MeshCollider>()->SetBuiltinMesh("Plane");
    make("wheel", {30, 0, 0})->AddComponent<WheelCollider>()->SetRadius(0.4f);
    auto* terrain = make("terrain", {40, 0, 0})->AddComponent<TerrainCollider>();
    // The terrain extends from its position as a corner and not as its centre: x runs from 40 to
    // 44 and z from 0 to 4. That puts the middle sample at (42, 2).
    terrain->SetSize({4, 2, 4});
    // 3 x 3 samples, 2 m apart; the middle one 1 (2 m high), the rest 0.
    ASSERT_TRUE(terrain->SetHeights(3, {0, 0, 0, 0, 1, 0, 0, 0, 0}));
    auto* mesh = make("triangle", {50, 0, 0})->AddComponent<MeshCollider>();
    // The index order 0, 2, 1 makes the cross product of the triangle's edges point to +y, towards
    // the ray that comes from above.
    ASSERT_TRUE(mesh->SetMesh({{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}}, {0, 2, 1}));

    struct Case {
        glm::vec3 from;
        const char* name;
        float y;
    };
    // The second terrain ray comes down halfway between a sample of height 0 and the 2 m peak, so
    // 1 m shows that heights are interpolated. The plane is hit 4 m off its centre on both axes to
    // test its extent.
    const Case cases[] = {
        {{0, 5, 0}, "sphere", 1.0f},   {{10, 5, 0}, "capsule", 1.5f}, {{24, 5, 4}, "plane", 0.0f},
        {{30, 5, 0}, "wheel", 0.4f},   {{42, 5, 2}, "terrain", 2.0f}, {{41, 5, 2}, "terrain", 1.0f},
        {{50, 5, 0}, "triangle", 0.0f},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(c.from, {0, -1, 0}, &hit)) << c.name;
        EXPECT_EQ(hit.collider->sceneObject()->name(), c.name);
        EXPECT_NEAR(hit.point.y, c.y, 1e-3f) << c.name;
    }
    EXPECT_FALSE(Physics::Raycast({44.5f, 5, 2}, {0, -1, 0}));  // beside the terrain
}

// The meshes are refused for an index count that is not a multiple of three, an index beyond the
// only vertex, and an unknown name. After each refusal the quad set before must remain, in its
// data and in the world.
TEST(PhysicsRaycast, BadMeshAndTerrainDataIsRefusedAndKept) {
    PhysicsEngine e;
    auto* mesh = SceneObject::Create("m")->AddComponent<MeshCollider>();
    ASSERT_TRUE(mesh->SetBuiltinMesh("Quad"));
    EXPECT_FALSE(mesh->SetMesh({{0, 0, 0}}, {0, 0}));
    EXPECT_FALSE(mesh->SetMesh({{0, 0, 0}}, {0, 1, 0}));
    EXPECT_FALSE(mesh->SetBuiltinMesh("Teapot"));
    EXPECT_EQ(mesh->vertices().size(), 4u);
    EXPECT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}));
    auto* terrain = SceneObject::Create("t")->AddComponent<TerrainCollider>();
    EXPECT_FALSE(terrain->SetHeights(3, {0, 0}));
    // The count matches here, 1 * 1 samples, but a single sample spans no surface, so the size
    // itself is refused.
    EXPECT_FALSE(terrain->SetHeights(1, {0}));
    EXPECT_TRUE(terrain->heights().empty());
}

TEST(PhysicsRaycast, ADynamicBodyIsHitWhereItFell) {
    PhysicsEngine e;
    testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    SceneObject* box = testing::MakeBox("box", {0, 3, 0});
    box->AddComponent<Rigidbody>();
    e.Steps(150);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider->sceneObject(), box);
    // The box rests with its centre at y = 1, so its top is at 1.5. The ray has to meet it there
    // and not at the height of 3 where it was made.
    EXPECT_NEAR(hit.point.y, 1.5f, 0.01f);
    EXPECT_EQ(hit.rigidbody(), box->GetComponent<Rigidbody>());
}

}  // namespace
}  // namespace velde

namespace velde {
namespace {

TEST(PhysicsDebugLines, OutlinesFollowTheColliders) {
    testing::PhysicsEngine e;
    testing::MakeBox("box", {10, 0, 0}, {2, 2, 2});
    SceneObject* flat = SceneObject::Create("flat");
    flat->transform()->SetPosition({0, 5, 3});
    flat->AddComponent<BoxCollider2D>()->SetSize({4, 2});
    // The bounds start inside out, so the first segment sets both of them.
    glm::vec3 lo(1e9f), hi(-1e9f);
    int segments = 0, flatSegments = 0;
    Physics::DebugLines([&](const glm::vec3& a, const glm::vec3& b) {
        // Only the flat box has lines at z = 3 and above y = 3, as the solid one lies within 1 m
        // of y = 0 and z = 0. Its outline runs from x = -2 to 2, so each segment starts at a
        // corner with |x| = 2.
        if (a.z == 3 && b.z == 3 && a.y > 3) {
            ++flatSegments;
            EXPECT_NEAR(std::fabs(a.x), 2.0f, 1e-4f);
            return;
        }
        ++segments;
        lo = glm::min(lo, glm::min(a, b));
        hi = glm::max(hi, glm::max(a, b));
    });
    EXPECT_EQ(segments, 12);  // a box's edges
    EXPECT_NEAR(lo.x, 9.0f, 1e-3f);
    EXPECT_NEAR(hi.x, 11.0f, 1e-3f);
    EXPECT_EQ(flatSegments, 4);
}

}  // namespace
}  // namespace velde
