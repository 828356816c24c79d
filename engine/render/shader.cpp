/*
 * Keeps process-wide tables, built on first use: the built-in shaders, the property names with
 * their ids, and the global values. The global setters and getters turn a name into an id through
 * PropertyToID before they touch the value store. Shading reads the same store through
 * detail::GlobalShaderValues, as the last place to look after the block and the material.
 * ShaderIds resolves the built-in names once.
 */
#include "engine/render/shader.h"

#include "engine/render/property_values.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velde {

namespace {

struct PropertyNames {
    std::unordered_map<std::string, int> ids;
    // Slot 0 holds the empty string, so the first real name gets id 1 and PropertyName has
    // something to return for an unknown id.
    std::vector<std::string> names{std::string()};
};

PropertyNames& Names() {
    static PropertyNames names;
    return names;
}

PropertyValues& Globals() {
    static PropertyValues globals;
    return globals;
}

}  // namespace

const Shader* Shader::Find(std::string_view name) {
    static const std::array<Shader, 4> shaders{{{"Unlit/Color", ShaderKind::UnlitColor},
                                                {"Unlit/Texture", ShaderKind::UnlitTexture},
                                                {"Lit", ShaderKind::Lit},
                                                {"Outdoor", ShaderKind::Outdoor}}};
    for (const auto& s : shaders)
        if (s.name() == name) return &s;
    return nullptr;
}

int Shader::PropertyToID(std::string_view name) {
    auto& n = Names();
    // The size is read before the name is appended, so a new id is the index the name lands on:
    // with three entries stored, the next name gets 3 and goes into names[3].
    auto [it, added] = n.ids.try_emplace(std::string(name), int(n.names.size()));
    if (added) n.names.emplace_back(name);
    return it->second;
}

const std::string& Shader::PropertyName(int id) {
    auto& n = Names();
    return id > 0 && size_t(id) < n.names.size() ? n.names[size_t(id)] : n.names[0];
}

void Shader::SetGlobalColor(std::string_view name, const Color& value) { Globals().SetVector(PropertyToID(name), value); }
void Shader::SetGlobalFloat(std::string_view name, float value) { Globals().SetFloat(PropertyToID(name), value); }
void Shader::SetGlobalVector(std::string_view name, const glm::vec4& value) {
    Globals().SetVector(PropertyToID(name), value);
}
// Reading an unset name gives zeros, and still registers the name.
Color Shader::GetGlobalColor(std::string_view name) { return Globals().GetVector(PropertyToID(name)).value_or(Color(0)); }
float Shader::GetGlobalFloat(std::string_view name) { return Globals().GetFloat(PropertyToID(name)).value_or(0.0f); }
glm::vec4 Shader::GetGlobalVector(std::string_view name) {
    return Globals().GetVector(PropertyToID(name)).value_or(glm::vec4(0));
}
void Shader::ClearGlobals() { Globals().Clear(); }

namespace detail {
const PropertyValues& GlobalShaderValues() { return Globals(); }
}  // namespace detail

const ShaderIds& ShaderIds::Get() {
    // The values fill the fields by position and are all ints, so a changed order here or in the
    // struct would compile and mix up the properties.
    static const ShaderIds ids{Shader::PropertyToID("_Color"),
                               Shader::PropertyToID("_MainTex"),
                               Shader::PropertyToID("_MainTex_ST"),
                               Shader::PropertyToID("_OutdoorLight"),
                               Shader::PropertyToID("_OutdoorLightIntensity"),
                               Shader::PropertyToID("_OutdoorShadowIntensity"),
                               Shader::PropertyToID("_wNearBottomLeft"),
                               Shader::PropertyToID("_wFarTopRight"),
                               Shader::PropertyToID("_IndoorLightPos"),
                               Shader::PropertyToID("_IndoorAtten"),
                               Shader::PropertyToID("_IndoorLightDistance")};
    return ids;
}

}  // namespace velde
