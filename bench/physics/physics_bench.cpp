// Ray queries and fixed steps of the physics against Bullet's own calls on the same world.
//
//   RaycastAll/*   Physics::RaycastAll            vs  BulletRayTest/*  btCollisionWorld::rayTest
//   FixedStep      PhysicsWorld::Step (push, step, pull, contacts, messages)
//                                                 vs  BulletStep       stepSimulation alone

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace velde {
namespace {

// Times engine ray queries and steps, and then Bullet alone, on worlds built by the same helpers.
// A builder returns a Scene that the benchmark holds until it ends, because the Scene holds the
// engine its objects were made under. The Bullet variants reach the underlying world through
// PhysicsWorld::Get(false)->bullet(), so colliders are still set up by the engine. Fixed random
// seeds give both ray benchmarks the same boxes and rays, which keeps their hit counts comparable.
// In Scene, clock must stay declared before engine, whose initializer takes ownership of that raw
// pointer.
struct Scene {
    ManualClock* clock = new ManualClock;
    Engine engine{std::unique_ptr<Clock>(clock)};
};

// 10,000 boxes of varied sizes and heights on a 100 x 100 grid, 2 m apart.
std::unique_ptr<Scene> GridOfColliders() {
    auto s = std::make_unique<Scene>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> size(0.5f, 1.8f), height(0.0f, 4.0f);
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            SceneObject* o = SceneObject::Create("c");
            o->transform()->SetPosition({i * 2.0f, height(rng), j * 2.0f});
            // Braced arguments are evaluated left to right, so the draws land on the same axes in
            // both ray benchmarks.
            o->AddComponent<BoxCollider>()->SetSize({size(rng), size(rng), size(rng)});
        }
    return s;
}

struct Ray {
    glm::vec3 from, dir;
};

// Down onto the grid (about one hit each) or across it along a row (about 60 hits each).
std::vector<Ray> Rays(bool across) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(0.0f, 198.0f), row(0.0f, 99.0f);
    std::vector<Ray> rays;
    for (int i = 0; i < 256; ++i) {
        if (across) {
            // Rounds to a whole row, then shifts 0.1 off its centre line: 41.6 becomes row 42 and
            // z = 84.1. The thinnest box reaches 0.25 from its centre, so the shift never misses a
            // row sideways; only box height decides a hit.
            float z = std::round(row(rng)) * 2.0f + 0.1f;
            rays.push_back({{-10.0f, 1.5f, z}, {1, 0, 0}});
        } else {
            rays.push_back({{at(rng), 50.0f, at(rng)}, {0, -1, 0}});
        }
    }
    return rays;
}

// Long enough for both kinds of ray: across, from x = -10 to 290, past the last column at 198;
// down, from y = 50 to -250.
constexpr float kRayLength = 300.0f;

void RaycastAll(benchmark::State& state) {
    auto scene = GridOfColliders();
    auto rays = Rays(state.range(0) != 0);
    size_t hits = 0, i = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 256 rays, so iteration 256 uses ray 0 again. It works
        // only while the ray count is a power of two and matches the mask.
        const Ray& r = rays[i++ & 255];
        auto found = Physics::RaycastAll(r.from, r.dir, kRayLength, Physics::kAllLayers);
        hits += found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(RaycastAll)->Arg(0)->Arg(1)->ArgName("across");

void BulletRayTest(benchmark::State& state) {
    auto scene = GridOfColliders();
    auto rays = Rays(state.range(0) != 0);
    auto& world = detail::PhysicsWorld::Get(false)->bullet();
    size_t hits = 0, i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i++ & 255];
        btVector3 from(r.from.x, r.from.y, r.from.z);
        // Bullet takes a segment's two end points, not a direction and length. The directions are
        // unit vectors, so the segment is exactly kRayLength long.
        glm::vec3 end = r.from + r.dir * kRayLength;
        btVector3 to(end.x, end.y, end.z);
        // Built anew for each ray because this callback appends its hits; a reused one would carry
        // over those of earlier rays.
        btCollisionWorld::AllHitsRayResultCallback cb(from, to);
        world.rayTest(from, to, cb);
        hits += cb.m_collisionObjects.size();
        benchmark::DoNotOptimize(cb.m_hitFractions.size());
    }
    state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BulletRayTest)->Arg(0)->Arg(1)->ArgName("across");

// Adds enter, stay and exit messages into one shared total. The handlers dereference count
// unchecked, so it must be set before the first step, and the integer it points to must outlive
// the stepping.
struct ContactCounter : Behaviour, PhysicsMessages {
    int64_t* count = nullptr;
    void OnCollisionEnter(const Collision&) override { ++*count; }
    void OnCollisionStay(const Collision&) override { ++*count; }
    void OnCollisionExit(const Collision&) override { ++*count; }
};

// 1,000 dynamic boxes standing in 10 x 10 columns of 10 on a floor, every one with a
// behaviour that takes contact messages; kept awake so every step does the same work.
std::unique_ptr<Scene> Stacks(int64_t* messages) {
    auto s = std::make_unique<Scene>();
    SceneObject* floor = SceneObject::Create("floor");
    // With a height of 1 the floor's top lies at y = 0. It spans -10 to 30 in x and z, well beyond
    // the columns at 0 to 18.
    floor->transform()->SetPosition({10, -0.5f, 10});
    floor->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 10; ++k) {
                SceneObject* o = SceneObject::Create("b");
                o->transform()->SetPosition({i * 2.0f, 0.5f + k * 1.0f, j * 2.0f});
                o->AddComponent<BoxCollider>();
                o->AddComponent<Rigidbody>();
                o->AddComponent<ContactCounter>()->count = messages;
            }
    // Done before the settling steps, since Bullet could otherwise put resting boxes to sleep
    // during that simulated second (50 steps of 0.02).
    auto& world = detail::PhysicsWorld::Get(false)->bullet();
    for (int i = 0; i < world.getNumCollisionObjects(); ++i)
        world.getCollisionObjectArray()[i]->setActivationState(DISABLE_DEACTIVATION);
    // Let the stacks settle first.
    for (int i = 0; i < 50; ++i) detail::PhysicsWorld::Get(false)->Step(0.02f);
    return s;
}

void FixedStep(benchmark::State& state) {
    int64_t messages = 0;
    auto scene = Stacks(&messages);
    auto world = detail::PhysicsWorld::Get(false);
    // Drops the messages counted while the stacks settled, so the average covers the timed steps
    // only.
    messages = 0;
    for (auto _ : state) world->Step(0.02f);
    state.counters["messages/step"] = benchmark::Counter(double(messages) / double(state.iterations()));
}
BENCHMARK(FixedStep)->Unit(benchmark::kMillisecond);

void BulletStep(benchmark::State& state) {
    int64_t messages = 0;
    auto scene = Stacks(&messages);
    auto& world = detail::PhysicsWorld::Get(false)->bullet();
    // With zero as the maximum substep count, Bullet advances by the whole 0.02 in one step
    // instead of splitting it into fixed substeps.
    for (auto _ : state) world.stepSimulation(0.02f, 0);
}
BENCHMARK(BulletStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velde
