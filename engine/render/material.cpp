/*
 * Builds materials from JSON or in code and answers questions about their values. FromJson stores
 * numbers and vectors at once but keeps texture references as pending paths, so parsing needs no
 * loaded bundle. GetTexture later resolves a path, moves the result into values_ and drops the
 * pending entry. DefaultParticle and Default each hand out one shared instance, so edits to it
 * reach every user.
 */
#include "engine/render/material.h"

#include "engine/content/serialized_value.h"
#include "engine/core/log.h"
#include "engine/render/texture.h"

#include <fmt/format.h>

namespace velde {

namespace {

// Resolves {"$asset": ...} through the loaded bundles; no tree objects here.
class AssetOnlyContext : public FieldContext {
public:
    SceneObject* ResolveObject(std::string_view) override { return nullptr; }
};

}  // namespace

Material::Material(const Shader* shader, std::string name, std::string assetPath) :
    Asset(std::move(name), std::string(kTypeName), std::move(assetPath), {}),
    shader_(shader ? shader : Shader::Find("Lit")) {}

// A queue set explicitly wins. Otherwise alpha decides: 0.5 gives 3000, while an unset colour
// reads as white with alpha 1 and gives 2000.
int Material::renderQueue() const {
    if (render_queue_ >= 0) return render_queue_;
    return GetColor(ShaderIds::Get().color).a < 1.0f ? 3000 : 2000;
}

void Material::SetTexture(int id, Texture* t) {
    // The pending path has to go too, otherwise setting null would let GetTexture bring the old
    // reference back.
    std::erase_if(pending_, [id](const PendingRef& p) { return p.id == id; });
    values_.SetTexture(id, t);
}

const std::string* Material::PendingTexture(int id) const {
    for (const auto& p : pending_)
        if (p.id == id) return &p.path;
    return nullptr;
}

// A texture already in values_ comes first. A failed lookup keeps its pending entry, so the next
// call tries again once more bundles may be loaded.
Texture* Material::GetTexture(int id) const {
    if (Texture* t = values_.GetTexture(id)) return t;
    const std::string* path = PendingTexture(id);
    if (!path) return nullptr;
    AssetOnlyContext ctx;
    ctx.source = assetPath().empty() ? name() : assetPath();
    ctx.field = Shader::PropertyName(id);
    Texture* found = dynamic_cast<Texture*>(ctx.ResolveAsset(*path, Texture::kTypeName));
    if (found) {
        const_cast<PropertyValues&>(values_).SetTexture(id, found);
        // This destroys the string path points to, so path must not be used after it.
        std::erase_if(pending_, [id](const PendingRef& p) { return p.id == id; });
    }
    return found;
}

// Lists only references still pending; those resolved by GetTexture or replaced through SetTexture
// are no longer included.
std::vector<std::string> Material::textureReferences() const {
    std::vector<std::string> refs;
    for (const auto& p : pending_) refs.push_back(p.path);
    return refs;
}

std::unique_ptr<Material> Material::FromJson(std::string_view text, std::string name, std::string assetPath,
                                             std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Material> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // The false argument turns off parse exceptions; bad text comes back as a discarded value
    // instead.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    const auto shaderIt = j.find("shader");
    if (shaderIt == j.end() || !shaderIt->is_string()) return fail("\"shader\" must name a shader");
    const Shader* shader = Shader::Find(shaderIt->get<std::string>());
    if (!shader)
        return fail(fmt::format("unknown shader \"{0}\" (Unlit/Color, Unlit/Texture, Lit or Outdoor)",
                                shaderIt->get<std::string>()));
    auto m = std::make_unique<Material>(shader, std::move(name), std::move(assetPath));
    if (auto q = j.find("renderQueue"); q != j.end()) {
        if (!q->is_number_integer() || q->get<int64_t>() < 0 || q->get<int64_t>() > 5000)
            return fail("\"renderQueue\" must be a whole number from 0 to 5000");
        m->render_queue_ = q->get<int>();
    }
    if (auto props = j.find("properties"); props != j.end()) {
        if (!props->is_object()) return fail("\"properties\" must be an object");
        for (const auto& [key, value] : props->items()) {
            const int id = Shader::PropertyToID(key);
            if (value.is_number()) {
                m->values_.SetFloat(id, value.get<float>());
            } else if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
                // Three-element arrays keep the 1 in w: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
                glm::vec4 v(0, 0, 0, 1);
                for (size_t i = 0; i < value.size(); ++i) {
                    if (!value[i].is_number()) return fail(fmt::format("property {0}: expected numbers", key));
                    v[int(i)] = value[i].get<float>();
                }
                m->values_.SetVector(id, v);
            } else if (value.is_object() && value.size() == 1 && value.contains(kAssetReferenceKey) &&
                       value[std::string(kAssetReferenceKey)].is_string()) {
                m->pending_.push_back({id, value[std::string(kAssetReferenceKey)].get<std::string>()});
            } else if (value.is_null()) {
                // A null leaves the property unset, so the getters return their defaults.
                continue;
            } else {
                return fail(fmt::format(
                    "property {0}: expected a number, [r, g, b, a] or {{\"$asset\": path}}", key));
            }
        }
    }
    return m;
}

Material* Material::DefaultParticle() {
    static const auto m = [] {
        auto material = std::make_unique<Material>(Shader::Find("Unlit/Color"), "Default-Particle");
        // Needed because the unset colour has alpha 1, which would otherwise put this material in
        // queue 2000 with the opaque ones.
        material->SetRenderQueue(3000);
        return material;
    }();
    return m.get();
}

Material* Material::Default() {
    static const auto m = std::make_unique<Material>(Shader::Find("Lit"), "Default-Material");
    return m.get();
}

}  // namespace velde
