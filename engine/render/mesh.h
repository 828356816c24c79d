#pragma once
// Meshes: triangle lists with positions, normals, texture coordinates and optional colours.
// Built-in meshes are named "builtin:Cube", "builtin:Quad", "builtin:Plane", "builtin:Sphere";
// mesh assets come from Wavefront .obj entries.

#include "engine/content/asset.h"
#include "engine/render/color.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class Mesh : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.Mesh";
    explicit Mesh(std::string name = "Mesh", std::string assetPath = {});

    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;  // empty: flat normals from the triangles
    std::vector<glm::vec2> uv;       // empty: (0, 0)
    std::vector<Color> colors;       // empty: white
    // One index list per submesh; each three indices make a triangle (clockwise seen from
    // the front, as the engine's left-handed frame has it).
    std::vector<std::vector<uint32_t>> submeshes;

    int vertexCount() const { return int(vertices.size()); }
    int subMeshCount() const { return int(submeshes.size()); }
    // The indices of every submesh, in order.
    std::vector<uint32_t> triangles() const;
    // False (with the reason) when an index is out of range or a list is not whole triangles.
    bool Validate(std::string* error) const;
    void RecalculateNormals();
};

// The built-in mesh of that name ("Cube", "Quad", "Plane", "Sphere", with or without the
// "builtin:" prefix); null when there is none. Shared, never destroyed.
const Mesh* BuiltinMesh(std::string_view name);
inline constexpr std::string_view kBuiltinMeshPrefix = "builtin:";

// Reads a Wavefront .obj text (v, vt, vn, f with any of the v/vt/vn forms and negative
// indices, polygons fanned into triangles, "usemtl" or "g" starting a new submesh); false with a
// reason naming the line otherwise.
bool ParseObj(std::string_view text, Mesh& out, std::string* error);

}  // namespace velde
