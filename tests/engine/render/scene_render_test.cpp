// Scenes drawn through the cameras: shaders, lights, property blocks, render textures,
// sorting, and content read from scene JSON.

#include "tests/engine/render/render_fixture.h"

#include "engine/content/serialized_object.h"
#include "engine/render/particle_system.h"
#include "engine/render/texture.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::HasSubstr;

// With even sizes no pixel lies exactly in the middle; on the 64x48 screen this reads (32, 24).
Color32 Centre(const Image& image) { return image.at(image.width() / 2, image.height() / 2); }

TEST_F(RenderTest, UnlitColourIsExactAndTheBackgroundFillsTheRest) {
    Camera* cam = MakeCamera();
    cam->backgroundColor = {0, 0, 1, 1};
    // A unit quad ten units from the camera covers the centre but leaves the corners to the
    // background.
    MakeMesh("Quad", MakeMaterial("Unlit/Color", {1, 0.5f, 0, 1}));
    const Image image = Draw();
    ASSERT_EQ(image.width(), 64);
    ASSERT_EQ(image.height(), 48);
    // Unlit output ignores the 0.2 ambient. The 0.5 green gives 127.5, which rounds up to 128.
    EXPECT_EQ(Centre(image), (Color32{255, 128, 0, 255}));
    EXPECT_EQ(image.at(0, 0), (Color32{0, 0, 255, 255}));
    // A frame with no camera is black.
    DestroyImmediate(cam->sceneObject());
    EXPECT_EQ(Centre(Draw()), (Color32{0, 0, 0, 255}));
}

TEST_F(RenderTest, LitSurfacesTakeAmbientPlusTheDirectionalLight) {
    MakeCamera();
    // Scaled to 3, the cube covers the centre pixel with its front face at z = -1.5. White under
    // 0.2 ambient gives 0.2 * 255 = 51 in each channel.
    MakeMesh("Cube", MakeMaterial("Lit", {1, 1, 1, 1}), {0, 0, 0}, {3, 3, 3});
    // No light: the ambient only.
    EXPECT_EQ(Centre(Draw()), (Color32{51, 51, 51, 255}));
    SceneObject* sun = SceneObject::Create("Sun");
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->color = {1, 0.6f, 0.3f, 1};
    // Each channel becomes ambient + colour * intensity: red 0.2 + 0.4 = 0.6 or 153, green 0.2 +
    // 0.24 = 0.44 or 112, blue 0.2 + 0.12 = 0.32 or 82.
    light->intensity = 0.4f;
    // Light travelling +z hits the face the camera sees (normal -z) head on.
    EXPECT_EQ(Centre(Draw()), (Color32{153, 112, 82, 255}));
    // At 60 degrees, half as much.
    sun->transform()->SetEulerAngles({0, 60, 0});
    // cos 60 is 0.5, which halves the light's share and leaves the ambient alone: 0.2 + 0.2 = 0.4
    // or 102, 0.2 + 0.12 = 0.32 or 82, 0.2 + 0.06 = 0.26 or 66.
    EXPECT_EQ(Centre(Draw()), (Color32{102, 82, 66, 255}));
    // A property block on the renderer overrides the material's colour.
    light->intensity = 0;
    auto* renderer = SceneObject::Find("Cube")->GetComponent<MeshRenderer>();
    MaterialPropertyBlock block;
    block.SetColor("_Color", {0, 1, 0, 1});
    renderer->SetPropertyBlock(block);
    // With the light at zero, ambient times the block's green leaves 51 in green and nothing in
    // red or blue, although the material is still white.
    EXPECT_EQ(Centre(Draw()), (Color32{0, 51, 0, 255}));
}

TEST_F(RenderTest, OutdoorSurfacesTakeTheOutdoorLightFromTheirBlock) {
    MakeCamera();
    auto* renderer = MakeMesh("Cube", MakeMaterial("Outdoor", {1, 1, 1, 1}), {0, 0, 0}, {3, 3, 3});
    auto* light = SceneObject::Create("Sun")->AddComponent<Light>();
    light->type = LightType::Directional;
    EXPECT_EQ(Centre(Draw()), (Color32{255, 255, 255, 255}));  // clamped: ambient + 1
    MaterialPropertyBlock block;
    block.SetColor("_OutdoorLight", {0.5f, 0.25f, 0, 1});
    block.SetFloat("_OutdoorLightIntensity", 0.5f);
    renderer->SetPropertyBlock(block);
    // The block's colour times its intensity is added to the ambient: 0.2 + 0.25 = 0.45 or 115,
    // 0.2 + 0.125 = 0.325 or 83, 0.2 + 0 = 51. The Sun is still in the scene; had it counted as
    // before, every channel would be clamped at 255.
    EXPECT_EQ(Centre(Draw()), (Color32{115, 83, 51, 255}));
}

TEST_F(RenderTest, ACameraDrawsIntoItsTextureAndAnotherDrawsThatTexture) {
    RenderTexture target(8, 8);
    // The first camera sees only layer 8 (a red quad) and draws into the texture.
    Camera* offscreen = MakeCamera({100, 0, -10});
    // The mask holds one bit per layer, so this camera skips everything outside layer 8, including
    // the textured quad on layer 0.
    offscreen->cullingMask = 1 << 8;
    offscreen->targetTexture = &target;
    offscreen->depth = 5;  // a target texture draws first whatever its depth
    auto* red = MakeMesh("Quad", MakeMaterial("Unlit/Color", {1, 0, 0, 1}), {100, 0, 0}, {20, 20, 1});
    // Until this call the red quad is on the default layer, where the offscreen camera would miss
    // it and the texture would stay black.
    red->sceneObject()->SetLayer(8);
    // The screen camera sees a quad textured with it.
    Camera* cam = MakeCamera();
    // Bit 0 is the default layer. The red quad is masked out here, so red on the screen can come
    // only through the texture.
    cam->cullingMask = 1;
    Material* screenMat = MakeMaterial("Unlit/Texture", {1, 1, 1, 1});
    screenMat->SetMainTexture(&target);
    MakeMesh("Quad", screenMat, {0, 0, 0}, {4, 4, 1});
    const Image image = Draw();
    EXPECT_EQ(Centre(image), (Color32{255, 0, 0, 255}));
    // Reading the texture itself, at the middle of its 8x8 pixels, tells a failed offscreen pass
    // from a failure to sample it.
    EXPECT_EQ(target.image().at(4, 4), (Color32{255, 0, 0, 255}));
}

// Both quads are half transparent and overlap at the centre. With ordinary alpha blending over
// black, the colour drawn last keeps about 0.5 and the one beneath about 0.25, so comparing red
// with blue shows the order.
TEST_F(RenderTest, BlendedRenderersDrawInSortingOrderThenFarthestFirst) {
    MakeCamera();
    auto* a = MakeMesh("Quad", MakeMaterial("Unlit/Color", {1, 0, 0, 0.5f}), {0, 0, 1}, {4, 4, 1});
    // The camera looks along +z from z = -10, so this quad is 12 units away and the red one 11.
    auto* b = MakeMesh("Quad", MakeMaterial("Unlit/Color", {0, 0, 1, 0.5f}), {0, 0, 2}, {4, 4, 1});
    // Farthest first: blue under red.
    const Color32 redOnTop = Centre(Draw());
    EXPECT_GT(redOnTop.r, redOnTop.b);
    // A higher sorting order draws later, whatever the distance.
    b->sortingOrder = 1;
    const Color32 blueOnTop = Centre(Draw());
    EXPECT_GT(blueOnTop.b, blueOnTop.r);
    // A sorting group sorts its members by the group's order.
    a->sceneObject()->transform()->SetParent(SceneObject::Create("Group")->transform());
    // Red's own order is still 0 and would lose to blue's 1; the group's 2 takes its place and
    // puts red on top again.
    a->transform()->parent()->sceneObject()->AddComponent<SortingGroup>()->sortingOrder = 2;
    const Color32 groupOnTop = Centre(Draw());
    EXPECT_GT(groupOnTop.r, groupOnTop.b);
}

TEST_F(RenderTest, SameSceneSameBytes) {
    // The slanted view, curved sphere and overlapping cube give edges and shading where any
    // unstable order or leftover state would show.
    MakeCamera({1, 2, -6})->transform()->LookAt({0, 0, 0});
    MakeMesh("Sphere", MakeMaterial("Lit", {0.8f, 0.3f, 0.3f, 1}));
    MakeMesh("Cube", MakeMaterial("Lit", {0.3f, 0.8f, 0.3f, 1}), {1.5f, 0, 1});
    SceneObject::Create("Sun")->AddComponent<Light>()->type = LightType::Directional;
    const Image first = Draw();
    // Nothing changes between the two draws, and the comparison covers the whole image, not one
    // pixel.
    EXPECT_EQ(first, Draw());
}

TEST_F(RenderTest, ScenesNameRenderComponentsAndEnumsByName) {
    const char* scene = R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
        {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 1, 0, 1],
                                      "orthographic": true, "orthographicSize": 2}}]},
      {"name": "Box", "components": [
        {"type": "MeshFilter", "fields": {"mesh": "builtin:Cube"}},
        {"type": "MeshRenderer", "fields": {"sortingOrder": 3}}]},
      {"name": "Sun", "components": [{"type": "Light", "fields": {"type": "Directional", "intensity": 0.4}}]},
      {"name": "Odd", "components": [
        {"type": "Camera", "fields": {"clearFlags": "Sky"}},
        {"type": "MeshFilter", "fields": {"mesh": "builtin:Teapot"}}]}
    ]})";
    ASSERT_TRUE(ReadSceneObjects(std::string_view(scene), "test.velde"));
    // The tag picks the main camera. Odd has a camera too, but no such tag.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->clearFlags, CameraClearFlags::SolidColor);
    EXPECT_TRUE(cam->orthographic);
    auto* box = SceneObject::Find("Box");
    // Comparing pointers shows that the name resolves to the shared built-in mesh and not to a
    // copy.
    EXPECT_EQ(box->GetComponent<MeshFilter>()->mesh(), BuiltinMesh("Cube"));
    EXPECT_EQ(box->GetComponent<MeshRenderer>()->sortingOrder, 3);
    EXPECT_EQ(SceneObject::Find("Sun")->GetComponent<Light>()->type, LightType::Directional);
    // Unknown names are reported and leave the defaults.
    auto* odd = SceneObject::Find("Odd");
    EXPECT_EQ(odd->GetComponent<Camera>()->clearFlags, CameraClearFlags::Skybox);
    EXPECT_EQ(odd->GetComponent<MeshFilter>()->mesh(), nullptr);
    EXPECT_EQ(log_.Count("unknown name \"Sky\" (one of Skybox, SolidColor, Depth, Nothing)"), 1u);
    EXPECT_EQ(log_.Count("unknown mesh \"builtin:Teapot\""), 1u);
    // Odd's camera was kept despite its bad field, so it has to be switched off or it would draw
    // to the screen as well.
    odd->GetComponent<Camera>()->SetEnabled(false);
    // The lit default material on the box, lit from the front: ambient 0.2 + 0.4.
    EXPECT_EQ(Centre(Draw()), (Color32{153, 153, 153, 255}));
}

TEST_F(RenderTest, MaterialsReadTheirJsonAndRefuseWhatIsNotOne) {
    std::string error;
    auto m = Material::FromJson(
        R"({"shader": "Unlit/Texture", "renderQueue": 3000,
            "properties": {"_Color": [1, 0.5, 0.25], "_Cutoff": 0.3, "_MainTex": {"$asset": "Assets/T.png"}}})",
        "M", "Assets/M.mat", &error);
    ASSERT_NE(m, nullptr) << error;
    EXPECT_EQ(m->shader()->name(), "Unlit/Texture");
    EXPECT_EQ(m->renderQueue(), 3000);
    // Three numbers are enough for a colour; the missing alpha becomes 1.
    EXPECT_EQ(m->color(), Color(1, 0.5f, 0.25f, 1));
    EXPECT_FLOAT_EQ(m->GetFloat(Shader::PropertyToID("_Cutoff")), 0.3f);
    // The texture is kept as a path. No asset resolver is set up here, so reading the material
    // doesn't need the file to exist.
    EXPECT_EQ(m->textureReferences(), std::vector<std::string>{"Assets/T.png"});
    struct Case {
        const char* json;
        const char* message;
    };
    // Each case pairs a text with a fragment its message must hold. Clearing the error before each
    // one keeps an earlier message from passing for a later case.
    for (const Case& c : {Case{"[1]", "not a JSON object"}, Case{"{}", "\"shader\" must name a shader"},
                          Case{R"({"shader": "Toon"})", "unknown shader \"Toon\""},
                          Case{R"({"shader": "Lit", "properties": {"_Color": "red"}})", "property _Color"},
                          Case{R"({"shader": "Lit", "renderQueue": -1})", "\"renderQueue\""}}) {
        error.clear();
        EXPECT_EQ(Material::FromJson(c.json, "M", "M.mat", &error), nullptr) << c.json;
        EXPECT_THAT(error, HasSubstr(c.message));
    }
    // A colour alpha below 1 makes the default queue the blended one.
    auto glass = Material::FromJson(R"({"shader": "Lit", "properties": {"_Color": [1, 1, 1, 0.5]}})", "G", "", &error);
    EXPECT_EQ(glass->renderQueue(), 3000);
}

TEST_F(RenderTest, ObjMeshesReadEveryCornerFormAndReportBadLines) {
    Mesh mesh;
    std::string error;
    // The first face mixes the corner forms: position/uv/normal, position//normal without a uv,
    // and -1, which counts back from the latest vertex and so means vertex 4. The usemtl line
    // starts the second submesh.
    ASSERT_TRUE(ParseObj("# a quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\n"
                         "f 1/1/1 2//1 3/2/1 -1\nusemtl other\nf 1 3 4\n",
                         mesh, &error))
        << error;
    EXPECT_EQ(mesh.subMeshCount(), 2);
    // Four corners make two triangles of three indices each.
    EXPECT_EQ(mesh.submeshes[0].size(), 6u);  // the quad fanned into two triangles
    EXPECT_TRUE(mesh.Validate(&error)) << error;
    // x is mirrored into the engine's frame.
    EXPECT_EQ(mesh.vertices[1], glm::vec3(-1, 0, 0));
    // In turn: a vertex with two coordinates, a face naming vertices that don't exist, a face with
    // two corners, a corner with four parts, and a text with no geometry.
    for (const char* bad : {"v 1 2\n", "v 0 0 0\nf 1 2 3\n", "v 0 0 0\nf 1 1\n", "f 1/2/3/4 1 1\n", ""}) {
        error.clear();
        EXPECT_FALSE(ParseObj(bad, mesh, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_THAT((ParseObj("v 0 0 0\nv 1 0 0\n\nf 1 2 9\n", mesh, &error), error), HasSubstr("line 4"));
}

TEST_F(RenderTest, RenderTexturePoolHandsBackReleasedTextures) {
    RenderTexture* a = RenderTexture::GetTemporary(32, 16);
    ASSERT_NE(a, nullptr);
    RenderTexture* b = RenderTexture::GetTemporary(32, 16);
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    // The same size and defaults get the released texture back, so a is in use again and needs its
    // second release below.
    EXPECT_EQ(RenderTexture::GetTemporary(32, 16), a);
    EXPECT_NE(RenderTexture::GetTemporary(32, 16, 0), a);  // another depth is another texture
    // An unsupported format gives null and not a texture in some other format, so callers have to
    // check the result.
    EXPECT_EQ(RenderTexture::GetTemporary(32, 16, 16, RenderTextureFormat::ARGBHalf), nullptr);
    EXPECT_TRUE(SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::ARGB32));
    EXPECT_TRUE(SystemInfo::IsFormatSupported(GraphicsFormat::D16_UNorm));
    EXPECT_FALSE(SystemInfo::IsFormatSupported(GraphicsFormat::R16G16B16A16_SFloat));
    RenderTexture::ReleaseTemporary(a);
    RenderTexture::ReleaseTemporary(b);
    // Only released textures count as idle, so a and b must be returned before this call can drop
    // them.
    RenderTexture::ReleaseIdleTemporaries();
    EXPECT_EQ(RenderTexture::temporaryIdleCount(), 0);
}

}  // namespace
}  // namespace velde::test
