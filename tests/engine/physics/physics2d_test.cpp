/*
 * Checks the 2D side of the physics: the order of trigger and collision messages, body settings,
 * ignored layers and what happens when a collider is switched off. The scenes are boxes in the z =
 * 0 plane, run in the fixture's 0.02 s steps with the same Recorder as the 3D tests. Most logs are
 * compared without their frame numbers, so these tests fix the order of the messages but not their
 * exact time.
 */
#include "physics_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velde {
namespace {

using testing::PhysicsEngine;

// Without a Rigidbody2D, which the caller adds where it is needed, the box stays a fixed obstacle
// or sensor.
SceneObject* MakeBox2D(const std::string& name, glm::vec2 at, glm::vec2 size, bool trigger = false) {
    SceneObject* o = SceneObject::Create(name);
    o->transform()->SetPosition({at.x, at.y, 0});
    auto* c = o->AddComponent<BoxCollider2D>();
    c->SetSize(size);
    c->SetIsTrigger(trigger);
    return o;
}

// Cuts each entry at its '@', so "floor CollisionEnter2D body@31" becomes "floor CollisionEnter2D
// body". An entry without '@' is kept whole, because substr then gets npos as its length.
std::vector<std::string> WithoutFrames(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (auto& s : log) out.push_back(s.substr(0, s.find('@')));
    return out;
}

// A body falls through two sensors, then lands on a floor.
TEST(Physics2D, TriggerPairsComeInOrderThenOneCollision) {
    // The sensors leave a gap from y = -2.25 to -4.75. The 1 m high body fits into it, so it has
    // left the upper one before it enters the lower one.
    PhysicsEngine e;
    std::vector<std::string> log;
    testing::Record(MakeBox2D("upper", {0, -2}, {4, 0.5f}, true), log);
    testing::Record(MakeBox2D("lower", {0, -5}, {4, 0.5f}, true), log);
    testing::Record(MakeBox2D("floor", {0, -9}, {20, 1}), log);
    SceneObject* body = MakeBox2D("body", {0, 0}, {1, 1});
    body->AddComponent<Rigidbody2D>();
    testing::Record(body, log);
    e.Steps(300);
    EXPECT_THAT(WithoutFrames(log),
                ::testing::ElementsAre("upper TriggerEnter2D body", "body TriggerEnter2D upper", "upper TriggerExit2D body",
                                       "body TriggerExit2D upper", "lower TriggerEnter2D body", "body TriggerEnter2D lower",
                                       "lower TriggerExit2D body", "body TriggerExit2D lower", "floor CollisionEnter2D body",
                                       "body CollisionEnter2D floor"));
    // The floor's top is at -8.5 and the body's half height is 0.5, so it rests at -8.
    EXPECT_NEAR(body->transform()->position().y, -8.0f, 0.02f);
}

TEST(Physics2D, CollisionEndsWhenTheBodyLeaves) {
    PhysicsEngine e;
    std::vector<std::string> log;
    testing::Record(MakeBox2D("floor", {0, -1}, {20, 1}), log);
    SceneObject* body = MakeBox2D("body", {0, 0.1f}, {1, 1});
    auto* rb = body->AddComponent<Rigidbody2D>();
    testing::Record(body, log);
    e.Steps(30);
    // With gravity off, the body rises at a steady 5 m/s and covers about 3 m in 0.6 s, so it
    // cannot fall back and start a second contact.
    Physics2D::SetGravity({0, 0});
    rb->SetVelocity({0, 5});
    e.Steps(30);
    EXPECT_THAT(WithoutFrames(log), ::testing::ElementsAre("floor CollisionEnter2D body", "body CollisionEnter2D floor",
                                                           "floor CollisionExit2D body", "body CollisionExit2D floor"));
    EXPECT_GT(body->transform()->position().y, 2.0f);
}

TEST(Physics2D, BodySettingsAndIgnoredLayers) {
    PhysicsEngine e;
    std::vector<std::string> log;
    SceneObject* floor = MakeBox2D("floor", {0, -1}, {20, 1});
    floor->SetLayer(8);
    testing::Record(floor, log);
    SceneObject* ghost = MakeBox2D("ghost", {0, 0.5f}, {1, 1});
    ghost->SetLayer(9);
    ghost->AddComponent<Rigidbody2D>();
    // The layer matrix is set through Physics, not Physics2D; the ghost falling through the floor
    // shows that it holds for 2D contacts as well.
    Physics::IgnoreLayerCollision(8, 9);
    SceneObject* floater = MakeBox2D("floater", {5, 2}, {1, 1});
    auto* rb = floater->AddComponent<Rigidbody2D>();
    rb->SetGravityScale(0);
    rb->SetVelocity({1, 0});
    e.Steps(50);
    EXPECT_TRUE(log.empty());
    EXPECT_LT(ghost->transform()->position().y, -2.0f);
    EXPECT_NEAR(floater->transform()->position().x, 6.0f, 1e-3f);
    EXPECT_FLOAT_EQ(floater->transform()->position().y, 2.0f);
    // Kinematic: the transform leads.
    rb->SetIsKinematic(true);
    // The body's own position is read after one step, which shows that the step took it from the
    // transform.
    floater->transform()->SetPosition({-3, 4, 0});
    e.Steps(1);
    EXPECT_NEAR(rb->position().x, -3.0f, 1e-6f);
}

TEST(Physics2D, DisablingAColliderEndsItsContactsSilently) {
    PhysicsEngine e;
    std::vector<std::string> log;
    SceneObject* zone = MakeBox2D("zone", {0, 0}, {4, 4}, true);
    testing::Record(zone, log);
    SceneObject* body = MakeBox2D("body", {0, 0}, {1, 1});
    body->AddComponent<Rigidbody2D>()->SetGravityScale(0);
    e.Steps(2);
    // The zone's Recorder writes exits too, so two enters with no exit between them show that
    // switching off ends the contact without a message and switching on begins a new one.
    body->GetComponent<BoxCollider2D>()->SetEnabled(false);
    e.Steps(2);
    body->GetComponent<BoxCollider2D>()->SetEnabled(true);
    e.Steps(2);
    EXPECT_THAT(WithoutFrames(log), ::testing::ElementsAre("zone TriggerEnter2D body", "zone TriggerEnter2D body"));
}

}  // namespace
}  // namespace velde
