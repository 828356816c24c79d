// The small widgets: frame sequences on the game clock, sorting under canvases (as templates
// carry them), lines between points, the collider that follows an element, the corner clip's
// material values, and FuncUtil as the scripts call it.
#include "tests/framework/ui/widgets/widget_fixture.h"

#include "engine/core/destroy.h"
#include "engine/physics/collider_2d.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"
#include "engine/ui/layout_rebuilder.h"
#include "framework/app/app.h"
#include "framework/platform/android_sdk_mgr.h"
#include "framework/resource/object_manager.h"
#include "framework/ui/widgets/box_collider_2d_size_updater.h"
#include "framework/ui/widgets/image_line.h"
#include "framework/ui/widgets/image_sequence.h"
#include "framework/ui/widgets/sorting_order.h"
#include "framework/ui/widgets/ui_coner_clip.h"
#include "framework/ui/widgets/ui_draw_line.h"

#include <cmath>
#include <memory>
#include <vector>

namespace velde::test {
namespace {

// The fixture keeps the sprites alive while a sequence lists raw pointers to them, so MakeSprites
// has to run before MakeSequence, which copies whatever sprites_ holds at that moment.
class ImageSequenceTest : public WidgetTest {
protected:
    void MakeSprites(int count) {
        auto texture = std::make_shared<Texture2D>(4, 4, "Frames");
        for (int i = 0; i < count; ++i)
            sprites_.push_back(std::make_unique<Sprite>(fmt::format("frame{0}", i), "", texture, glm::vec4(0, 0, 4, 4),
                                                        glm::vec2(0.5f), 100.0f));
    }
    ImageSequence* MakeSequence() {
        ui::Canvas* canvas = MakeCanvas();
        SceneObject* o = MakeElement("Anim", canvas->transform(), 0, 0, 50, 50)->sceneObject();
        auto* seq = o->AddComponent<ImageSequence>();
        for (auto& s : sprites_) seq->spriteList.emplace_back(s.get());
        return seq;
    }
    // Runs frames for `seconds` of game time and lists every sprite change of the player.
    std::vector<std::string> Watch(ImageSequence& seq, double seconds) {
        // Records changes, not frames: a sprite held for 30 frames is listed once. Null is never
        // listed but does reset `last`, so a sprite that returns after the player showed nothing,
        // or was gone, would be listed again.
        std::vector<std::string> shown;
        const Sprite* last = nullptr;
        // Game time is turned into whole frames at 60 per second, so 2.3 s runs 138 frames.
        for (int i = 0; i < int(std::lround(seconds * 60)); ++i) {
            Frames(1);
            // The player reference is read anew each frame because it can become null, as it does
            // after Dispose.
            const Sprite* now = seq.player ? seq.player->sprite() : nullptr;
            if (now != last && now) shown.push_back(now->name());
            last = now;
        }
        return shown;
    }
    std::vector<std::unique_ptr<Sprite>> sprites_;
};

// Five sprites are available but stopCount is 3, so play ends inside the list. Two seconds leave
// time after the third sprite, in which a fourth sprite or a second call of the handler would show
// up.
TEST_F(ImageSequenceTest, WithoutLoopingItShowsStopCountSpritesThenCallsTheScriptHandlerOnce) {
    BootWith(kHeardLua + R"lua(
function Watch(seq)
    seq.isLoop = false
    seq.stopCount = 3
    local handler = function() Say("done " .. seq.playIndex) end
    seq.completeHandler = handler
    assert(seq.completeHandler == handler)
end
)lua");
    MakeSprites(5);
    ImageSequence* seq = MakeSequence();
    ASSERT_NE(seq->player.get(), nullptr);  // attached when it woke
    // Configured before the first frame runs, so isLoop and stopCount apply from the first sprite
    // on. The script also checks that the function it assigned reads back as the same function.
    app_->luaAgent()->CallGlobalFunction("Watch", static_cast<Behaviour*>(seq));
    EXPECT_EQ(Watch(*seq, 2.0), (std::vector<std::string>{"frame0", "frame1", "frame2"}));
    // Heard joins everything said with commas, so a second call would read "done 3,done 3". The 3
    // is playIndex as the handler sees it: one past the last shown index, 2.
    EXPECT_EQ(Heard(), "done 3");
    EXPECT_TRUE(seq->isStop);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ImageSequenceTest, LoopingWrapsAroundEveryPlaySpeedAndDisposeStops) {
    BootWith("");
    MakeSprites(3);
    ImageSequence* seq = MakeSequence();
    // With half a second per sprite the changes fall near 0, 0.5, 1.0, 1.5 and 2.0 s. Stopping at
    // 2.3 s keeps well clear of the next one at 2.5 s, so a frame more or less does not alter the
    // list.
    seq->playSpeed = 0.5f;
    int completed = 0;
    seq->completeHandler = [&] { ++completed; };
    // 2.3 s at 0.5 s a sprite: five sprites shown, the list wrapped once.
    EXPECT_EQ(Watch(*seq, 2.3), (std::vector<std::string>{"frame0", "frame1", "frame2", "frame0", "frame1"}));
    // Wrapping from frame2 to frame0 does not count as completion, so the handler has not run.
    EXPECT_EQ(completed, 0);
    // Dispose empties the list, marks the sequence stopped and drops the player. The further
    // second of frames checks that the component, still on its object, copes with that state and
    // does not report completion late.
    seq->Dispose();
    EXPECT_TRUE(seq->spriteList.empty());
    EXPECT_TRUE(seq->isStop);
    EXPECT_EQ(seq->player.get(), nullptr);
    Frames(60);
    EXPECT_EQ(completed, 0);
}

TEST_F(WidgetTest, SortingOrderFromATemplateAddsItsOffsetToTheCanvasAbove) {
    // Panel's canvas supplies the base of 100. Effect passes its order on to the renderers below
    // it, one of them on an inactive object, while Popup is marked as UI and has no canvas of its
    // own in the template.
    project_.Write("Assets/GameResources/Prefabs/Panel.prefab", R"({"name": "Panel",
  "components": [{"type": "Canvas", "fields": {"sortingOrder": 100}}],
  "children": [
    {"name": "Effect", "components": [{"type": "SortingOrder", "fields": {"m_sortingOrder": 5}}],
     "children": [{"name": "Spark", "components": [{"type": "MeshRenderer"}]},
                  {"name": "Hidden", "active": false, "components": [{"type": "MeshRenderer"}]}]},
    {"name": "Popup", "rect": {"sizeDelta": [10, 10]},
     "components": [{"type": "SortingOrder", "fields": {"m_sortingOrder": 5, "m_isUI": true}}]}]})");
    BootWith("");
    SceneObject* panel = app_->objectManager()->CreateObjectByPath("Assets/GameResources/Prefabs/Panel.prefab", false);
    ASSERT_NE(panel, nullptr);
    // The orders are read after one frame, which gives the components of the new object their
    // first update.
    Frames(1);
    Transform* effect = panel->transform()->Find("Effect");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Find("Spark")->sceneObject()->GetComponent<MeshRenderer>()->sortingOrder, 105);
    // The search for renderers includes inactive objects, so Hidden already has the right order if
    // it is switched on later.
    EXPECT_EQ(effect->Find("Hidden")->sceneObject()->GetComponent<MeshRenderer>()->sortingOrder, 105);
    // The template gives Popup no Canvas, so finding one here means SortingOrder added it. It
    // needs overrideSorting for its own order, 100 + 5, to count inside the parent canvas.
    auto* popup = panel->transform()->Find("Popup")->sceneObject()->GetComponent<ui::Canvas>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->overrideSorting);
    EXPECT_EQ(popup->sortingOrder, 105);

    // A new offset applies at once; a renderer added later is found once the cache is dropped.
    auto* sorting = effect->sceneObject()->GetComponent<SortingOrder>();
    // No frame runs between the call and the check: 100 + 7 must reach the renderer within
    // SetSortingOrder itself.
    sorting->SetSortingOrder(7);
    EXPECT_EQ(effect->Find("Spark")->sceneObject()->GetComponent<MeshRenderer>()->sortingOrder, 107);
    auto* late = SceneObject::Create("Late", effect)->AddComponent<MeshRenderer>();
    // Changing the canvas does not notify anyone here, so UpdateSortingOrder is called by hand. It
    // reads the base again and searches the renderers again, which gives the late one 20 + 7 = 27.
    panel->GetComponent<ui::Canvas>()->sortingOrder = 20;
    sorting->UpdateSortingOrder();
    EXPECT_EQ(late->sortingOrder, 27);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WidgetTest, SortingOrderWithoutACanvasAboveStartsFromZero) {
    BootWith("");
    // The object has no parent, so the search upward finds no canvas and the base is 0. If the
    // canvas on the object itself counted, the renderer would get 53 instead of 3.
    SceneObject* effect = SceneObject::Create("Effect");
    auto* canvasOnItself = effect->AddComponent<ui::Canvas>();
    canvasOnItself->sortingOrder = 50;  // its own canvas is not the base
    auto* renderer = SceneObject::Create("Mesh", effect->transform())->AddComponent<MeshRenderer>();
    // The offset is assigned directly, without the setter, so it has to be in place before the
    // first frame applies it.
    effect->AddComponent<SortingOrder>()->m_sortingOrder = 3;
    Frames(1);
    EXPECT_EQ(renderer->sortingOrder, 3);
}

TEST_F(WidgetTest, LinesStretchAndTurnBetweenTheirPoints) {
    BootWith("");
    ui::Canvas* canvas = MakeCanvas();
    ui::RectTransform* from = MakeElement("From", canvas->transform(), 0, 0, 1, 1);
    ui::RectTransform* to = MakeElement("To", canvas->transform(), 0, 0, 1, 1);
    Frames(1);  // the canvas takes the screen's size
    // The points differ by (30, 40), a 3-4-5 triangle, so the expected length is exactly 50 and
    // the direction is (0.6, 0.8).
    from->SetAnchoredPosition({100, 100});
    to->SetAnchoredPosition({130, 140});
    ui::RectTransform* lineRect = MakeElement("Line", canvas->transform(), 0, 0, 4, 10);
    auto* line = lineRect->sceneObject()->AddComponent<ImageLine>();
    line->fromTarget = from->transform();
    line->toTarget = to->transform();
    line->RefreshLine();
    // ImageLine puts the length into the height and leaves the width, here 4, as the thickness.
    // The element is moved to the start point.
    EXPECT_NEAR(lineRect->sizeDelta().y, 50.0f, 1e-4);
    EXPECT_FLOAT_EQ(lineRect->sizeDelta().x, 4.0f);
    EXPECT_NEAR(glm::distance(lineRect->transform()->localPosition(), from->transform()->localPosition()), 0.0f, 1e-4);
    // atan2(40, 30) = 53.13 degrees, plus 270: the element's height points at the target.
    EXPECT_NEAR(lineRect->transform()->eulerAngles().z, 323.1301f, 1e-3);
    // Checks the direction itself, without relying on how the rotation is expressed as an angle:
    // 30 / 50 = 0.6 and 40 / 50 = 0.8.
    const glm::vec3 up = lineRect->transform()->up();
    EXPECT_NEAR(up.x, 0.6f, 1e-4);
    EXPECT_NEAR(up.y, 0.8f, 1e-4);

    // UIDrawLine stretches the width instead and keeps the height, so its angle needs no extra
    // quarter turns: a line straight up is at 90 degrees.
    ui::RectTransform* drawRect = MakeElement("Draw", canvas->transform(), 0, 0, 1, 6);
    auto* draw = drawRect->sceneObject()->AddComponent<UIDrawLine>();
    Frames(1);
    // With the pivot in the middle of the left edge, the element grows and turns around its source
    // point, so placing it at the source is enough.
    EXPECT_EQ(drawRect->pivot(), glm::vec2(0.0f, 0.5f));
    // One end is given as two numbers and the other as a vector, to cover both overloads. From
    // (10, 20) to (10, 80) the length is 60.
    draw->SetSourcePosition(10, 20);
    draw->SetTargetPosition(glm::vec2(10, 80));
    EXPECT_FLOAT_EQ(drawRect->sizeDelta().x, 60.0f);
    EXPECT_FLOAT_EQ(drawRect->sizeDelta().y, 6.0f);
    EXPECT_EQ(glm::vec2(drawRect->transform()->localPosition()), glm::vec2(10, 20));
    EXPECT_NEAR(drawRect->transform()->eulerAngles().z, 90.0f, 1e-3);
}

// The script uses the overloads the other way round from the C++ calls above, then reads both ends
// and the rectTransform back through the binding.
TEST_F(WidgetTest, ScriptsDrawLinesWithCoordinatesOrVectors) {
    BootWith(R"lua(
function Draw(line)
    line:SetSourcePosition(Vector2(0, 0))
    line:SetTargetPosition(-30, 0)
    return line.tarPos.x .. "," .. line.srcPos.y .. "," .. line.rectTransform.sceneObject.name
end
)lua");
    ui::Canvas* canvas = MakeCanvas();
    ui::RectTransform* rect = MakeElement("Draw", canvas->transform(), 0, 0, 1, 6);
    auto* draw = rect->sceneObject()->AddComponent<UIDrawLine>();
    Frames(1);
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Draw", static_cast<Behaviour*>(draw)), "-30,0,Draw");
    EXPECT_FLOAT_EQ(rect->sizeDelta().x, 30.0f);
    // A half turn may be reported as 180 or -180 degrees. Adding 360 and taking the remainder maps
    // both to 180.
    EXPECT_NEAR(std::fmod(rect->transform()->eulerAngles().z + 360.0f, 360.0f), 180.0f, 1e-3);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WidgetTest, TheBoxColliderFollowsTheElementsWidthAndPivot) {
    BootWith("");
    ui::Canvas* canvas = MakeCanvas();
    ui::RectTransform* rect = MakeElement("Bar", canvas->transform(), 0, 0, 120, 30);
    // An off-centre pivot makes the offset matter: the centre of a 120 wide element lies 30 to the
    // right of a pivot at a quarter of its width.
    rect->SetPivot({0.25f, 0.0f});
    auto* box = rect->sceneObject()->AddComponent<BoxCollider2D>();
    // The collider's height of 8 differs from the element's 30, so the checks can tell that only
    // the width is taken over.
    box->SetSize({1.0f, 8.0f});
    rect->sceneObject()->AddComponent<BoxCollider2DSizeUpdater>();
    Frames(1);
    EXPECT_EQ(box->size(), glm::vec2(120.0f, 8.0f));
    EXPECT_EQ(box->offset(), glm::vec2(30.0f, 8.0f));
    // The new width is picked up by the next frame without any call to the updater: the size
    // becomes 200 and the offset a quarter of that, 50.
    rect->SetSizeDelta({200, 30});
    Frames(1);
    EXPECT_EQ(box->size(), glm::vec2(200.0f, 8.0f));
    EXPECT_EQ(box->offset(), glm::vec2(50.0f, 8.0f));
}

TEST_F(WidgetTest, TheCornerClipSendsOnlyChangedValuesToTheMaterial) {
    BootWith("");
    Material material(Shader::Find("Unlit/Color"));
    const int clip = Shader::PropertyToID("_ClipRange"), slope = Shader::PropertyToID("_KSlope");
    auto* corner = SceneObject::Create("Corner")->AddComponent<GameProject::UIConerClip>();
    corner->imageMat = &material;
    Frames(1);
    // A property the material was never given reads as absent, so HasProperty shows whether
    // anything was sent, which GetFloat could not tell from a 0.
    EXPECT_FALSE(material.HasProperty(clip));  // both still at the initial 0
    EXPECT_FALSE(material.HasProperty(slope));
    corner->clipRange = 0.3f;
    Frames(1);
    EXPECT_FLOAT_EQ(material.GetFloat(clip), 0.3f);
    EXPECT_FALSE(material.HasProperty(slope));
    // A value set on the material by others stays until the clip changes again.
    material.SetFloat(clip, 0.9f);
    // Only the slope changes, so only the slope is sent. The 0.9 survives because the clip is
    // compared with the value last sent, not with what the material holds now.
    corner->kSlope = 2.0f;
    Frames(1);
    EXPECT_FLOAT_EQ(material.GetFloat(clip), 0.9f);
    EXPECT_FLOAT_EQ(material.GetFloat(slope), 2.0f);
}

// The clip drives the material of the image on its object, taken when it wakes.
TEST_F(WidgetTest, TheCornerClipTakesTheImagesMaterial) {
    BootWith("");
    Material material(Shader::Find("Unlit/Color"));
    SceneObject* go = SceneObject::Create("Corner");
    // The image gets its material before the clip is added, because the clip takes it on waking.
    // The check after AddComponent runs no frame in between.
    go->AddComponent<ui::Image>()->material = &material;
    auto* corner = go->AddComponent<GameProject::UIConerClip>();
    EXPECT_EQ(corner->imageMat.get(), &material);
    corner->clipRange = 0.5f;
    Frames(1);
    EXPECT_FLOAT_EQ(material.GetFloat(Shader::PropertyToID("_ClipRange")), 0.5f);
}

// ----- FuncUtil, as the scripts call it -----

constexpr const char* kFuncUtilLua = R"lua(
function Lerp4(t)
    local v = FuncUtil.LerpVector4(1, 2, 3, 4, 5, 6, 7, 8, t)
    return string.format("%g,%g,%g,%g", v.x, v.y, v.z, v.w)
end
function Lerp3(t)
    local v = FuncUtil.LerpVector3(0, 0, 0, 10, -10, 4, t)
    return string.format("%g,%g,%g", v.x, v.y, v.z)
end
function Lerp2(t)
    local v = FuncUtil.LerpVector2(2, 2, 4, 0, t)
    return string.format("%g,%g", v.x, v.y)
end
function Rom(mb) return FuncUtil.CheckEnoughFreeRomSpaceMB(mb) end
function Sd(mb) return FuncUtil.CheckEnoughFreeSDSpaceMB(mb) end
)lua";

TEST_F(WidgetTest, LerpClampsTheFractionToTheTwoVectors) {
    BootWith(kFuncUtilLua);
    Framework::LuaAgent* agent = app_->luaAgent();
    // A fraction of 1.5 counts as 1 and -2 as 0, giving the end vectors themselves. At 0.25 each
    // component moves a quarter of its distance of 4, so 1 becomes 2. The %g format prints whole
    // results without decimals.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Lerp4", 1.5), "5,6,7,8");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Lerp4", -2.0), "1,2,3,4");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Lerp4", 0.25), "2,3,4,5");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Lerp3", 0.5), "5,-5,2");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Lerp3", 7.0), "10,-10,4");
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Lerp2", 0.5), "3,1");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WidgetTest, FreeSpaceChecksCompareBytesWithWholeMegabytes) {
    // 104857600 is 100 * 1024 * 1024, so the first value is exactly 100 MB and the second one byte
    // less. The settings are loaded here because the fixture's constructor clears them.
    Settings::Current().LoadString(R"({"platform": {"freeRomSpace": 104857600, "freeSdSpace": 104857599}})");
    BootWith(kFuncUtilLua);
    Framework::LuaAgent* agent = app_->luaAgent();
    // Without the SDK bridge nothing is free.
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("Rom", 1));
    // A request for 0 MB passes even with nothing free, since the comparison accepts equality.
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Rom", 0));

    SceneObject::Create("Sdk")->AddComponent<AndroidSdkMgr>();
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Rom", 100));  // exactly 104857600 bytes
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("Rom", 101));
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("Sd", 100));  // one byte short
    // 99 MB is 103809024 bytes, which fits into 104857599.
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Sd", 99));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(WidgetTest, OrderOperationsReachActiveChildrenAndIgnoreDestroyedObjects) {
    BootWith(R"lua(
function Orders(effect, mesh)
    FuncUtil.SetParticleSystemsOrderInLayer(effect, 10)
    FuncUtil.IncParticleSystemsOrderInLayer(effect, 5)
    FuncUtil.SetMeshOrderInLayer(mesh, 8)
end
function Keep(go) kept = go end
function Gone()
    FuncUtil.SetParticleSystemsOrderInLayer(kept, 1)
    FuncUtil.IncParticleSystemsOrderInLayer(nil, 1)
    FuncUtil.SetMeshOrderInLayer(kept, 1)
    return "carried on"
end
)lua");
    // Gives an object a particle system and its renderer and returns the renderer, whose order the
    // test reads.
    auto particles = [](SceneObject* o) {
        o->AddComponent<ParticleSystem>();
        return o->AddComponent<ParticleSystemRenderer>();
    };
    SceneObject* effect = SceneObject::Create("Effect");
    ParticleSystemRenderer* top = particles(effect);
    ParticleSystemRenderer* child = particles(SceneObject::Create("Child", effect->transform()));
    SceneObject* hidden = SceneObject::Create("Hidden", effect->transform());
    ParticleSystemRenderer* inactive = particles(hidden);
    hidden->SetActive(false);
    auto* meshOnEffect = effect->AddComponent<MeshRenderer>();
    SceneObject* mesh = SceneObject::Create("Mesh");
    auto* meshRenderer = mesh->AddComponent<MeshRenderer>();
    auto* meshChild = SceneObject::Create("Part", mesh->transform())->AddComponent<MeshRenderer>();

    Framework::LuaAgent* agent = app_->luaAgent();
    agent->CallGlobalFunction("Orders", effect, mesh);
    // Set to 10, then raised by 5, on the object and its active child. The inactive child was
    // skipped by both calls and keeps 0.
    EXPECT_EQ(top->sortingOrder, 15);
    EXPECT_EQ(child->sortingOrder, 15);
    EXPECT_EQ(inactive->sortingOrder, 0);
    EXPECT_EQ(meshOnEffect->sortingOrder, 0);  // not a particle system's renderer
    EXPECT_EQ(meshRenderer->sortingOrder, 8);
    EXPECT_EQ(meshChild->sortingOrder, 8);

    // The script keeps its reference to an object destroyed since.
    agent->CallGlobalFunction("Keep", effect);
    // Destroyed at once rather than at a later point, so the reference kept by the script is
    // already stale when Gone uses it.
    DestroyImmediate(effect);
    // The returned text shows that the script got past all three calls; an error raised by the
    // destroyed or nil object would have ended it earlier.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Gone"), "carried on");
    EXPECT_EQ(Errors(), 0u);
}

// Lays its children out in a row, each as wide as it says (a layout controller).
class Row : public Behaviour, public ui::ILayoutController {
public:
    // Keeps a running x and places each child there, adding its width and a gap of 10. Children 50
    // and 70 wide land at 0 and 60. Every child must have a RectTransform, as the result is used
    // unchecked.
    void SetLayoutHorizontal() override {
        float x = 0;
        for (Transform* child : transform()->children()) {
            auto* rt = child->sceneObject()->GetComponent<ui::RectTransform>();
            rt->SetAnchoredPosition({x, 0});
            x += rt->sizeDelta().x + 10;
        }
    }
    void SetLayoutVertical() override {}
};

TEST_F(WidgetTest, ForceUpdateRectTransformRunsTheLayoutNow) {
    BootWith(R"lua(
function Rebuild(rect) FuncUtil.ForceUpdateRectTransform(rect) end
function RebuildNone() FuncUtil.ForceUpdateRectTransform(nil) return "carried on" end
)lua");
    ui::Canvas* canvas = MakeCanvas();
    ui::RectTransform* row = MakeElement("Row", canvas->transform(), 0, 0, 300, 40);
    row->sceneObject()->AddComponent<Row>();
    MakeElement("A", row->transform(), 0, 0, 50, 40);
    ui::RectTransform* b = MakeElement("B", row->transform(), 0, 0, 70, 40);
    // Adding the controller and children has not moved anything yet. No frame runs before the next
    // check, so the move to 60 can only come from the forced rebuild.
    EXPECT_EQ(b->anchoredPosition().x, 0.0f);
    app_->luaAgent()->CallGlobalFunction("Rebuild", static_cast<Component*>(row));
    EXPECT_EQ(b->anchoredPosition().x, 60.0f);
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("RebuildNone"), "carried on");
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace velde::test
