// The built-in meshes: a unit cube, a unit quad facing -z, a 10x10 plane facing up and a
// sphere of diameter 1, all centred on the origin.

#include "engine/render/mesh.h"

#include <glm/gtc/constants.hpp>

#include <memory>

namespace velde {

namespace {

// A quad from four corners in clockwise order seen from the front.
void AddQuad(Mesh& m, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 normal) {
    // Taken before the insert, so it is the index of corner a. The caller must already have
    // created submesh 0.
    const auto base = uint32_t(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.normals.insert(m.normals.end(), 4, normal);
    // Follows the corner order bottom-left, top-left, top-right, bottom-right, with v growing
    // upwards.
    m.uv.insert(m.uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // Two clockwise triangles share the a-c diagonal; with base 4 the indices are 4, 5, 6 and 4,
    // 6, 7.
    m.submeshes[0].insert(m.submeshes[0].end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Faces do not share corners, because each corner needs a different normal per face. That makes 24
// vertices and 36 indices.
std::unique_ptr<Mesh> MakeCube() {
    auto m = std::make_unique<Mesh>("Cube");
    m->submeshes.resize(1);
    const float h = 0.5f;
    // Each face: bottom-left, top-left, top-right, bottom-right seen from outside.
    AddQuad(*m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});  // front (-z)
    // Seen from behind, left and right swap, so the bottom-left corner is at +x.
    AddQuad(*m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});      // back (+z)
    AddQuad(*m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});  // left
    AddQuad(*m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});      // right
    AddQuad(*m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});      // top
    AddQuad(*m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});  // bottom
    return m;
}

std::unique_ptr<Mesh> MakeQuad() {
    auto m = std::make_unique<Mesh>("Quad");
    m->submeshes.resize(1);
    AddQuad(*m, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
    return m;
}

std::unique_ptr<Mesh> MakePlane() {
    auto m = std::make_unique<Mesh>("Plane");
    m->submeshes.resize(1);
    const int cells = 10;
    // The bounds are inclusive: 10 cells need 11 points a side, 121 vertices in all, with x and z
    // running from -5 to 5.
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            m->vertices.push_back({float(x) - 5.0f, 0.0f, float(z) - 5.0f});
            m->normals.push_back({0, 1, 0});
            m->uv.push_back({float(x) / cells, float(z) / cells});
        }
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            // a is the cell's corner and b the point one row further along +z. For x = 2, z = 1, a
            // is 13 and b is 24, giving triangles 13, 24, 25 and 13, 25, 14, clockwise from above.
            const uint32_t a = uint32_t(z * (cells + 1) + x), b = a + uint32_t(cells + 1);
            m->submeshes[0].insert(m->submeshes[0].end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

std::unique_ptr<Mesh> MakeSphere() {
    auto m = std::make_unique<Mesh>("Sphere");
    m->submeshes.resize(1);
    const int rings = 16, segments = 24;
    // Rings climb from the bottom pole at r = 0 to the top pole at r = 16.
    for (int r = 0; r <= rings; ++r) {
        const float v = float(r) / rings, phi = v * glm::pi<float>();
        // The last segment repeats the position of the first so that the seam can hold both ends
        // of the texture; each ring therefore has 25 vertices.
        for (int s = 0; s <= segments; ++s) {
            const float u = float(s) / segments, theta = u * glm::two_pi<float>();
            // This has length 1, so it serves as the normal and, halved, as the position on a
            // sphere of radius 0.5.
            const glm::vec3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            m->vertices.push_back(n * 0.5f);
            m->normals.push_back(n);
            m->uv.push_back({1.0f - u, v});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Same cell layout as the plane, with 25 vertices to a row. In the rings touching the
            // poles, one triangle of each cell collapses to practically no area.
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            m->submeshes[0].insert(m->submeshes[0].end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    return m;
}

}  // namespace

// The first call builds all four meshes, whichever name is asked for. Later calls return the same
// pointers, and names are case-sensitive.
const Mesh* BuiltinMesh(std::string_view name) {
    if (name.starts_with(kBuiltinMeshPrefix)) name.remove_prefix(kBuiltinMeshPrefix.size());
    static const auto cube = MakeCube();
    static const auto quad = MakeQuad();
    static const auto plane = MakePlane();
    static const auto sphere = MakeSphere();
    if (name == "Cube") return cube.get();
    if (name == "Quad") return quad.get();
    if (name == "Plane") return plane.get();
    if (name == "Sphere") return sphere.get();
    return nullptr;
}

}  // namespace velde
