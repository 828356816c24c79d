#pragma once
// The UI golden pictures: their 320x200 screen and their comparison with the committed PNG,
// the camera's scene of one turned quad they draw their canvases over, and the frame sprite
// their sliced panels use.

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "tests/engine/render/golden_compare.h"
#include "tests/engine/ui/ui_fixture.h"

#include <memory>
#include <string>

namespace velde::test {

class UIPictureTest : public UITest {
protected:
    UIPictureTest() {
        Device::SetScreenSize(320, 200);
        RenderScreen::SetSize(320, 200);
    }

    // The shot against the committed picture, each channel within 2 of 255; on a mismatch the
    // shot and its differences are kept in the build tree's golden folder as <name>. True when
    // the shot was written as the new picture (the caller then skips).
    static bool CompareWithCommitted(const Image& shot, const std::string& goldenPath,
                                     const std::string& name) {
        return CompareWithGolden(shot, goldenPath, std::string(VELDE_BINARY_DIR) + "/golden", name, 2, false);
    }
};

// A turned quad for the backdrop: its name, flat colour, place, scale and turn about z.
struct BackdropQuad {
    std::string name;
    Color color;
    glm::vec3 position;
    glm::vec3 scale;
    float degrees;
};

// An orthographic camera (size 5, at z -10) clearing to `background` and the quad under it.
// Returns the quad's material, which the caller keeps for as long as the scene is drawn.
inline std::unique_ptr<Material> MakeBackdrop(const Color& background, const BackdropQuad& q) {
    SceneObject* camObj = SceneObject::Create("Camera");
    camObj->transform()->SetPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 5;
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = background;
    auto material = std::make_unique<Material>(Shader::Find("Unlit/Color"));
    material->SetColor(q.color);
    SceneObject* quad = SceneObject::Create(q.name);
    quad->transform()->SetPosition(q.position);
    quad->transform()->SetLocalScale(q.scale);
    quad->transform()->SetEulerAngles({0, 0, q.degrees});
    quad->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh("builtin:Quad"));
    quad->AddComponent<MeshRenderer>()->SetSharedMaterial(material.get());
    return material;
}

// A 24x24 frame, a 6-pixel border of `edge` round a `middle`, as a sprite sliced by that border.
inline std::unique_ptr<Sprite> MakeFrameSprite(const Color& edge, const Color& middle) {
    auto texture = std::make_shared<Texture2D>(24, 24, "Frame");
    texture->wrapMode = TextureWrapMode::Clamp;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool onEdge = x < 6 || y < 6 || x >= 18 || y >= 18;
            texture->SetPixel(x, y, onEdge ? edge : middle);
        }
    auto sprite =
        std::make_unique<Sprite>("Frame", "", texture, glm::vec4(0, 0, 24, 24), glm::vec2(0.5f), 100.0f);
    sprite->border = {6, 6, 6, 6};
    return sprite;
}

}  // namespace velde::test
