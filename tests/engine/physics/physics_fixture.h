/*
 * Gives the physics tests an engine whose time moves only when they say so, and a way to read
 * physics messages as text. A test makes a PhysicsEngine first, places objects, attaches recorders
 * with Record and then calls Steps. The recorders append to a vector owned by the test.
 */
#pragma once
// A manual-clock engine and a behaviour that writes every physics message into a log.

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/rigidbody.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace velde::testing {

// The engine owns the clock through the unique_ptr; the raw pointer only keeps it reachable for
// Steps. The clock must be declared before the engine, whose initializer uses it.
struct PhysicsEngine {
    ManualClock* clock = new ManualClock;
    Engine engine{std::unique_ptr<Clock>(clock)};
    PhysicsEngine() { Physics::ResetLayerCollisionMatrix(); }
    ~PhysicsEngine() { Physics::ResetLayerCollisionMatrix(); }
    // Runs frames of exactly one fixed step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(0.02);
            engine.RunFrame();
        }
    }
};

// Each line reads "receiver message other@frame", such as "box CollisionEnter floor@12". Stays are
// left out by default, as they would fill the log; there is no 2D stay entry.
struct Recorder : Behaviour, PhysicsMessages {
    std::vector<std::string>* log = nullptr;
    bool stays = false;  // also log stay messages
    void Write(const char* what, const SceneObject* other) {
        if (log) log->push_back(fmt::format("{0} {1} {2}@{3}", sceneObject()->name(), what, other ? other->name() : "?", Time::frameCount()));
    }
    void OnCollisionEnter(const Collision& c) override { Write("CollisionEnter", c.sceneObject()); }
    void OnCollisionStay(const Collision& c) override {
        if (stays) Write("CollisionStay", c.sceneObject());
    }
    void OnCollisionExit(const Collision& c) override { Write("CollisionExit", c.sceneObject()); }
    void OnTriggerEnter(Collider& c) override { Write("TriggerEnter", c.sceneObject()); }
    void OnTriggerStay(Collider& c) override {
        if (stays) Write("TriggerStay", c.sceneObject());
    }
    void OnTriggerExit(Collider& c) override { Write("TriggerExit", c.sceneObject()); }
    void OnCollisionEnter2D(const Collision2D& c) override { Write("CollisionEnter2D", c.sceneObject()); }
    void OnCollisionExit2D(const Collision2D& c) override { Write("CollisionExit2D", c.sceneObject()); }
    void OnTriggerEnter2D(Collider2D& c) override { Write("TriggerEnter2D", c.sceneObject()); }
    void OnTriggerExit2D(Collider2D& c) override { Write("TriggerExit2D", c.sceneObject()); }
};

inline SceneObject* MakeBox(const std::string& name, const glm::vec3& position, const glm::vec3& size = glm::vec3(1.0f)) {
    SceneObject* o = SceneObject::Create(name);
    o->transform()->SetPosition(position);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
}

// Only the log's address is stored, so the vector must stay alive while messages can still arrive.
inline Recorder* Record(SceneObject* o, std::vector<std::string>& log, bool stays = false) {
    auto* r = o->AddComponent<Recorder>();
    r->log = &log;
    r->stays = stays;
    return r;
}

}  // namespace velde::testing
