#pragma once
// Behaviours that pass physical contacts on to the scripts, and the grid record scenes carry.

#include "engine/core/behaviour.h"
#include "engine/physics/physics_messages.h"

#include <glm/glm.hpp>

#include <string>

// 3D collisions and triggers: the other scene object.
class ColliderController : public velde::Behaviour, public velde::PhysicsMessages {
public:
    std::string _onCollisionEnter = "OnCollisionEnter";
    std::string _onCollisionExit = "OnCollisionExit";
    std::string _onTriggerEnter = "OnTriggerEnter";
    std::string _onTriggerExit = "OnTriggerExit";

    void OnCollisionEnter(const velde::Collision& collision) override;
    void OnCollisionExit(const velde::Collision& collision) override;
    void OnTriggerEnter(velde::Collider& other) override;
    void OnTriggerExit(velde::Collider& other) override;
};

// 2D collisions and triggers: the other scene object.
class Collider2DController : public velde::Behaviour, public velde::PhysicsMessages {
public:
    std::string _onCollisionEnter2D = "OnCollisionEnter2D";
    std::string _onCollisionExit2D = "OnCollisionExit2D";
    std::string _onTriggerEnter2D = "OnTriggerEnter2D";
    std::string _onTriggerExit2D = "OnTriggerExit2D";

    void OnCollisionEnter2D(const velde::Collision2D& collision) override;
    void OnCollisionExit2D(const velde::Collision2D& collision) override;
    void OnTriggerEnter2D(velde::Collider2D& other) override;
    void OnTriggerExit2D(velde::Collider2D& other) override;
};

// 3D collisions with "SceneObject"-layer objects, and 2D trigger overlaps of any layer.
class ItemCollisionController : public velde::Behaviour, public velde::PhysicsMessages {
public:
    std::string _onCollision = "OnCollision";
    std::string _onCollisionExit = "OnCollisionExit";
    std::string _onCollision3D = "OnCollision3D";
    std::string _onCollisionExit3D = "OnCollisionExit3D";
    int sceneObjectLayer = 0;

    void Start() override;
    void OnCollisionEnter(const velde::Collision& collision) override;
    void OnCollisionExit(const velde::Collision& collision) override;
    void OnTriggerEnter2D(velde::Collider2D& other) override;
    void OnTriggerExit2D(velde::Collider2D& other) override;
};

// A player-side trigger: a collider on the "Portal" layer entering it raises "OnPlayerPortal"
// with the portal's scene object.
class Portal : public velde::Behaviour, public velde::PhysicsMessages {
public:
    static inline std::string _onPlayerPortal = "OnPlayerPortal";
    int portalLayer = 0;

    void Start() override;
    void OnTriggerEnter(velde::Collider& other) override;
};

// The layout grid of a scene; carried by scene data, read by nothing in the framework.
class SceneGrid : public velde::Behaviour {
public:
    int32_t col = 10;
    int32_t row = 7;
    int32_t unit = 2;
    float gridY = 0.5002f;
    glm::vec3 startPoint{0.0f};
    int32_t _roadRow = 2;
};
