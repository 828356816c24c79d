/*
 * Runs path searches over the navigation mesh and boils each result down to a yes or no, a length
 * or a list of corners. Each query calculates its path afresh and keeps nothing between calls. The
 * plain queries go through PathOf, while HasPath uses CompletePath, either for the target itself
 * or, when the target carves the mesh, for points around it.
 */
#include "framework/scene/nav_mesh_util.h"

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/navigation/nav_obstacle.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"

namespace {

bool CompletePath(const glm::vec3& from, const glm::vec3& to) {
    velde::NavMeshPath path;
    return velde::NavMesh::CalculatePath(from, to, velde::NavMesh::kAllAreas, path) &&
           path.status == velde::NavMeshPathStatus::PathComplete;
}

velde::NavMeshPath PathOf(const glm::vec3& from, const glm::vec3& to) {
    velde::NavMeshPath path;
    velde::NavMesh::CalculatePath(from, to, velde::NavMesh::kAllAreas, path);
    return path;
}

}  // namespace

bool NavMeshUtil::HasPath(const glm::vec3& src, velde::Transform* targetTransform, float radius, float rayHeight, float rayDis,
                          int rayLayerMask) {
    if (!targetTransform) return false;
    const glm::vec3 t = targetTransform->position();
    velde::NavMeshObstacle* obstacle = targetTransform->GetComponent<velde::NavMeshObstacle>();
    if (!obstacle || !obstacle->enabled() || !obstacle->carving()) return CompletePath(src, t);
    // With radius 0.5, r is 1.5: the four straight points lie 1.5 from the target and the four
    // diagonal ones about 2.12, since r is applied to each axis.
    const float r = radius + 1.0f;
    const glm::vec3 offsets[8] = {{r, 0, 0}, {r, 0, r}, {r, 0, -r}, {-r, 0, 0}, {-r, 0, r}, {-r, 0, -r}, {0, 0, r}, {0, 0, -r}};
    for (const glm::vec3& o : offsets) {
        if (!CompletePath(src, t + o)) continue;
        // The offsets have no height, so the ray runs level from above the target outwards.
        const glm::vec3 from(t.x, t.y + rayHeight, t.z);
        if (!velde::Physics::Raycast(from, glm::normalize(o), nullptr, rayDis, rayLayerMask)) return true;
    }
    return false;
}

bool NavMeshUtil::IsNavMeshPathComplete(const glm::vec3& srcPos, const glm::vec3& tarPos) {
    return PathOf(srcPos, tarPos).status == velde::NavMeshPathStatus::PathComplete;
}

float NavMeshUtil::GetNavMeshPathDistance(const glm::vec3& srcPos, const glm::vec3& tarPos) {
    const velde::NavMeshPath path = PathOf(srcPos, tarPos);
    // The status is not looked at, so a partial path reports the length of the part it has.
    return path.corners.size() < 2 ? 0.0f : path.Length();
}

std::vector<glm::vec3> NavMeshUtil::GetNavMeshPathCorners(const glm::vec3& srcPos, const glm::vec3& tarPos) {
    return PathOf(srcPos, tarPos).corners;
}
