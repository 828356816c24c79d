/*
 * Checks and completes mesh data held as parallel per-vertex arrays and index lists. Validate
 * confirms that the arrays and indices agree, and RecalculateNormals relies on that, since it
 * indexes vertices without checking.
 */
#include "engine/render/mesh.h"

#include <fmt/format.h>

namespace velde {

Mesh::Mesh(std::string name, std::string assetPath) :
    Asset(std::move(name), std::string(kTypeName), std::move(assetPath), {}) {}

std::vector<uint32_t> Mesh::triangles() const {
    std::vector<uint32_t> all;
    for (const auto& s : submeshes) all.insert(all.end(), s.begin(), s.end());
    return all;
}

// Normals, texture coordinates and colours may each be empty, but otherwise need one entry per
// vertex. With 4 vertices the highest valid index is 3.
bool Mesh::Validate(std::string* error) const {
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    const size_t n = vertices.size();
    if (!normals.empty() && normals.size() != n) return fail("the normals do not match the vertices");
    if (!uv.empty() && uv.size() != n) return fail("the texture coordinates do not match the vertices");
    if (!colors.empty() && colors.size() != n) return fail("the colours do not match the vertices");
    for (size_t s = 0; s < submeshes.size(); ++s) {
        if (submeshes[s].size() % 3 != 0) return fail(fmt::format("submesh {0} is not made of whole triangles", s));
        for (uint32_t i : submeshes[s])
            if (i >= n) return fail(fmt::format("submesh {0} names vertex {1} of {2}", s, i, n));
    }
    return true;
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), glm::vec3(0.0f));
    for (const auto& s : submeshes)
        for (size_t t = 0; t + 2 < s.size(); t += 3) {
            const glm::vec3 a = vertices[s[t]], b = vertices[s[t + 1]], c = vertices[s[t + 2]];
            // Clockwise from the front in a left-handed frame: this cross product faces out.
            const glm::vec3 n = glm::cross(b - a, c - a);
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // larger triangles weigh more in a shared vertex's normal.
            for (int k = 0; k < 3; ++k) normals[s[t + k]] += n;
        }
    for (auto& n : normals) {
        const float len = glm::length(n);
        // Vertices without a usable triangle have a zero sum; they get an up vector instead of a
        // division by zero.
        n = len > 0.0f ? n / len : glm::vec3(0, 1, 0);
    }
}

}  // namespace velde
