/*
 * Finds the active cameras and converts points between world, viewport and screen space. A world
 * point goes through the view and projection matrices to the viewport and is then scaled into the
 * camera's pixel rectangle; the way back undoes these steps from the field of view or the
 * orthographic size, without inverting the projection. The z of a point stays its depth in front
 * of the camera all the way, which is what lets a screen point be turned back into a world point.
 * Nothing is cached, so changes to the transform, rect or target show in the next call.
 */
#include "engine/render/camera.h"

#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace velde {

// Gathers the whole camera list on each call, so keep the result when it is needed repeatedly
// within a frame.
Camera* Camera::main() {
    for (Camera* c : allCameras())
        if (c->CompareTag(kMainCameraTag)) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cameras;
    ForEachLoadedRoot([&](SceneObject& root) {
        for (Camera* c : root.GetComponentsInChildren<Camera>())
            if (c->isActiveAndEnabled()) cameras.push_back(c);
    });
    return cameras;
}

int Camera::targetWidth() const {
    if (RenderTexture* t = targetTexture.get()) return t->width();
    return RenderScreen::size().width;
}

int Camera::targetHeight() const {
    if (RenderTexture* t = targetTexture.get()) return t->height();
    return RenderScreen::size().height;
}

namespace {
// Clamps the edges, not the size, so a rect hanging over the target loses the part outside: x =
// -0.25 with width 1 gives x = 0 and width 0.75. A rect fully outside, or with a negative width,
// ends up with width 0.
ViewportRect Clamped(const ViewportRect& r) {
    const float x0 = std::clamp(r.x, 0.0f, 1.0f), y0 = std::clamp(r.y, 0.0f, 1.0f);
    const float x1 = std::clamp(r.x + r.width, 0.0f, 1.0f), y1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}
}  // namespace

float Camera::pixelX() const { return Clamped(rect).x * float(targetWidth()); }
float Camera::pixelY() const { return Clamped(rect).y * float(targetHeight()); }
float Camera::pixelWidth() const { return Clamped(rect).width * float(targetWidth()); }
float Camera::pixelHeight() const { return Clamped(rect).height * float(targetHeight()); }

float Camera::aspect() const {
    const float h = pixelHeight();
    // An empty rect counts as square, which avoids a division by zero.
    return h > 0.0f ? pixelWidth() / h : 1.0f;
}

// The transform's scale is left out, so a scaled parent does not stretch the view.
glm::mat4 Camera::viewToWorldMatrix() const {
    const Transform* t = transform();
    return glm::translate(glm::mat4(1.0f), t->position()) * glm::mat4_cast(t->rotation());
}

glm::mat4 Camera::worldToViewMatrix() const {
    // The inverse of a rotation and a translation, without a general inverse's rounding.
    const Transform* t = transform();
    const glm::mat4 inverseRotation = glm::mat4_cast(glm::conjugate(t->rotation()));
    // glm::translate multiplies on the right, so a point is first moved by the negated position
    // and then rotated. An unrotated camera at z = -10 sees the world origin at view z = 10.
    return glm::translate(inverseRotation, -t->position());
}

glm::mat4 Camera::projectionMatrix() const {
    const float n = nearClipPlane, f = farClipPlane;
    if (orthographic) {
        // The size is the half height and the width follows the aspect: 5 at an aspect of 2 shows
        // 20 by 10 units.
        const float h = orthographicSize, w = h * aspect();
        return glm::orthoLH_NO(-w, w, -h, h, n, f);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), n, f);
}

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    const glm::vec4 view = worldToViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projectionMatrix() * view;
    // Orthographic clip w is 1; perspective w is the view depth (a point behind the camera
    // mirrors, as the engine's conversion does).
    const float w = clip.w != 0.0f ? clip.w : 1e-20f;
    // Maps -1..1 to 0..1, so the centre lands on 0.5. The z is taken from view space, because the
    // clip depth is not in world units.
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& v) const {
    // On a target 800 wide, a rect with x = 0.5 and width 0.5 starts at pixel 400, so viewport x =
    // 0.5 becomes pixel 600.
    return {pixelX() + v.x * pixelWidth(), pixelY() + v.y * pixelHeight(), v.z};
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& s) const {
    const float w = pixelWidth(), h = pixelHeight();
    // An empty rect gives 0 instead of dividing by zero. Points outside the rect are not clamped
    // and fall outside 0..1.
    return {w > 0 ? (s.x - pixelX()) / w : 0.0f, h > 0 ? (s.y - pixelY()) / h : 0.0f, s.z};
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& v) const {
    const float nx = v.x * 2.0f - 1.0f, ny = v.y * 2.0f - 1.0f;
    glm::vec3 view;
    if (orthographic) {
        view = {nx * orthographicSize * aspect(), ny * orthographicSize, v.z};
    } else {
        // t is half the view's height at depth 1, and it grows with depth: at 60 degrees it is
        // about 0.577, so the top edge at depth 10 is 5.77 units up. At depth 0 each viewport
        // point falls on the camera's position.
        const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
        view = {nx * t * aspect() * v.z, ny * t * v.z, v.z};
    }
    return glm::vec3(viewToWorldMatrix() * glm::vec4(view, 1.0f));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(const glm::vec3& v) const {
    Ray ray;
    // The incoming z is ignored. In perspective, the same viewport point one unit deeper gives the
    // direction; orthographic rays are parallel, so forward serves for all of them.
    ray.origin = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
    ray.direction = orthographic ? transform()->forward()
                                 : glm::normalize(ViewportToWorldPoint({v.x, v.y, nearClipPlane + 1.0f}) - ray.origin);
    return ray;
}

Ray Camera::ScreenPointToRay(const glm::vec3& s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace velde
