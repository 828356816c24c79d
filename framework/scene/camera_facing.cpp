/*
 * Turns objects with the main camera in the late step, by copying its rotation or by looking along
 * its forward direction.
 */
#include "framework/scene/camera_facing.h"

#include "engine/core/transform.h"

void Billboard::Start() {
    camera = velde::Camera::main();
    if (velde::Camera* cam = camera.get())
        _distance = glm::distance(cam->transform()->position(), transform()->position());
}

void Billboard::LateUpdate() {
    velde::Camera* cam = camera.get();
    if (!cam) return;
    transform()->SetRotation(cam->transform()->rotation());
    // With a start distance of 10 and a present one of 20 the scale is 20 / 10 * 0.1 = 0.2. The
    // test on _distance prevents a division by zero.
    if (followScale && _distance > 0.0f) {
        const float d = glm::distance(cam->transform()->position(), transform()->position());
        transform()->SetLocalScale(glm::vec3(d / _distance * 0.1f));
    }
}

void FaceCamera::LateUpdate() {
    // Searches again when the camera held so far is gone.
    if (!camera) camera = velde::Camera::main();
    velde::Camera* cam = camera.get();
    if (!cam) return;
    const velde::Transform* t = cam->transform();
    transform()->LookAt(transform()->position() + t->forward(), t->up());
}
