#pragma once
// Shaders are built in and known by name (see docs/shaders.md); property names become small
// integer ids once, so per-draw lookups compare ints.

#include "engine/render/color.h"

#include <glm/glm.hpp>

#include <string>
#include <string_view>

namespace velde {

class Texture;

enum class ShaderKind { UnlitColor, UnlitTexture, Lit, Outdoor };

class Shader {
public:
    // "Unlit/Color", "Unlit/Texture", "Lit", "Outdoor"; null for another name.
    static const Shader* Find(std::string_view name);
    // The same id for the same name for the whole process; ids start at 1.
    static int PropertyToID(std::string_view name);
    static const std::string& PropertyName(int id);  // empty for an unknown id

    // Values every material sees unless its own or its renderer's block sets them.
    static void SetGlobalColor(std::string_view name, const Color& value);
    static void SetGlobalFloat(std::string_view name, float value);
    static void SetGlobalVector(std::string_view name, const glm::vec4& value);
    static Color GetGlobalColor(std::string_view name);
    static float GetGlobalFloat(std::string_view name);
    static glm::vec4 GetGlobalVector(std::string_view name);
    // Forgets every global value (tests).
    static void ClearGlobals();

    const std::string& name() const { return name_; }
    ShaderKind kind() const { return kind_; }

    Shader(std::string name, ShaderKind kind) : name_(std::move(name)), kind_(kind) {}

private:
    std::string name_;
    ShaderKind kind_;
};

// Ids of the properties the built-in shaders read.
struct ShaderIds {
    int color, mainTex, mainTexST, outdoorLight, outdoorLightIntensity, outdoorShadowIntensity, nearBottomLeft,
        farTopRight, indoorLightPos, indoorAtten, indoorLightDistance;
    static const ShaderIds& Get();
};

}  // namespace velde
