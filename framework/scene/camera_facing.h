#pragma once
// Behaviours that keep an object turned to the main camera, after the regular updates.
//   Billboard: takes the camera's rotation; with followScale, scales with the distance
//   (0.1 at the distance it started at, growing in proportion).
//   FaceCamera: looks along the camera's forward with the camera's up.

#include "engine/core/behaviour.h"
#include "engine/render/camera.h"

class Billboard : public velde::Behaviour {
public:
    bool followScale = false;
    velde::Ref<velde::Camera> camera;

    void Start() override;
    void LateUpdate() override;

private:
    float _distance = 0;
};

class FaceCamera : public velde::Behaviour {
public:
    velde::Ref<velde::Camera> camera;

    void Awake() override { camera = velde::Camera::main(); }
    void Start() override { camera = velde::Camera::main(); }
    void LateUpdate() override;
};
