// The UI root, the event handler and the guide mask as real scripts packed into bundles use
// them: App.Instance.uiRoot, event names the scripts replace, a panel that receives the events
// until it is destroyed, errors for a destroyed canvas, and a mask the scripts point and
// recalculate.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/device/device.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "framework/ui/guide_mask.h"
#include "framework/ui/ui_event_handler.h"
#include "framework/ui/ui_root.h"

#include <filesystem>

namespace velde::test {
namespace {

using Framework::UI::UIEventHandler;

class UIScriptsTest : public LuaAgentTest {
protected:
    // The size equals the canvases' 1280 x 720 reference resolution, so one canvas unit is one
    // pixel and the numbers in the tests can be read as either. It is set before a test boots the
    // app and its root makes canvases.
    UIScriptsTest() {
        Device::SetScreenSize(1280, 720);
        RenderScreen::SetSize(1280, 720);
    }
    // A script in this suite replaces the click event's name, and that string is a C++ static.
    // Without putting it back, later tests in the same process would receive the replaced name;
    // the screen sizes are shared in the same way.
    ~UIScriptsTest() override {
        UIEventHandler::UIEventPointerClick = "UIEventPointerClick";
        Device::Reset();
        RenderScreen::SetSize(1080, 1920);
    }
};

// A trace the scripts fill and the tests read. tostring is needed because table.concat rejects
// booleans. Joined() empties the list as it returns it, so each call reports just what happened
// since the one before.
constexpr const char* kRecorder = R"lua(
calls = {}
function record(s) calls[#calls + 1] = tostring(s) end
function Joined() local s = table.concat(calls, ",") calls = {} return s end
)lua";

TEST_F(UIScriptsTest, HandlersReportToTheirPanelThenToThemselvesUnderTheNamesOfTheMoment) {
    // The two OnUIEvent functions write different prefixes, so the trace shows who received an
    // event. The panel is handed over as its Transform, which is why the panel's function sits on
    // the Transform class. The panel is destroyed at the end of Main, and AfterThePanel is called
    // from C++ a frame later.
    Script("Main.lua", std::string(kRecorder) + R"lua(
function UIEventHandler:OnUIEvent(name, data) record("self:" .. name .. ":" .. data.pointerId) end
function Transform:OnUIEvent(name, data) record("panel:" .. name .. ":" .. data.pointerId) last = data end
function Main()
    local root = App.Instance.uiRoot
    record(root:GetUICamera().sceneObject.name)
    local hud = root:CreateUICanvas("Hud", 10)
    local button = SceneObject.Create("Button", hud.transform)
    panel = SceneObject.Create("Panel", hud.transform)
    panelTransform = panel.transform
    handler = UIEventHandler.Get(button, panelTransform)
    local data = PointerEventData.New()
    data.pointerId = 7
    handler:OnPointerClick(data)
    record(last == data)  -- the record the script passed, not a copy
    UIEventHandler.UIEventPointerClick = "Tapped"
    handler:OnPointerClick(data)
    handler:OnPointerDown(data)
    -- A live script handler whose class has no OnUIEvent: the event is dropped, not sent to
    -- the handler's own class.
    local quiet = UIEventHandler.Get(SceneObject.Create("Other", hud.transform), SceneObject.Create("Quiet", nil))
    quiet:OnPointerClick(data)
    Object.Destroy(panel)
end
function AfterThePanel()
    local data = PointerEventData.New()
    handler:OnPointerClick(data)
    -- A destroyed panel given again leaves the handler as it is.
    record(UIEventHandler.Get(handler.sceneObject, panelTransform) == handler)
    handler:OnDrag(data)
    return Joined()
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    // The click is heard as UIEventPointerClick, then as Tapped once the script has replaced the
    // name, while the press keeps its own name. The click on the handler with the quiet receiver
    // leaves no entry, which shows it was dropped.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Joined"),
              "UICamera,panel:UIEventPointerClick:7,true,panel:Tapped:7,panel:UIEventPointerDown:7");
    // The panel's destruction takes effect with this frame; from then on the handler has no live
    // receiver and reports to its own class.
    Frames(1);
    // The -1 is the pointerId of a PointerEventData in which the script set none. The click still
    // arrives as Tapped, since the replaced name stays in force.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("AfterThePanel"),
              "self:Tapped:-1,true,self:UIEventDrag:-1");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(UIScriptsTest, ADestroyedCanvasIsAnErrorForTheScriptAndAnUnknownIdIsNothing) {
    // Main destroys the canvas and Later looks at what remains of its id after a frame. pcall
    // receives the function and its self argument separately, so the error comes back as a value.
    // The last argument of find asks for a plain text search, not a Lua pattern.
    Script("Main.lua", std::string(kRecorder) + R"lua(
function Main()
    local root = App.Instance.uiRoot
    root:CreateUICanvas("Hud", 10)
    record(root:SetCanvasResolution("Never", 1920, 1080, 0.5))
    root:ShowUICanvas("Never", false)
    root:DestroyUICanvas("Hud")
end
function Later()
    local root = App.Instance.uiRoot
    record(root:GetUICanvas("Hud") == nil)
    record(root:CreateUICanvas("Hud", 10) == nil)
    local ok, message = pcall(root.ShowUICanvas, root, "Hud", true)
    record(ok)
    record(message:find("the canvas Hud was destroyed", 1, true) ~= nil)
    return Joined()
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    Frames(1);
    // In order: no resolution set for an unknown id, no canvas under the destroyed id, none made
    // again under it, the failed pcall, and the expected text in its message.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Later"), "false,true,true,false,true");
    // The error was caught by the script, so it must not be counted as a logged one.
    EXPECT_EQ(Errors(), 0u);
}

// The scripts take the mask (handed to them here, as a script would find it on its panel),
// point it at a target and recalculate; the mesh and the hit test follow.
TEST_F(UIScriptsTest, TheScriptsPointTheMaskAndRecalculate) {
    // The script first records the mask's defaults, then sets its target and fields and
    // recalculates. The two raycast checks come after UpdateCalcBounds because they ask about the
    // hole it computes.
    Script("Main.lua", std::string(kRecorder) + R"lua(
function Main()
    hud = App.Instance.uiRoot:CreateUICanvas("Guide", 50)
end
function UseMask(mask, target)
    record(mask.Radius .. " " .. mask.TriangleNum .. " " .. tostring(mask.ShowHollowOut) .. " " .. tostring(mask.realtimeRefresh))
    record(mask.inner_trans == nil)
    mask:SetInnerTrans(target.rectTransform)
    record(mask.inner_trans == target.rectTransform)
    mask.Radius = 4
    mask.TriangleNum = 3
    mask:UpdateCalcBounds()
    local cam = App.Instance.uiRoot:GetUICamera()
    record(mask:IsRaycastLocationValid(Vector2.New(150, 150), cam))
    record(mask:IsRaycastLocationValid(Vector2.New(900, 500), cam))
    return Joined()
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    Framework::UI::UIRoot* root = app_->uiRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->sceneObject()->name(), "UIRoot");
    SceneObject* guide = root->GetUICanvas("Guide");
    ASSERT_NE(guide, nullptr);
    // Anchors are fractions of the parent, and with a zero sizeDelta the rect covers exactly the
    // area between them: 100 / 1280 of a 1280-wide canvas is x = 100.
    auto place = [&](const char* name, glm::vec2 min, glm::vec2 max) {
        SceneObject* o = SceneObject::Create(name, guide->transform());
        auto* rt = ui::EnsureRectTransform(*o);
        rt->SetAnchorMin(min);
        rt->SetAnchorMax(max);
        rt->SetSizeDelta({0, 0});
        return o;
    };
    // The target covers x 100..300, y 100..200 of the 1280 x 720 reference canvas.
    SceneObject* target = place("Target", {100.0f / 1280, 100.0f / 720}, {300.0f / 1280, 200.0f / 720});
    SceneObject* maskObj = place("Mask", {0, 0}, {1, 1});
    auto* mask = maskObj->AddComponent<GuideMask>();
    Frames(1);
    // After the defaults and the two target checks, (150, 150) lies inside the hole and gives
    // false, so the mask lets it through to what is beneath. (900, 500) lies outside and gives
    // true, so the mask catches it.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("UseMask", mask, target),
              "10 6 true false,true,true,false,true");
    // The hole's corners are measured from the centre of the full-screen mask, so half the canvas
    // size is subtracted: 100 - 640 = -540 for the left edge, 200 - 360 = -160 for the top.
    EXPECT_NEAR(mask->inner_lb.x, 100 - 640, 1e-3);
    EXPECT_NEAR(mask->inner_rt.y, 200 - 360, 1e-3);
    // Eight vertices are fixed and four groups of TriangleNum + 2 follow: with 3 triangles that is
    // 8 + 4 * 5 = 28. The template test below, with 2, expects 8 + 4 * 4 = 24.
    EXPECT_EQ(mask->mesh().vertices.size(), 8u + 4 * 5);
    EXPECT_EQ(Errors(), 0u);
}

// A tutorial template: the mask, its target by reference and its fields as stored; the hole
// is where the target is once the scripts recalculate.
TEST_F(UIScriptsTest, TheMaskComesFromATemplateWithItsTargetAndFields) {
    // Target has its anchors and pivot at the lower left, so it covers x 100..300 and y 100..180.
    // A $ref names an object within the template, and the empty one on the event handler stands
    // for the template's root.
    project_.Write("Assets/GameResources/Prefabs/Tutorial.prefab", R"({
        "name": "Tutorial", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "children": [
            {"name": "Target", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                        "anchoredPosition": [100, 100], "sizeDelta": [200, 80]},
             "components": [{"type": "Image"}]},
            {"name": "Mask", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
             "components": [{"type": "GuideMask", "fields": {"color": [0, 0, 0, 0.5], "Radius": 4, "TriangleNum": 2,
                                                            "inner_trans": {"$ref": "Target"}, "ShowHollowOut": true,
                                                            "realtimeRefresh": true, "raycastTarget": true}},
                            {"type": "UIEventHandler", "fields": {"_scriptHandler": {"$ref": ""}}}]}
        ]})");
    Script("Main.lua", R"lua(
function Main()
    local hud = App.Instance.uiRoot:CreateUICanvas("Guide", 50)
    tutorial = App.Instance.objectManager:CreateObjectByPath("Assets/GameResources/Prefabs/Tutorial.prefab", false)
    tutorial.transform:SetParent(hud.transform, false)
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    Frames(1);
    SceneObject* maskObj = SceneObject::Find("Mask");
    ASSERT_NE(maskObj, nullptr);
    auto* mask = maskObj->GetComponent<GuideMask>();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->inner_trans.get(), nullptr);
    EXPECT_EQ(mask->inner_trans->sceneObject()->name(), "Target");
    EXPECT_EQ(mask->Radius, 4.0f);
    EXPECT_EQ(mask->TriangleNum, 2);
    EXPECT_TRUE(mask->realtimeRefresh);
    EXPECT_EQ(mask->color(), velde::Color(0, 0, 0, 0.5f));
    auto* handler = maskObj->GetComponent<UIEventHandler>();
    ASSERT_NE(handler, nullptr);
    // The reference names the copy's own root, not the template's.
    EXPECT_EQ(handler->target(), maskObj->transform()->parent()->sceneObject());
    // realtimeRefresh is on, but the test recalculates explicitly so the corners read below do not
    // depend on when a refresh last ran.
    mask->UpdateCalcBounds();
    EXPECT_NEAR(mask->inner_lb.x, 100 - 640, 1e-3);
    EXPECT_NEAR(mask->inner_rt.x, 300 - 640, 1e-3);
    EXPECT_EQ(mask->mesh().vertices.size(), 8u + 4 * 4);
    EXPECT_EQ(Errors(), 0u);
}

// Utils.SetUITexture: the packed PNG as the image's sprite, bound to the object; a path
// with no sprite or an object without an image is a warning and changes nothing.
TEST_F(UIScriptsTest, SetUITextureShowsAPackedSpriteOnTheImage) {
    // Main has nothing to do here; the test calls Show itself, so each call to Utils.SetUITexture
    // can be checked separately.
    Script("Main.lua", R"lua(
function Main() end
function Show(obj, path) Utils.SetUITexture(obj, path) end
)lua");
    // The width of 4 is what identifies this picture once it comes back as a texture.
    Image picture(4, 2, Color32{200, 40, 40, 255});
    std::filesystem::create_directories(project_.path() / "Assets/GameResources/UI");
    std::string error;
    // Written before Boot(), because the script loads the sprite from the packed project and not
    // from this loose file.
    ASSERT_TRUE(WritePngFile(picture, (project_.path() / "Assets/GameResources/UI/Badge.png").string(), &error)) << error;
    ASSERT_NE(Boot(), nullptr);
    SceneObject* obj = SceneObject::Create("Badge");
    ui::EnsureRectTransform(*obj);
    auto* image = obj->AddComponent<ui::Image>();
    app_->luaAgent()->CallGlobalFunction("Show", obj, "Assets/GameResources/UI/Badge.png");
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->texture()->width(), 4);
    EXPECT_EQ(Errors(), 0u);

    // Kept to show that the failed call leaves the very same sprite in place. The log is cleared
    // next, so the counts below belong to the two failing calls.
    Sprite* shown = image->sprite();
    log_.Clear();
    app_->luaAgent()->CallGlobalFunction("Show", obj, "Assets/GameResources/UI/Missing.png");
    EXPECT_EQ(image->sprite(), shown);
    EXPECT_EQ(log_.Count("Utils.SetUITexture: no sprite at Assets/GameResources/UI/Missing.png"), 1u);
    // An object without an Image, given a path that does exist, so the warning must come from the
    // missing component and not from the path.
    SceneObject* bare = SceneObject::Create("Bare");
    app_->luaAgent()->CallGlobalFunction("Show", bare, "Assets/GameResources/UI/Badge.png");
    EXPECT_EQ(log_.Count("Utils.SetUITexture: Bare has no image for Assets/GameResources/UI/Badge.png"), 1u);
}

}  // namespace
}  // namespace velde::test
