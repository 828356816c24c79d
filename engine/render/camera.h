#pragma once
// Camera: what is drawn and from where, and the conversions between world, viewport and
// screen points. Screen points are pixels of the camera's target with the origin at the bottom
// left; viewport points are 0..1 across the camera's rect; the z of both is the distance in
// world units in front of the camera. The camera looks along its transform's forward (+z).

#include "engine/core/behaviour.h"
#include "engine/core/enum_description.h"
#include "engine/core/layers.h"
#include "engine/render/color.h"

#include <glm/glm.hpp>

#include <vector>

namespace velde {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
template <>
struct EnumDescription<CameraClearFlags> {
    static constexpr EnumEntry<CameraClearFlags> entries[] = {{CameraClearFlags::Skybox, "Skybox"},
                                                              {CameraClearFlags::SolidColor, "SolidColor"},
                                                              {CameraClearFlags::Depth, "Depth"},
                                                              {CameraClearFlags::Nothing, "Nothing"}};
};

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Normalised viewport rectangle (x, y, width, height in 0..1).
struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
};

class Camera : public Behaviour {
public:
    static constexpr const char* kMainCameraTag = "MainCamera";

    float fieldOfView = 60.0f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;  // lower draws first
    int cullingMask = -1;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.192f, 0.302f, 0.475f, 0.0f};
    ViewportRect rect;
    Ref<RenderTexture> targetTexture;

    // The first enabled camera tagged "MainCamera" in the loaded scenes; null when none.
    static Camera* main();
    // Enabled cameras in loaded scenes, in hierarchy order.
    static std::vector<Camera*> allCameras();

    // The target's size in pixels (the target texture's, else the screen's) and the camera's
    // share of it.
    int targetWidth() const;
    int targetHeight() const;
    float pixelX() const;
    float pixelY() const;
    float pixelWidth() const;
    float pixelHeight() const;
    float aspect() const;

    // View space: x right, y up, z forward from the camera, world units.
    glm::mat4 worldToViewMatrix() const;
    glm::mat4 viewToWorldMatrix() const;
    // View space to clip space: depth -1 at the near plane .. 1 at the far one, w = view z (perspective).
    glm::mat4 projectionMatrix() const;

    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
    glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
    // From the near plane through the point (perspective: away from the camera's position;
    // orthographic: along forward).
    Ray ScreenPointToRay(const glm::vec3& screen) const;
    Ray ViewportPointToRay(const glm::vec3& viewport) const;
};

}  // namespace velde
