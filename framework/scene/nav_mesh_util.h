#pragma once
// Path queries for the scripts, over every area of the registered navigation meshes.

#include <glm/glm.hpp>

#include <vector>

namespace velde {
class Transform;
}

class NavMeshUtil {
public:
    // Whether the target can be walked to from src. A target that carves the mesh (an enabled
    // carving obstacle) is reached when one of eight points around it, radius + 1 away, can
    // be walked to and a ray of rayDis from rayHeight above the target towards that point
    // hits nothing of rayLayerMask.
    static bool HasPath(const glm::vec3& src, velde::Transform* targetTransform, float radius, float rayHeight, float rayDis,
                        int rayLayerMask);
    static bool IsNavMeshPathComplete(const glm::vec3& srcPos, const glm::vec3& tarPos);
    // The sum of the distances between the path's corners; 0 for fewer than two.
    static float GetNavMeshPathDistance(const glm::vec3& srcPos, const glm::vec3& tarPos);
    static std::vector<glm::vec3> GetNavMeshPathCorners(const glm::vec3& srcPos, const glm::vec3& tarPos);
};
