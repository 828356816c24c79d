/*
 * Builds small 3D scenes, runs them for a set number of 0.02 s steps and checks which contact
 * messages arrive, in what order and in which frame. Recorders from the fixture turn messages into
 * text lines, so a test can compare its log with exact strings, while small local behaviours keep
 * collision data, move objects or change the scene from inside a callback. Expected frames and
 * positions follow from the step length and the box sizes. The order in which objects are made
 * matters, because the side whose collider was made first hears of a contact first.
 */
#include "physics_fixture.h"

#include "engine/core/destroy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace velde {
namespace {

using testing::PhysicsEngine;
using ::testing::ElementsAre;

// A unit box dropped from 3 m onto a 1 m thick floor whose top is at y = 0.5.
TEST(PhysicsContacts, ADroppedBoxEntersOnceAndRestsOnTheFloor) {
    // The box reaches 0.5 m below its centre, so on a floor top of y = 0.5 it has to come to rest
    // at y = 1.
    PhysicsEngine e;
    std::vector<std::string> log;
    SceneObject* floor = testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    SceneObject* box = testing::MakeBox("box", {0, 3, 0});
    auto* rb = box->AddComponent<Rigidbody>();
    testing::Record(box, log);
    testing::Record(floor, log);
    // 300 steps of 0.02 s make 6 s, which leaves time for the 2 m fall and for the box to settle
    // before its speed is checked.
    e.Steps(300);
    // One enter on each side, in the same step, and no exit while it rests.
    ASSERT_EQ(log.size(), 2u) << fmt::format("{}", fmt::join(log, "\n"));
    // The collider made first hears first.
    EXPECT_THAT(log[0], ::testing::StartsWith("floor CollisionEnter box@"));
    EXPECT_THAT(log[1], ::testing::StartsWith("box CollisionEnter floor@"));
    EXPECT_NEAR(box->transform()->position().y, 1.0f, 0.01f);
    EXPECT_NEAR(box->transform()->position().x, 0.0f, 1e-3f);
    EXPECT_LT(glm::length(rb->velocity()), 1e-3f);
    // The floor did not move; the box sits level.
    EXPECT_EQ(floor->transform()->position(), glm::vec3(0.0f));
    // The dot product is 1 for an upright box and -1 for one upside down. The absolute value
    // accepts both, while a tilted box falls short of 1.
    EXPECT_NEAR(std::fabs(glm::dot(box->transform()->up(), glm::vec3(0, 1, 0))), 1.0f, 1e-4f);
}

// The box starts with its underside at y = 0.7, 0.2 m above the floor's top, so it is already
// falling when the contact begins and the relative velocity has a sign to check.
TEST(PhysicsContacts, CollisionCarriesTheOtherSideAndContactPoints) {
    PhysicsEngine e;
    testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    SceneObject* box = testing::MakeBox("box", {0, 1.2f, 0});
    box->AddComponent<Rigidbody>();
    struct Probe : Behaviour, PhysicsMessages {
        int enters = 0;
        Collision first;
        void OnCollisionEnter(const Collision& c) override {
            // The counter goes up on every enter, but only the first collision is copied, so a
            // later one could not overwrite the data that the checks read after the run.
            if (enters++ == 0) first = c;
        }
    };
    auto* probe = box->AddComponent<Probe>();
    e.Steps(50);
    ASSERT_EQ(probe->enters, 1);
    ASSERT_NE(probe->first.collider, nullptr);
    EXPECT_EQ(probe->first.sceneObject()->name(), "floor");
    // The floor has a collider but no Rigidbody, so the collision names no body for the other
    // side.
    EXPECT_EQ(probe->first.rigidbody, nullptr);
    // An empty contact list would let the loop below pass without checking a point, hence the
    // assertion first.
    ASSERT_FALSE(probe->first.contacts.empty());
    for (auto& cp : probe->first.contacts) {
        EXPECT_NEAR(cp.point.y, 0.5f, 0.05f);
        EXPECT_NEAR(cp.normal.y, 1.0f, 1e-3f);  // from the floor towards the box
    }
    EXPECT_LT(probe->first.relativeVelocity.y, 0.0f);  // the box was falling onto the floor
}

// A kinematic box carried across a static trigger by its transform.
TEST(PhysicsContacts, KinematicMoverEntersThenExitsATrigger) {
    // The zone reaches 1 m from its centre and the mover 0.5 m, which gives the 1.5 m limit used
    // below. Only the mover has a Rigidbody, and the zone is made first, so it heads each pair of
    // messages.
    PhysicsEngine e;
    std::vector<std::string> log;
    SceneObject* zone = testing::MakeBox("zone", {0, 0, 0}, {2, 2, 2});
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    SceneObject* mover = testing::MakeBox("mover", {-5, 0, 0});
    mover->AddComponent<Rigidbody>()->SetIsKinematic(true);
    testing::Record(mover, log);
    testing::Record(zone, log);
    struct Push : Behaviour {
        void FixedUpdate() override { transform()->Translate({0.3f, 0, 0}); }
    };
    mover->AddComponent<Push>();
    e.Steps(40);  // to x = 7
    // The entries are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(log.size(), 4u) << fmt::format("{}", fmt::join(log, "\n"));
    EXPECT_THAT(log[0], ::testing::StartsWith("zone TriggerEnter mover@"));
    EXPECT_THAT(log[1], ::testing::StartsWith("mover TriggerEnter zone@"));
    EXPECT_THAT(log[2], ::testing::StartsWith("zone TriggerExit mover@"));
    EXPECT_THAT(log[3], ::testing::StartsWith("mover TriggerExit zone@"));
    // Enter when the boxes first overlap (|x| < 1.5), exit once they part again.
    auto frameOf = [](const std::string& s) { return std::stoi(s.substr(s.find('@') + 1)); };
    // One frame earlier, at x = -5 + 11 * 0.3 = -1.7, the boxes are still apart. In the same way
    // frame 21 leaves the mover at 1.3, still inside, before frame 22 takes it out.
    EXPECT_EQ(frameOf(log[0]), 12);  // x = -5 + 12 * 0.3 = -1.4
    EXPECT_EQ(frameOf(log[2]), 22);  // x = 1.6: apart again
    // The mover was not pushed by the trigger, and triggers give no collision messages.
    EXPECT_NEAR(mover->transform()->position().x, 7.0f, 1e-4f);
}

// The boxes overlap from the start, so frame 1 brings the enter and frames 2 and 3 a stay each.
// The jump to x = 10 comes between frames 3 and 4, so frame 4 reports the exit and no further
// stay.
TEST(PhysicsContacts, StayMessagesComeEveryStepBetweenEnterAndExit) {
    PhysicsEngine e;
    std::vector<std::string> log;
    SceneObject* zone = testing::MakeBox("zone", {0, 0, 0}, {2, 2, 2});
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    SceneObject* mover = testing::MakeBox("mover", {0, 0, 0});
    mover->AddComponent<Rigidbody>()->SetIsKinematic(true);
    testing::Record(zone, log, true);
    e.Steps(3);
    mover->transform()->SetPosition({10, 0, 0});
    // The second of these steps shows that nothing follows the exit: a message in frame 5 would
    // make the log longer than the expected list.
    e.Steps(2);
    EXPECT_THAT(log, ElementsAre("zone TriggerEnter mover@1", "zone TriggerStay mover@2", "zone TriggerStay mover@3",
                                 "zone TriggerExit mover@4"));
}

// The boxes overlap by half a metre and one is a trigger, but neither object has a Rigidbody, so
// no message may come for the pair.
TEST(PhysicsContacts, StaticCollidersNeverTouchEachOther) {
    PhysicsEngine e;
    std::vector<std::string> log;
    testing::Record(testing::MakeBox("a", {0, 0, 0}), log);
    SceneObject* b = testing::MakeBox("b", {0.5f, 0, 0});
    b->GetComponent<BoxCollider>()->SetIsTrigger(true);
    testing::Record(b, log);
    e.Steps(5);
    EXPECT_TRUE(log.empty());
}

TEST(PhysicsContacts, IgnoredLayersFallThrough) {
    PhysicsEngine e;
    std::vector<std::string> log;
    SceneObject* floor = testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    floor->SetLayer(8);
    SceneObject* box = testing::MakeBox("box", {0, 2, 0});
    box->SetLayer(9);
    box->AddComponent<Rigidbody>();
    testing::Record(box, log);
    // The pair is set as (8, 9) and asked for as (9, 8), because the order of the two layers must
    // not matter. The fixture's destructor resets the matrix, so this setting does not reach the
    // next test.
    Physics::IgnoreLayerCollision(8, 9);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    e.Steps(50);
    EXPECT_TRUE(log.empty());
    // A box held by the floor would rest at y = 1, while the floor's underside is at -0.5. Below
    // -1 the box's centre has passed right through.
    EXPECT_LT(box->transform()->position().y, -1.0f);
}

// Inside a message the world is locked: what the callback destroys or adds takes effect
// after the step's messages, and a destroyed collider gets no further message.
TEST(PhysicsContacts, CallbacksMayDestroyAndAddWhileTheWorldIsLocked) {
    PhysicsEngine e;
    std::vector<std::string> log;
    // The box is made first, so it hears of the contact first.
    SceneObject* box = testing::MakeBox("box", {0, 1.0f, 0});
    SceneObject* floor = testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    box->AddComponent<Rigidbody>();
    // Smash acts on the first of the two messages for this contact. The floor's message is still
    // due when its collider is destroyed, so the Recorder on the floor must stay silent.
    struct Smash : Behaviour, PhysicsMessages {
        void OnCollisionEnter(const Collision& c) override {
            // Only the collider goes; the floor's object and its Recorder live on, so the empty
            // log below cannot be put down to a missing listener.
            DestroyImmediate(c.collider);                       // the floor's collider
            sceneObject()->AddComponent<SphereCollider>();      // added, not yet in the world
            EXPECT_FALSE(sceneObject()->GetComponent<SphereCollider>()->inWorld());
        }
    };
    box->AddComponent<Smash>();
    testing::Record(floor, log);
    e.Steps(2);
    // The message after << is evaluated only when the expectation fails, and then the log has an
    // entry, so front() is not called on an empty vector.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_EQ(floor->GetComponent<BoxCollider>(), nullptr);
    ASSERT_NE(box->GetComponent<SphereCollider>(), nullptr);
    EXPECT_TRUE(box->GetComponent<SphereCollider>()->inWorld());
    // Without its floor the box falls.
    e.Steps(30);
    // The added sphere is part of the box's own object and gives no support, so the box sinks from
    // y = 1 to below 0.
    EXPECT_LT(box->transform()->position().y, 0.0f);
}

// This goes further than destroying a collider: the callback removes the whole object on the other
// side while its collision is being reported.
TEST(PhysicsContacts, DestroyingTheOtherObjectInACallbackIsSafe) {
    PhysicsEngine e;
    SceneObject* floor = testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    SceneObject* box = testing::MakeBox("box", {0, 1.0f, 0});
    box->AddComponent<Rigidbody>();
    struct Kill : Behaviour, PhysicsMessages {
        int calls = 0;
        void OnCollisionEnter(const Collision& c) override {
            ++calls;
            DestroyImmediate(c.sceneObject());
        }
    };
    auto* kill = box->AddComponent<Kill>();
    // The Ref turns false once its object is destroyed, which can be tested after the run, when
    // the plain floor pointer must no longer be used.
    Ref<SceneObject> floorRef(floor);
    e.Steps(3);
    EXPECT_EQ(kill->calls, 1);
    EXPECT_FALSE(floorRef);
    // The floor is gone from the world as well: a ray down meets the box only.
    auto hits = Physics::RaycastAll({0, 5, 0}, {0, -1, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider->sceneObject(), box);
}

// Which behaviours of an object take messages is remembered; adding or removing one is seen.
TEST(PhysicsContacts, BehavioursAddedOrRemovedMidContactAreSeen) {
    // The box starts in touch with the floor, so the contact lasts through the whole test and the
    // recorders change while it goes on.
    PhysicsEngine e;
    std::vector<std::string> log;
    testing::MakeBox("floor", {0, 0, 0}, {10, 1, 10});
    SceneObject* box = testing::MakeBox("box", {0, 1.0f, 0});
    box->AddComponent<Rigidbody>();
    auto* first = testing::Record(box, log, true);
    e.Steps(2);
    ASSERT_EQ(log.size(), 2u);  // enter, stay
    auto* second = testing::Record(box, log, true);
    // At this point the second recorder has been added and the first is removed before the next
    // step. Exactly one stay in frame 3 shows that the new one is heard and the old one is not;
    // with both there would be two lines.
    DestroyImmediate(first);
    log.clear();
    e.Steps(1);
    EXPECT_EQ(log, std::vector<std::string>{"box CollisionStay floor@3"});
    DestroyImmediate(second);
    // Two recorders are added but one does not log stays, so a single line is expected. No enter
    // line may appear either: a behaviour that joins during a contact gets no enter for it.
    testing::Record(box, log, false);
    testing::Record(box, log, true);
    log.clear();
    e.Steps(1);
    EXPECT_EQ(log, std::vector<std::string>{"box CollisionStay floor@4"});
}

TEST(PhysicsContacts, ConstraintBitsFreezeTheirAxes) {
    PhysicsEngine e;
    Physics::SetGravity({0, 0, 0});
    SceneObject* o = testing::MakeBox("body", {0, 0, 0});
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetConstraints(kFreezePositionX | kFreezeRotationY);
    // 34 is 100010 in binary, with one bit set for each of the two frozen axes.
    EXPECT_EQ(rb->constraints(), 34);
    rb->SetVelocity({1, 0, 1});
    rb->SetAngularVelocity({0, 1, 1});
    // 25 steps are 0.5 s, so the free z axis covers 0.5 m at 1 m/s while x stays at 0 in spite of
    // the velocity it was given. Gravity is off, so it has no part in the motion.
    e.Steps(25);
    const glm::vec3 p = o->transform()->position();
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_NEAR(p.z, 0.5f, 1e-3f);
    EXPECT_NEAR(rb->angularVelocity().y, 0.0f, 1e-6f);
    EXPECT_GT(rb->angularVelocity().z, 0.5f);
    // Released again, the x axis moves.
    rb->SetConstraints(kConstraintsNone);
    rb->SetVelocity({1, 0, 0});
    e.Steps(25);
    EXPECT_NEAR(o->transform()->position().x, 0.5f, 1e-3f);
}

// The Rigidbody comes before any collider, so it has no shape when gravity and velocity are set.
// Both settings must hold once the sphere is added: 50 steps at 2 m/s give z = 2, and y stays at
// 0.
TEST(PhysicsContacts, SettingsMadeBeforeTheBodyExistsAreApplied) {
    PhysicsEngine e;
    SceneObject* o = SceneObject::Create("late");
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({0, 0, 2});
    EXPECT_EQ(rb->shapeCollider(), nullptr);
    o->AddComponent<SphereCollider>();
    EXPECT_NE(rb->shapeCollider(), nullptr);
    e.Steps(50);
    EXPECT_NEAR(o->transform()->position().z, 2.0f, 1e-3f);
    EXPECT_NEAR(o->transform()->position().y, 0.0f, 1e-6f);
}

TEST(PhysicsContacts, KinematicBodiesFollowTheirTransformAndPushDynamicOnes) {
    PhysicsEngine e;
    Physics::SetGravity({0, 0, 0});
    SceneObject* pusher = testing::MakeBox("pusher", {-2, 0, 0});
    pusher->AddComponent<Rigidbody>()->SetIsKinematic(true);
    SceneObject* ball = SceneObject::Create("ball");
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<Rigidbody>();
    struct Push : Behaviour {
        void FixedUpdate() override { transform()->Translate({0.05f, 0, 0}); }
    };
    pusher->AddComponent<Push>();
    // The pusher goes from x = -2 to -2 + 60 * 0.05 = 1, with its front face at 1.5, so it sweeps
    // over the ball's starting point and must carry the ball along.
    e.Steps(60);
    EXPECT_GT(ball->transform()->position().x, 0.3f);
    EXPECT_FLOAT_EQ(pusher->transform()->position().y, 0.0f);
}

// Everything two runs are compared by: the messages in order and the final pose of each body, held
// as values so that they outlive the engine that made them.
struct Outcome {
    std::vector<std::string> log;
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
};

// Builds and runs one crowded scene in an engine of its own, so a second call starts from the
// beginning again. The scene uses no random numbers; all variety comes from the index i.
Outcome RunPile() {
    PhysicsEngine e;
    Outcome out;
    testing::Record(testing::MakeBox("floor", {0, 0, 0}, {20, 1, 20}), out.log);
    SceneObject* zone = testing::MakeBox("zone", {0, 2, 0}, {3, 1, 3});
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    testing::Record(zone, out.log);
    std::vector<SceneObject*> bodies;
    for (int i = 0; i < 24; ++i) {
        SceneObject* o = SceneObject::Create(fmt::format("b{0}", i));
        // The remainders shift the bodies sideways so that they hit each other off centre. Body 7,
        // for example, starts at x = 0.37 * 2 - 0.8 = -0.06, y = 10.7 and z = 0.29 - 0.3 = -0.01.
        o->transform()->SetPosition({0.37f * (i % 5) - 0.8f, 3.0f + 1.1f * i, 0.29f * (i % 3) - 0.3f});
        o->transform()->SetEulerAngles({7.0f * i, 11.0f * i, 3.0f * i});
        if (i % 3 == 0)
            o->AddComponent<SphereCollider>()->SetRadius(0.45f);
        else if (i % 3 == 1)
            o->AddComponent<CapsuleCollider>()->SetHeight(1.2f);
        else
            o->AddComponent<BoxCollider>()->SetSize({0.9f, 0.6f, 0.9f});
        // The remainder is taken before the sum, so the masses run through 1, 2, 3 and 4.
        o->AddComponent<Rigidbody>()->SetMass(1.0f + i % 4);
        testing::Record(o, out.log);
        bodies.push_back(o);
    }
    e.Steps(250);
    for (auto* o : bodies) {
        out.positions.push_back(o->transform()->position());
        out.rotations.push_back(o->transform()->rotation());
    }
    return out;
}

TEST(PhysicsContacts, TheSameSceneRunsTheSameTwice) {
    Outcome a = RunPile();
    Outcome b = RunPile();
    // Two empty logs would be equal too; the lower bound makes sure that the scene really produced
    // messages to compare.
    EXPECT_GT(a.log.size(), 40u);
    EXPECT_EQ(a.log, b.log);
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (size_t i = 0; i < a.positions.size(); ++i) {
        // Exact equality is intended. A tolerance would hide small differences in the order of the
        // calculations, which grow as the bodies keep colliding.
        EXPECT_EQ(a.positions[i], b.positions[i]) << i;  // bit for bit
        EXPECT_EQ(a.rotations[i], b.rotations[i]) << i;
    }
}

}  // namespace
}  // namespace velde
