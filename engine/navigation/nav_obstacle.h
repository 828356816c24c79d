#pragma once
// NavMeshObstacle: a box or an upright cylinder that cuts a hole in the registered meshes while
// it is enabled on an active object and carving. The hole follows the object: a change of
// place, turn, size or shape cuts it again in the next fixed step, which rebuilds only the
// tiles it touches. Agents whose paths crossed the hole find new ones.

#include "engine/core/behaviour.h"

#include <glm/glm.hpp>

#include <memory>

namespace velde {

namespace detail {
struct ObstacleSlot;
class NavigationWorld;
}  // namespace detail

enum class NavMeshObstacleShape { Capsule = 0, Box = 1 };

class NavMeshObstacle : public Behaviour {
public:
    NavMeshObstacle();
    NavMeshObstacle(const NavMeshObstacle& other);
    ~NavMeshObstacle() override;

    void OnEnable() override;
    void OnDisable() override;

    NavMeshObstacleShape shape = NavMeshObstacleShape::Box;
    // In the object's space (scaled by its world scale): the centre, the box's size, the
    // cylinder's radius and height.
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;

    bool carving() const { return carving_; }
    void SetCarving(bool carving);

private:
    friend class detail::NavigationWorld;
    bool carving_ = false;
    std::shared_ptr<detail::ObstacleSlot> slot_;
};

}  // namespace velde
