#pragma once
// The built-in shaders, evaluated per vertex (the rasteriser interpolates the result and
// multiplies the texture in). See docs/shaders.md.

#include "engine/render/color.h"

#include <glm/glm.hpp>

#include <vector>

namespace velde {

class Material;
class MaterialPropertyBlock;
class Texture;

struct DirectionalLight {
    glm::vec3 direction;  // where the light travels (the light's forward)
    glm::vec3 color;      // colour × intensity
};

struct LightSet {
    Color ambient;
    std::vector<DirectionalLight> directional;
};

// Property lookups in order: the renderer's block, the material, the global values.
class ShadingInputs {
public:
    ShadingInputs(const Material& material, const MaterialPropertyBlock* block) : material_(material), block_(block) {}
    Color color(int id, Color fallback) const;
    float number(int id, float fallback) const;
    const Texture* texture(int id) const;

private:
    const Material& material_;
    const MaterialPropertyBlock* block_;
};

// Everything per draw that does not change per vertex.
struct ShadeSetup {
    int kind;  // ShaderKind
    Color tint;
    const Texture* texture = nullptr;
    glm::vec4 textureST{1, 1, 0, 0};
    // Lit and Outdoor.
    LightSet lights;
    // Outdoor.
    bool outdoorLight = false;
    glm::vec3 outdoorColor{0.0f};
    glm::vec3 boxMin{0.0f}, boxMax{0.0f};
    bool hasBox = false;
    glm::vec3 indoorLightPos{0.0f};
    float indoorAtten = 0.0f;
    float indoorDistance = 0.0f;
};

ShadeSetup PrepareShading(const Material& material, const MaterialPropertyBlock* block, const LightSet& lights);
// The colour of one vertex: world position and normal (normalised), the mesh's vertex colour.
Color ShadeVertex(const ShadeSetup& s, const glm::vec3& worldPos, const glm::vec3& worldNormal, const Color& vertexColor);

}  // namespace velde
