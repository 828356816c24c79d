// 3-D models inside the UI: rigs from the pool at 1000-unit steps, one per raw image, their
// render textures shown by the images, given back and reused; and the picture of two models
// on a canvas, compared with the committed golden one.
#include "tests/framework/ui/widgets/widget_fixture.h"

#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "framework/app/app.h"
#include "framework/ui/widgets/ui_model_manager.h"
#include "tests/engine/render/golden_compare.h"

#include <algorithm>

namespace velde::test {
namespace {

// Drives UIModelManager through its whole cycle: AddModel takes a rig from the pool, places it and
// lets a raw image show its camera's texture, and RemoveModel gives both back under the image's
// instance id. The fixture supplies the inactive rig template, the manager and the images. Because
// the place of a rig comes from the static CAMERA_INDEX, the fixture resets that counter before
// each of its tests. One test exercises ObjectPool by itself, with plain integers. The last one
// renders two lit models through the UI and checks single pixels before comparing the whole
// picture with the golden file.
const std::string kGolden = std::string(VELDE_SOURCE_DIR) + "/tests/framework/ui/widgets/golden/model_view.png";
const std::string kKept = std::string(VELDE_BINARY_DIR) + "/golden";

class ModelViewTest : public WidgetTest {
protected:
    // The counter is static and would carry over from one test to the next. Starting at 0 puts the
    // first rig of a test at x 1000.
    ModelViewTest() { UIModelManager::CAMERA_INDEX = 0; }

    // The rig template: an inactive object with a camera child looking along +z.
    SceneObject* MakeRigTemplate(Color background) {
        SceneObject* rig = SceneObject::Create("ModelRig");
        SceneObject* camObj = SceneObject::Create("RigCamera", rig->transform());
        auto* cam = camObj->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = background;
        cam->fieldOfView = 40;
        // The template only serves to be cloned. It stays inactive, so its own camera does not
        // join the rendering, and AddModel has to activate the clones.
        rig->SetActive(false);
        return rig;
    }
    UIModelManager* MakeManager(SceneObject* rigTemplate) {
        auto* manager = SceneObject::Create("UIModelManager")->AddComponent<UIModelManager>();
        // The template has to be there before the first AddModel, because without one the manager
        // returns null and logs an error.
        manager->cameraTemplate = rigTemplate;
        Frames(1);  // it starts
        return manager;
    }
    ui::RawImage* MakeRawImage(const std::string& name, Transform* parent, float x, float y, float size) {
        return MakeElement(name, parent, x, y, size, size)->sceneObject()->AddComponent<ui::RawImage>();
    }
};

TEST_F(ModelViewTest, RigsStandAThousandApartOneImageOneRigAndReturnToThePool) {
    BootWith("");
    UIModelManager* manager = MakeManager(MakeRigTemplate({0, 0, 0, 1}));
    // Started, it is kept by the App across scene loads.
    const auto& kept = app_->dontDestroyGoList();
    EXPECT_NE(std::find_if(kept.begin(), kept.end(), [&](const auto& o) { return o.get() == manager->sceneObject(); }),
              kept.end());
    ui::Canvas* canvas = MakeCanvas();
    ui::RawImage* a = MakeRawImage("A", canvas->transform(), 0, 0, 64);
    ui::RawImage* b = MakeRawImage("B", canvas->transform(), 100, 0, 64);
    ui::RawImage* c = MakeRawImage("C", canvas->transform(), 200, 0, 64);
    // Temporary textures may already be in use here, so the checks below compare with this count
    // and not with zero.
    const int texturesBefore = RenderTexture::temporaryInUseCount();

    SceneObject* rigA = manager->AddModel(64, 32, a);
    SceneObject* rigB = manager->AddModel(64, 64, b);
    SceneObject* rigC = manager->AddModel(64, 64, c);
    ASSERT_TRUE(rigA && rigB && rigC);
    EXPECT_EQ(rigA->transform()->parent(), manager->transform());
    // The counter goes up by one for each rig placed and is multiplied by 1000, so the three rigs
    // stand at 1000, 2000 and 3000.
    EXPECT_EQ(rigA->transform()->localPosition(), glm::vec3(1000, 0, 0));
    EXPECT_EQ(rigB->transform()->localPosition(), glm::vec3(2000, 0, 0));
    EXPECT_EQ(rigC->transform()->localPosition(), glm::vec3(3000, 0, 0));
    EXPECT_TRUE(rigA->activeSelf());
    Camera* camA = rigA->GetComponentInChildren<Camera>();
    ASSERT_NE(camA, nullptr);
    ASSERT_NE(camA->targetTexture.get(), nullptr);
    // The image and the camera share one texture: what the camera draws is what the image shows.
    // Its size is the one given to AddModel, not the 64 x 64 of the image.
    EXPECT_EQ(a->texture(), camA->targetTexture.get());
    EXPECT_EQ(camA->targetTexture->width(), 64);
    EXPECT_EQ(camA->targetTexture->height(), 32);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), texturesBefore + 3);

    // The same image again: its rig, nothing new taken.
    EXPECT_EQ(manager->AddModel(64, 32, a), rigA);
    // The repeated call must not use up a place either, so the counter stays at 3.
    EXPECT_EQ(UIModelManager::CAMERA_INDEX, 3);

    // Given back: deactivated, its texture back in the pool of temporaries.
    manager->RemoveModel(a->GetInstanceID());
    EXPECT_FALSE(rigA->activeSelf());
    EXPECT_EQ(camA->targetTexture.get(), nullptr);
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), texturesBefore + 2);
    EXPECT_EQ(manager->idleRigCount(), 1);
    manager->RemoveModel(a->GetInstanceID());  // no longer mapped: nothing happens
    EXPECT_EQ(manager->idleRigCount(), 1);

    // Asked again, the image takes the pooled rig at the next place along.
    EXPECT_EQ(manager->AddModel(64, 32, a), rigA);
    EXPECT_TRUE(rigA->activeSelf());
    // Places are not reused. The rig stood at 1000 before, but the counter moves on to 4, so it
    // comes back at 4000.
    EXPECT_EQ(rigA->transform()->localPosition(), glm::vec3(4000, 0, 0));
    EXPECT_EQ(manager->idleRigCount(), 0);

    // A null image gives null without a logged error, unlike a missing template.
    EXPECT_EQ(manager->AddModel(64, 64, nullptr), nullptr);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ModelViewTest, ScriptsAddAndRemoveModelsAndDisposeForgetsEveryImage) {
    BootWith(R"lua(
function Add(manager, image)
    local rig = manager:AddModel(32, 32, image)
    return rig.name .. ":" .. tostring(manager.cameraTemplate ~= nil)
end
function Remove(manager, image) manager:RemoveModel(image:GetInstanceID()) end
)lua");
    SceneObject* rigTemplate = MakeRigTemplate({0, 0, 0, 1});
    UIModelManager* manager = MakeManager(rigTemplate);
    ui::Canvas* canvas = MakeCanvas();
    ui::RawImage* a = MakeRawImage("A", canvas->transform(), 0, 0, 32);
    Framework::LuaAgent* agent = app_->luaAgent();
    // The rig's name shows that it is a clone and not the template itself, and the second half
    // that a script can read cameraTemplate.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Add", static_cast<Behaviour*>(manager), static_cast<Behaviour*>(a)),
              "ModelRig(Clone):true");
    agent->CallGlobalFunction("Remove", static_cast<Behaviour*>(manager), static_cast<Behaviour*>(a));
    EXPECT_EQ(manager->mappedImageCount(), 0u);
    EXPECT_EQ(manager->idleRigCount(), 1);

    // The script has just removed the image, so it is added once more to give Dispose a mapping to
    // forget.
    ASSERT_NE(manager->AddModel(32, 32, a), nullptr);
    manager->Dispose();
    EXPECT_EQ(manager->mappedImageCount(), 0u);
    EXPECT_EQ(manager->cameraTemplate.get(), nullptr);
    // Without a template no rig can be made.
    EXPECT_EQ(manager->AddModel(32, 32, a), nullptr);
    EXPECT_EQ(Errors(), 1u);  // the missing template is logged
}

TEST_F(ModelViewTest, ThePoolKeepsAtMostAHundredRigs) {
    BootWith("");
    UIModelManager* manager = MakeManager(MakeRigTemplate({0, 0, 0, 1}));
    ui::Canvas* canvas = MakeCanvas();
    std::vector<ui::RawImage*> images;
    // A Ref turns empty once its object is destroyed, which a plain pointer could not show.
    std::vector<Ref<SceneObject>> rigs;
    // One rig more than the pool may keep, all in use at the same time so that none is reused.
    for (int i = 0; i < 101; ++i) {
        images.push_back(MakeRawImage(fmt::format("I{0}", i), canvas->transform(), 0, 0, 8));
        rigs.emplace_back(manager->AddModel(8, 8, images.back()));
    }
    // Given back in the order they were made: the first 100 fill the pool, and the last one finds
    // it full.
    for (ui::RawImage* image : images) manager->RemoveModel(image->GetInstanceID());
    Frames(1);
    EXPECT_EQ(manager->idleRigCount(), 100);
    EXPECT_EQ(std::count_if(rigs.begin(), rigs.end(), [](const Ref<SceneObject>& r) { return !r; }), 1);
    EXPECT_FALSE(rigs.back());  // the one given back to a full pool is destroyed
}

TEST(ObjectPool, GivingBackAnElementThePoolHoldsIsRefused) {
    int made = 0, destroyed = 0;
    // Each new element takes the next value of made, so a, b and c are 1, 2 and 3 and can be told
    // apart. The second counter records what the pool destroys.
    ObjectPool<int> pool([&] { return ++made; }, nullptr, nullptr, [&](int&) { ++destroyed; }, true, 4, 2);
    const int a = pool.Get(), b = pool.Get(), c = pool.Get();
    pool.Release(a);
    // The refused call must leave the pool as it was, holding a once. Otherwise b would not fit
    // below the limit of 2.
    EXPECT_THROW(pool.Release(a), std::logic_error);
    pool.Release(b);
    pool.Release(c);  // beyond maxSize 2
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool.Get(), b);  // the last given back comes first
    EXPECT_EQ(made, 3);
    // Only a is still in the pool, since b has been taken out again, so the count rises by one to
    // 2.
    pool.Clear();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ModelViewTest, TwoModelsInsideTheUIAsCommitted) {
    // The pixel positions and the golden picture depend on this size, so it is set before the app
    // boots and the canvas is made.
    Device::SetScreenSize(320, 200);
    RenderScreen::SetSize(320, 200);
    BootWith("");
    UIModelManager* manager = MakeManager(MakeRigTemplate({0.12f, 0.14f, 0.22f, 1}));
    ui::Canvas* canvas = MakeCanvas();
    ui::Image* panel = MakeElement("Panel", canvas->transform(), 10, 10, 300, 180)->sceneObject()->AddComponent<ui::Image>();
    panel->SetColor({0.85f, 0.8f, 0.65f, 1});
    // With the panel's offset of 10, the left view covers x 16 to 156 and the right one x 164 to
    // 304, both from y 30 to 170. Each texture is 140 x 140 as well, so one texel falls on one
    // pixel.
    ui::RawImage* left = MakeRawImage("Left", panel->transform(), 6, 20, 140);
    ui::RawImage* right = MakeRawImage("Right", panel->transform(), 154, 20, 140);

    SceneObject* sun = SceneObject::Create("Sun");
    auto* light = sun->AddComponent<Light>();
    // A directional light has no position that matters, so this one lights both rigs although they
    // stand 1000 units apart.
    light->type = LightType::Directional;
    sun->transform()->SetEulerAngles({40, -30, 0});
    // The renderers are given the addresses of these two materials, so both must live until the
    // screen has been drawn.
    Material orange(Shader::Find("Lit"));
    orange.SetColor({0.9f, 0.45f, 0.15f, 1});
    Material blue(Shader::Find("Lit"));
    blue.SetColor({0.2f, 0.5f, 0.95f, 1});

    // Each script-placed model stands 3 units in front of its rig's camera.
    auto place = [&](SceneObject* rig, const char* mesh, Material& material, glm::vec3 euler) {
        // A failed assertion here leaves only the lambda, and the test itself goes on.
        ASSERT_NE(rig, nullptr);
        SceneObject* model = SceneObject::Create(mesh, rig->transform());
        // The position is local to the rig, so the model follows its rig to wherever AddModel put
        // it. At a distance of 3, a field of view of 40 degrees shows about 2.2 units from top to
        // bottom.
        model->transform()->SetLocalPosition({0, 0, 3});
        model->transform()->SetLocalEulerAngles(euler);
        model->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh(std::string("builtin:") + mesh));
        model->AddComponent<MeshRenderer>()->SetSharedMaterial(&material);
    };
    place(manager->AddModel(140, 140, left), "Cube", orange, {30, 45, 0});
    place(manager->AddModel(140, 140, right), "Sphere", blue, {0, 0, 0});
    Frames(1);

    Image shot;
    SceneRenderer::DrawScreen(shot);
    ASSERT_EQ(shot.width(), 320);
    // Each view's corner is its rig's background; its middle shows its own model only.
    const Color32 background = shot.at(25, 35);
    // The template's blue is 0.22, and 0.22 * 255 is about 56. The sampled pixel lies just inside
    // the corner of the left view, clear of the cube.
    EXPECT_NEAR(background.b, 56, 2);
    const Color32 cube = shot.at(90, 100), sphere = shot.at(230, 100);
    // Only the order of the channels is compared, because the lighting changes their strength.
    // Orange keeps more red than blue, and the sphere the other way round.
    EXPECT_GT(cube.r, cube.b);
    EXPECT_GT(sphere.b, sphere.r);
    EXPECT_EQ(shot.at(5, 5), (Color32{0, 0, 0, 255}));  // no camera draws the screen itself
    // A true result means that the golden picture was written and not compared, so the test counts
    // as skipped and not as passed.
    if (CompareWithGolden(shot, kGolden, kKept, "model_view", 2, false)) GTEST_SKIP() << "wrote " << kGolden;
}

}  // namespace
}  // namespace velde::test
