/*
 * Works out shading in two steps. PrepareShading resolves the properties of a draw through
 * ShadingInputs into a plain ShadeSetup; ShadeVertex then computes a vertex colour from that setup
 * with no further lookups. Unlit kinds stop at tint times vertex colour, while Lit and Outdoor
 * multiply it by ambient plus directional light. The setup holds its own copy of the lights but a
 * bare pointer to the texture, so the texture must outlive it.
 */
#include "engine/render/shading.h"

#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

#include <algorithm>

namespace velde {

namespace detail {
const PropertyValues& GlobalShaderValues();
}

Color ShadingInputs::color(int id, Color fallback) const {
    if (block_)
        if (auto v = block_->values().GetVector(id)) return *v;
    if (auto v = material_.values().GetVector(id)) return *v;
    if (auto v = detail::GlobalShaderValues().GetVector(id)) return *v;
    return fallback;
}

float ShadingInputs::number(int id, float fallback) const {
    if (block_)
        if (auto v = block_->values().GetFloat(id)) return *v;
    if (auto v = material_.values().GetFloat(id)) return *v;
    if (auto v = detail::GlobalShaderValues().GetFloat(id)) return *v;
    return fallback;
}

// A null texture in the block counts as unset and falls through to the material, then to the
// globals; the result is null when none of them has one.
const Texture* ShadingInputs::texture(int id) const {
    if (block_)
        if (Texture* t = block_->values().GetTexture(id)) return t;
    if (Texture* t = material_.GetTexture(id)) return t;
    return detail::GlobalShaderValues().GetTexture(id);
}

ShadeSetup PrepareShading(const Material& material, const MaterialPropertyBlock* block, const LightSet& lights) {
    const ShaderIds& ids = ShaderIds::Get();
    ShadingInputs in(material, block);
    ShadeSetup s;
    s.kind = int(material.shader()->kind());
    s.tint = in.color(ids.color, Color(1.0f));
    if (s.kind != int(ShaderKind::UnlitColor)) {
        s.texture = in.texture(ids.mainTex);
        s.textureST = in.color(ids.mainTexST, glm::vec4(1, 1, 0, 0));
    }
    s.lights = lights;
    if (s.kind == int(ShaderKind::Outdoor)) {
        // A negative colour marks "not set", so an outdoor light set to black still counts as set.
        const Color none(-1.0f);
        const Color outdoor = in.color(ids.outdoorLight, none);
        if (outdoor != none) {
            s.outdoorLight = true;
            s.outdoorColor = glm::vec3(outdoor) * in.number(ids.outdoorLightIntensity, 1.0f);
        }
        // The corners may come in either order on each axis: (2,0,5) and (0,3,1) give min (0,0,1)
        // and max (2,3,5).
        const glm::vec3 a(in.color(ids.nearBottomLeft, glm::vec4(0))), b(in.color(ids.farTopRight, glm::vec4(0)));
        s.boxMin = glm::min(a, b);
        s.boxMax = glm::max(a, b);
        // Strict on each axis, so a flat box, or corners left unset at zero, makes no indoor
        // region.
        s.hasBox = s.boxMin.x < s.boxMax.x && s.boxMin.y < s.boxMax.y && s.boxMin.z < s.boxMax.z;
        s.indoorLightPos = glm::vec3(in.color(ids.indoorLightPos, glm::vec4(0)));
        s.indoorAtten = in.number(ids.indoorAtten, 0.0f);
        s.indoorDistance = in.number(ids.indoorLightDistance, 0.0f);
    }
    return s;
}

Color ShadeVertex(const ShadeSetup& s, const glm::vec3& worldPos, const glm::vec3& n, const Color& vertexColor) {
    const Color base = s.tint * vertexColor;
    const auto kind = ShaderKind(s.kind);
    if (kind == ShaderKind::UnlitColor || kind == ShaderKind::UnlitTexture) return base;
    glm::vec3 light = glm::vec3(s.lights.ambient);
    auto directional = [&](float scale, const glm::vec3* colorOverride) {
        for (size_t i = 0; i < s.lights.directional.size(); ++i) {
            const DirectionalLight& l = s.lights.directional[i];
            // The direction is the way the light travels, hence the minus: light going (0,-1,0)
            // onto a normal (0,1,0) gives 1, and surfaces facing away get 0.
            const float ndotl = std::max(0.0f, -glm::dot(n, l.direction));
            // The outdoor colour replaces that of the first light; later lights keep theirs.
            const glm::vec3 c = colorOverride && i == 0 ? *colorOverride : l.color;
            light += c * (ndotl * scale);
        }
    };
    if (kind == ShaderKind::Lit) {
        directional(1.0f, nullptr);
    } else {
        const bool indoor = s.hasBox && glm::all(glm::greaterThanEqual(worldPos, s.boxMin)) &&
                            glm::all(glm::lessThanEqual(worldPos, s.boxMax));
        if (indoor) {
            // Inside the box the sun comes through as a light at the indoor position, fading with distance.
            const float d = glm::distance(worldPos, s.indoorLightPos);
            // With indoorAtten 0.5 at distance 2 this is 1 / (1 + 2), a third; with indoorAtten 0
            // there is no gradual fading, just the cut-off below if a distance is set.
            float atten = 1.0f / (1.0f + s.indoorAtten * d * d);
            if (s.indoorDistance > 0.0f && d > s.indoorDistance) atten = 0.0f;
            directional(atten, nullptr);
        } else if (s.outdoorLight && s.lights.directional.empty()) {
            light += s.outdoorColor * std::max(0.0f, n.y);  // no sun in the scene: from straight above
        } else {
            directional(1.0f, s.outdoorLight ? &s.outdoorColor : nullptr);
        }
    }
    // Light scales the colour but leaves alpha alone, and sums above 1 are not clamped here.
    return Color(glm::vec3(base) * light, base.a);
}

}  // namespace velde
