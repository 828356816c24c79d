#pragma once
// Light: the rasteriser lights with directional lights (colour × intensity along the light's
// forward) plus the ambient colour; point and spot lights are kept for the scripts.

#include "engine/core/behaviour.h"
#include "engine/core/enum_description.h"
#include "engine/render/color.h"

#include <vector>

namespace velde {

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };
template <>
struct EnumDescription<LightType> {
    static constexpr EnumEntry<LightType> entries[] = {{LightType::Spot, "Spot"},
                                                       {LightType::Directional, "Directional"},
                                                       {LightType::Point, "Point"},
                                                       {LightType::Area, "Area"}};
};
template <>
struct EnumDescription<LightShadows> {
    static constexpr EnumEntry<LightShadows> entries[] = {
        {LightShadows::None, "None"}, {LightShadows::Hard, "Hard"}, {LightShadows::Soft, "Soft"}};
};

class Light : public Behaviour {
public:
    LightType type = LightType::Point;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float shadowStrength = 1.0f;
    LightShadows shadows = LightShadows::None;
    float range = 10.0f;
    float spotAngle = 30.0f;
    int cullingMask = -1;

    // Enabled lights in loaded scenes, in hierarchy order.
    static std::vector<Light*> allLights();
};

}  // namespace velde
