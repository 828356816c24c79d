#pragma once
// Materials: a built-in shader and its property values. Stored as a small JSON entry:
//   {"shader": "Lit", "renderQueue": 2000,
//    "properties": {"_Color": [1, 0.5, 0, 1], "_MainTex": {"$asset": "Assets/Art/Crate.png"},
//                   "_MainTex_ST": [1, 1, 0, 0], "_Glossiness": 0.5}}
// Colours and vectors are arrays of four numbers (three for a colour: alpha 1), floats numbers,
// textures {"$asset": ...} references resolved from loaded bundles when first drawn.
// A material whose queue is 2500 or more (by default: when "_Color" has alpha below 1) is
// drawn after the opaque ones, back to front, blended.

#include "engine/content/asset.h"
#include "engine/render/property_values.h"
#include "engine/render/shader.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velde {

class Texture;

class Material : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.Material";
    explicit Material(const Shader* shader, std::string name = "Material", std::string assetPath = {});

    // Null with the reason in *error when the JSON is not a material.
    static std::unique_ptr<Material> FromJson(std::string_view text, std::string name, std::string assetPath,
                                              std::string* error);

    const Shader* shader() const { return shader_; }
    void SetShader(const Shader* shader) { if (shader) shader_ = shader; }
    int renderQueue() const;
    void SetRenderQueue(int queue) { render_queue_ = queue; }

    Color color() const { return GetColor(ShaderIds::Get().color); }
    void SetColor(const Color& c) { SetColor(ShaderIds::Get().color, c); }
    Texture* mainTexture() const { return GetTexture(ShaderIds::Get().mainTex); }
    void SetMainTexture(Texture* t) { SetTexture(ShaderIds::Get().mainTex, t); }

    void SetColor(int id, const Color& c) { values_.SetVector(id, c); }
    void SetVector(int id, const glm::vec4& v) { values_.SetVector(id, v); }
    void SetFloat(int id, float v) { values_.SetFloat(id, v); }
    void SetTexture(int id, Texture* t);
    void SetColor(std::string_view name, const Color& c) { SetColor(Shader::PropertyToID(name), c); }
    void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    void SetVector(std::string_view name, const glm::vec4& v) { SetVector(Shader::PropertyToID(name), v); }
    void SetTexture(std::string_view name, Texture* t) { SetTexture(Shader::PropertyToID(name), t); }
    // White / 0 / null when unset.
    Color GetColor(int id) const { return values_.GetVector(id).value_or(Color(1.0f)); }
    float GetFloat(int id) const { return values_.GetFloat(id).value_or(0.0f); }
    glm::vec4 GetVector(int id) const { return values_.GetVector(id).value_or(glm::vec4(0.0f)); }
    // Resolves a stored {"$asset": ...} reference the first time it is asked for.
    Texture* GetTexture(int id) const;
    bool HasProperty(int id) const { return values_.Has(id) || PendingTexture(id) != nullptr; }

    const PropertyValues& values() const { return values_; }
    // The {"$asset": ...} paths the material names (for the content tool).
    std::vector<std::string> textureReferences() const;

    // The material lines and particles draw with when they name none: unlit vertex colours, blended.
    static Material* DefaultParticle();
    // The material a renderer without one draws with: lit white.
    static Material* Default();

private:
    struct PendingRef {
        int id;
        std::string path;
    };
    const std::string* PendingTexture(int id) const;

    const Shader* shader_;
    int render_queue_ = -1;  // -1: from the colour's alpha
    PropertyValues values_;
    mutable std::vector<PendingRef> pending_;
};

// Per-renderer overrides of material values; renderers copy a block in and out.
class MaterialPropertyBlock {
public:
    void SetColor(int id, const Color& c) { values_.SetVector(id, c); }
    void SetVector(int id, const glm::vec4& v) { values_.SetVector(id, v); }
    void SetFloat(int id, float v) { values_.SetFloat(id, v); }
    void SetTexture(int id, Texture* t) { values_.SetTexture(id, t); }
    void SetColor(std::string_view name, const Color& c) { SetColor(Shader::PropertyToID(name), c); }
    void SetVector(std::string_view name, const glm::vec4& v) { SetVector(Shader::PropertyToID(name), v); }
    void SetFloat(std::string_view name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    void SetTexture(std::string_view name, Texture* t) { SetTexture(Shader::PropertyToID(name), t); }
    // Zeros / null when unset.
    Color GetColor(int id) const { return values_.GetVector(id).value_or(Color(0.0f)); }
    glm::vec4 GetVector(int id) const { return values_.GetVector(id).value_or(glm::vec4(0.0f)); }
    float GetFloat(int id) const { return values_.GetFloat(id).value_or(0.0f); }
    Texture* GetTexture(int id) const { return values_.GetTexture(id); }
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    glm::vec4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    bool HasProperty(int id) const { return values_.Has(id); }
    bool isEmpty() const { return values_.empty(); }
    void Clear() { values_.Clear(); }

    const PropertyValues& values() const { return values_; }

private:
    PropertyValues values_;
};

}  // namespace velde
