/*
 * Gives render tests a ready engine and short ways to fill a scene and read back its pixels. A
 * test makes a camera, materials and meshes, then calls Draw, which renders the scene as it stands
 * into an image without running an engine frame. Screen size, ambient light and shader globals are
 * static state, so the constructor sets them again for each test.
 */
#pragma once
// Shared by the render tests: an engine on a manual clock, the render types registered, a
// small screen, and helpers that build scene objects with render components.

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/register.h"
#include "engine/render/render_world.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/screen.h"
#include "engine/render/shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velde::test {

class RenderTest : public ::testing::Test {
protected:
    RenderTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {
        RegisterRenderTypes();
        RenderScreen::SetSize(64, 48);
        RenderSettings::SetAmbientLight({0.2f, 0.2f, 0.2f, 1.0f});
        Shader::ClearGlobals();
    }
    // The size is static and outlives the fixture, so 64x48 must not leak into tests that run
    // later.
    ~RenderTest() override { RenderScreen::SetSize(1080, 1920); }

    Camera* MakeCamera(glm::vec3 position = {0, 0, -10}, bool ortho = false) {
        SceneObject* o = SceneObject::Create("Camera");
        o->SetTag(Camera::kMainCameraTag);
        o->transform()->SetPosition(position);
        auto* c = o->AddComponent<Camera>();
        c->orthographic = ortho;
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = {0, 0, 0, 1};
        return c;
    }

    // The fixture owns the material; the pointer stays good as materials_ grows, because the
    // vector moves the unique_ptrs and not the materials.
    Material* MakeMaterial(const char* shader, Color color) {
        materials_.push_back(std::make_unique<Material>(Shader::Find(shader)));
        materials_.back()->SetColor(color);
        return materials_.back().get();
    }

    MeshRenderer* MakeMesh(const char* builtin, Material* material, glm::vec3 position = {0, 0, 0},
                           glm::vec3 scale = {1, 1, 1}) {
        SceneObject* o = SceneObject::Create(builtin);
        o->transform()->SetPosition(position);
        o->transform()->SetLocalScale(scale);
        o->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh(builtin));
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(material);
        return r;
    }

    Image Draw() {
        Image image;
        SceneRenderer::DrawScreen(image);
        return image;
    }

    // Owned by engine_. It must be declared before engine_, whose initialiser wraps this pointer.
    ManualClock* clock_;
    Engine engine_;
    LogCapture log_;
    std::vector<std::unique_ptr<Material>> materials_;
};

}  // namespace velde::test
