#pragma once
// FuncUtil: small helpers for the scripts: vector interpolation in plain numbers, sorting
// orders of effects and meshes, free-space checks and an immediate layout rebuild.

#include <glm/glm.hpp>

#include <cstdint>

namespace velde {
class SceneObject;
namespace ui {
class RectTransform;
}
}  // namespace velde

namespace GameProject {

class FuncUtil {
public:
    static constexpr int64_t _mbValue = 1048576;

    // a + (b - a) * t per component, t clamped to [0, 1].
    static glm::vec2 LerpVector2(float x1, float y1, float x2, float y2, float tValue);
    static glm::vec3 LerpVector3(float x1, float y1, float z1, float x2, float y2, float z2, float tValue);
    static glm::vec4 LerpVector4(float x1, float y1, float z1, float w1, float x2, float y2, float z2, float w2,
                                 float tValue);

    // The renderers of the particle systems in effectGo and its active children. Nothing for
    // a none or destroyed object.
    static void SetParticleSystemsOrderInLayer(velde::SceneObject* effectGo, int orderInlayer);
    static void IncParticleSystemsOrderInLayer(velde::SceneObject* effectGo, int offsetOrderInlayer);
    // The mesh renderers in meshGo and its active children.
    static void SetMeshOrderInLayer(velde::SceneObject* meshGo, int orderInlayer);

    // Whether the device has at least value MB free (internal storage; external storage).
    static bool CheckEnoughFreeRomSpaceMB(int value);
    static bool CheckEnoughFreeSDSpaceMB(int value);

    // Lays rect and everything below it out now.
    static void ForceUpdateRectTransform(velde::ui::RectTransform* rect);
};

}  // namespace GameProject
