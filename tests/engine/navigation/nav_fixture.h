#pragma once
// A manual-clock engine and a small level built of one cube mesh: a 20 x 20 m floor, a wall
// across its middle, a ramp up to a platform, and a slab beyond a gap. Units: metres.
//
//   z
//   ^   floor x -10..10, z -10..10, top y = 0
//   |   wall x -0.5..0.5, z -6..6, 2 m high
//   |   ramp from (3, 0) up to (6, 1) along x, z -9..-5; platform x 6..9, z -9..-5, top y = 1
//   +--> x   slab x 11..15, z -3..3, top y = 0 (a 1 m gap after the floor's edge)

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/navigation/navigation.h"
#include "engine/render/mesh.h"

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velde::testing {

struct NavEngine {
    ManualClock* clock = new ManualClock;
    Engine engine{std::unique_ptr<Clock>(clock)};
    NavEngine() { NavMesh::ResetSettings(); }
    ~NavEngine() { NavMesh::ResetSettings(); }
    // Runs frames of exactly one fixed step each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(0.02);
            engine.RunFrame();
        }
    }
};

inline std::unique_ptr<Mesh> CubeMesh() {
    auto m = std::make_unique<Mesh>("Cube");
    const Mesh* cube = BuiltinMesh("Cube");
    m->vertices = cube->vertices;
    m->submeshes = cube->submeshes;
    return m;
}

// The unit cube moved to centre, turned by angle degrees about z and scaled to size.
inline NavMeshBuildSource Block(Mesh* cube, glm::vec3 centre, glm::vec3 size, float angle = 0.0f) {
    NavMeshBuildSource s;
    s.sourceObject = cube;
    s.transform = glm::translate(glm::mat4(1.0f), centre) * glm::rotate(glm::mat4(1.0f), glm::radians(angle), {0, 0, 1}) *
                  glm::scale(glm::mat4(1.0f), size);
    return s;
}

struct Level {
    std::unique_ptr<Mesh> cube = CubeMesh();
    // The ramp climbs 1 m over 3 m.
    static constexpr float kRampAngle = 18.434948822922f;  // atan(1/3)

    std::vector<NavMeshBuildSource> Sources(bool withWall = true) const {
        std::vector<NavMeshBuildSource> s;
        s.push_back(Block(cube.get(), {0, -0.1f, 0}, {20, 0.2f, 20}));  // floor
        if (withWall) s.push_back(Block(cube.get(), {0, 1, 0}, {1, 2, 12}));
        // The ramp's top face runs from (3, 0) to (6, 1): its centre lies 0.1 m below that
        // face's middle.
        const float a = glm::radians(kRampAngle);
        s.push_back(Block(cube.get(), glm::vec3(4.5f, 0.5f, -7) - 0.1f * glm::vec3(-std::sin(a), std::cos(a), 0),
                          {std::sqrt(10.0f), 0.2f, 4}, kRampAngle));
        s.push_back(Block(cube.get(), {7.5f, 0.5f, -7}, {3, 1, 4}));   // platform
        s.push_back(Block(cube.get(), {13, -0.1f, 0}, {4, 0.2f, 6}));  // slab beyond the gap
        return s;
    }
    static NavMeshBounds Volume() { return {{2.5f, 1, 0}, {30, 8, 24}}; }
};

}  // namespace velde::testing
