// The engine helpers as the scripts use them, with the App booted over packed content: typed
// waitable loads, layer masks and bits, render textures from the pool, the HUD lookup, and
// conversions between world, screen and UI coordinates.
#include "tests/framework/app/lua_agent_fixture.h"

#include "framework/base/api.h"
#include "framework/base/engine_extensions.h"
#include "framework/base/util.h"
#include "framework/resource/asset_reference.h"
#include "framework/ui/ui_helpers.h"
#include "framework/ui/screen_adapt.h"
#include "framework/ui/ui_root.h"

#include "engine/core/destroy.h"
#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/device/device.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/rect_transform.h"

#include <filesystem>

namespace velde::test {
namespace {

using Framework::Util;
using Framework::UI::ScriptHelpers;

// Runs C++ helpers and their Lua bindings side by side on a 1280x720 screen. A test writes its
// assets, passes Lua functions to Start, then calls them through the returned agent and compares
// their results with engine state. Results often come back as one formatted string, so a single
// comparison covers several values. Frames lets loads, layouts and component updates happen
// between a change and its check.
class ScriptHelpersTest : public LuaAgentTest {
protected:
    // Reset comes first, since it would otherwise undo the screen size set after it. Device and
    // RenderScreen hold separate sizes and must agree: 1280x720 equals the canvas reference
    // resolution, so the conversion tests can count one canvas unit as one pixel.
    ScriptHelpersTest() {
        Device::Reset();
        Device::SetScreenSize(1280, 720);
        RenderScreen::SetSize(1280, 720);
    }
    // Both settings are static and outlive the test, so they are put back for whatever runs next
    // in the same process.
    ~ScriptHelpersTest() override {
        Device::Reset();
        RenderScreen::SetSize(1080, 1920);
    }
    // Boots with Main.lua holding code; returns the agent (asserting it started).
    Framework::LuaAgent* Start(const std::string& code) {
        // The code stands ahead of an empty Main, so its top-level statements run as the file
        // loads and its globals exist once the agent is returned.
        Script("Main.lua", code + "\nfunction Main() end");
        Framework::LuaAgent* agent = Boot();
        // A gtest ASSERT cannot be used in a function that returns a value. A failed boot is
        // therefore recorded here and the null agent still reaches the caller.
        EXPECT_NE(agent, nullptr);
        return agent;
    }
};

// The inputs sit on the edges of 32-bit arithmetic. A shift by 33 acts as 1, giving 2. A shift by
// -1 acts as 31, so 3 keeps just its top bit and reads as -2147483648. 0xF0F0 and 0xFF00 share
// 0xF000, which is 61440.
TEST_F(ScriptHelpersTest, BitsAndLayerMasks) {
    auto* agent = Start(R"lua(
function Bits()
    return table.concat({API.BitLshift(1, 33), API.BitLshift(1, 31), API.BitLshift(3, -1), API.BitLshift(5, 0),
                         API.BitAnd(0xF0F0, 0xFF00), API.BitAnd(-1, 0x7FFFFFFF), API.BitAnd(0xFFFFFFFF, 6)}, ",")
end
function Masks()
    return table.concat({API.AddLayerMask(1, {"UI", "Water"}), API.AddLayerMask(49, {"UI"}),
                         API.AddLayerMask(1, {"No Such Layer"}), API.AddLayerMask(1, {}),
                         API.RemoveLayerMask(49, {"UI"}), API.RemoveLayerMask(17, {"UI"}),
                         API.RemoveLayerMask(17, {"No Such Layer", "Water"}), API.RemoveLayerMask(-1, {"Default"})}, ",")
end
)lua");
    // The shift count is taken modulo 32; results are 32-bit signed.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Bits"), "2,-2147483648,-2147483648,5,61440,2147483647,6");
    // UI is layer 5 (32), Water 4 (16); a layer not in the mask leaves it unchanged.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Masks"), "49,49,1,1,17,17,1,-2");
    // Masks: 1 + 32 + 16 = 49, and adding UI again keeps 49. Removing UI gives 49 - 32 = 17,
    // removing Water then leaves 1, and -1 without bit 0 is -2. The unknown layer name is skipped
    // without an error being counted.
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ScriptHelpersTest, TypedWaitableLoadsFromTheScripts) {
    Image icon(8, 4, Color32{255, 0, 0, 255});
    // WritePngFile is given a plain disk path, so the folder is made before the image is written.
    std::filesystem::create_directories(project_.path() / "Assets/GameResources/UI");
    ASSERT_TRUE(WritePngFile(icon, (project_.path() / "Assets/GameResources/UI/Icon.png").string(), nullptr));
    project_.Write("Assets/GameResources/Texts/Note.txt", "a note");
    project_.Write("Assets/GameResources/Data/Level.asset", R"({"level": 3})");
    project_.Write("Assets/GameResources/Materials/Red.mat", R"({"shader": "Unlit/Color", "properties": {"_Color": [1, 0, 0, 1]}})");
    project_.Write("Assets/GameResources/Prefabs/Coin.prefab", R"({"children": [{"name": "Shine"}]})");
    // The requests start while Main.lua loads, so the asset files have to be written before this
    // call. The texture path differs from the file in letter case and must still resolve. The
    // requests form an array read with ipairs, which keeps the order of the report fixed.
    auto* agent = Start(R"lua(
local R = "Assets/GameResources/"
requests = {
    {"sprite", API.LoadSpriteAsync(R .. "UI/Icon.png")},
    {"texture", API.LoadTextureAsync(R .. "ui/ICON.png")},
    {"text", API.LoadTextAssetAsync(R .. "Texts/Note.txt")},
    {"data", API.LoadDataAssetAsync(R .. "Data/Level.asset")},
    {"material", API.LoadMaterialAsync(R .. "Materials/Red.mat")},
    {"any", API.LoadAssetAsync(R .. "Texts/Note.txt", "Velde.TextAsset")},
    {"notASprite", API.LoadSpriteAsync(R .. "Texts/Note.txt")},
    {"missing", API.LoadTextAssetAsync(R .. "Texts/Missing.txt")},
}
template = API.LoadTemplateAsync(R .. "Prefabs/Coin.prefab")
function Report()
    local out = {}
    for _, entry in ipairs(requests) do
        local name, request = entry[1], entry[2]
        local wrap = request.assetWrap
        out[#out + 1] = name .. "=" .. tostring(request.isDone) .. ":" .. (wrap and wrap:GetAssetTypeString() or "nil")
    end
    local copy = template.sceneObject
    out[#out + 1] = "template=" .. tostring(template.isDone) .. ":" .. (copy and copy.transform:GetChild(0).sceneObject.name or "nil")
    return table.concat(out, " ")
end
function SameCopy(obj) return template.sceneObject == obj end
)lua");
    // Report reads the requests without waiting for them, so they get these frames to finish
    // first.
    Frames(10);
    // A wrong type and a missing file both end as done with no asset. A script waiting on isDone
    // therefore goes on, and has to check assetWrap for nil before using it.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Report"),
              "sprite=true:Velde.Sprite texture=true:Velde.Texture text=true:Velde.TextAsset "
              "data=true:Velde.DataAsset material=true:Velde.Material any=true:Velde.TextAsset "
              "notASprite=true:nil missing=true:nil template=true:Shine");
    // A new copy each time, not one from the pool.
    auto request = ScriptHelpers::LoadTemplateAsync("Assets/GameResources/Prefabs/Coin.prefab");
    Frames(3);
    ASSERT_TRUE(request->isDone());
    ASSERT_NE(request->sceneObject(), nullptr);
    // The script's copy is still held in its template global, so the comparison is between two
    // requests for the same prefab.
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("SameCopy", request->sceneObject()));
}

// Follows textures through the pool by identity and by the count in use. Three takes and two
// returns happen from Lua, then one take and one return from C++.
TEST_F(ScriptHelpersTest, RenderTexturesComeFromThePoolAndGoBack) {
    const RenderTextureDescriptor d = Framework::API::RenderTextureDescriptorFor(256, 128);
    // This host draws into neither ASTC format: 8-bit RGBA comes next, with 16-bit depth.
    EXPECT_EQ(d.graphicsFormat, GraphicsFormat::R8G8B8A8_UNorm);
    EXPECT_EQ(d.depthStencilFormat, GraphicsFormat::D16_UNorm);
    EXPECT_FALSE(d.autoGenerateMips);
    // rt names the texture taken last and kept names an earlier one, so the checks can tell them
    // apart and give back either.
    auto* agent = Start(R"lua(
function Take() rt = API.CreateRenderTexture(256, 128) return rt ~= nil end
function Describe()
    return table.concat({rt.width, rt.height, rt.depth, rt.anisoLevel, rt.antiAliasing, tostring(rt.autoGenerateMips)}, ",")
end
function Keep() kept = rt end
function TookKept() return rt == kept end
function GiveBack(which) RenderTexture.ReleaseTemporary(which == "kept" and kept or rt) end
)lua");
    // The pool is shared, so later counts are measured against this starting value instead of
    // zero.
    const int before = RenderTexture::temporaryInUseCount();
    ASSERT_TRUE(agent->InvokeGlobalFunction<bool>("Take"));
    // The values in order are width, height, depth bits, anisotropy, samples and automatic mips.
    // The 16 comes from the D16_UNorm depth format checked above.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Describe"), "256,128,16,0,1,false");
    // Taken while the first is out: another texture; given back: the same one again.
    agent->CallGlobalFunction("Keep");
    ASSERT_TRUE(agent->InvokeGlobalFunction<bool>("Take"));
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("TookKept"));
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), before + 2);
    // The first texture goes back while the second stays out. The next request for the same size
    // must then be served with the first one, which TookKept confirms.
    agent->CallGlobalFunction("GiveBack", std::string("kept"));
    ASSERT_TRUE(agent->InvokeGlobalFunction<bool>("Take"));
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("TookKept"));
    agent->CallGlobalFunction("GiveBack", std::string("kept"));
    // Three takes less two returns leave one texture out.
    EXPECT_EQ(RenderTexture::temporaryInUseCount(), before + 1);

    RenderTexture* texture = Framework::API::CreateRenderTexture(64, 64);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->filterMode, FilterMode::Bilinear);
    EXPECT_EQ(texture->wrapMode, TextureWrapMode::Clamp);
    EXPECT_EQ(texture->graphicsFormat(), GraphicsFormat::R8G8B8A8_UNorm);
    RenderTexture::ReleaseTemporary(texture);
    // Checked before the refused request below, so that the single error counted afterwards can
    // only come from that refusal.
    EXPECT_EQ(Errors(), 0u);
    // A description this host cannot draw into is refused with a line, not handed out.
    RenderTextureDescriptor astc = d;
    // Everything but the colour format is copied from a description that worked, which leaves the
    // format as the reason for the refusal.
    astc.graphicsFormat = GraphicsFormat::RGBA_ASTC4X4_UNorm;
    EXPECT_EQ(RenderTexture::GetTemporary(astc), nullptr);
    EXPECT_EQ(Errors(), 1u);
}

// The shared anchors are static values that a panel computes from the device when they are unset,
// and then follows. The area runs from x = 64 to 1216 on a screen 1280 wide, so the anchors become
// 0.05 and 0.95.
TEST_F(ScriptHelpersTest, ScriptsMoveEverySafeAreaPanel) {
    Device::SetSafeArea({64, 0, 1152, 720});
    // Zero in both values means not computed yet. Values left from an earlier test would be taken
    // over in place of this safe area.
    SafeAreaAdapter::ANCHOR_MIN = SafeAreaAdapter::ANCHOR_MAX = glm::vec2(0.0f);
    auto* agent = Start(R"lua(
function Shared() local a, b = SafeAreaAdapter.ANCHOR_MIN, SafeAreaAdapter.ANCHOR_MAX
    return string.format("%.3f,%.3f-%.3f,%.3f", a.x, a.y, b.x, b.y) end
function Widen() SafeAreaAdapter.ANCHOR_MIN = Vector2(0, 0) SafeAreaAdapter.ANCHOR_MAX = Vector2(1, 1) end
function Applied(panel) panel:Dispose() return string.format("%.3f-%.3f", panel.anchorMin.x, panel.anchorMax.x) end
)lua");
    SceneObject* panel = SceneObject::Create("Panel");
    auto* rect = ui::EnsureRectTransform(*panel);
    auto* adapter = panel->AddComponent<SafeAreaAdapter>();
    // The panel starts in this frame, and that is when the shared anchors are filled in.
    Frames(1);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Shared"), "0.050,0.000-0.950,1.000");
    // Applied calls Dispose on the panel before reading it. The adapter keeps working after that:
    // its anchors can still be read, and it follows the widened values in the next frame.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Applied", adapter), "0.050-0.950");
    agent->CallGlobalFunction("Widen");
    Frames(1);
    EXPECT_EQ(rect->anchorMin(), glm::vec2(0.0f));
    EXPECT_EQ(rect->anchorMax(), glm::vec2(1.0f));
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Applied", adapter), "0.000-1.000");
    // This fixture's destructor does not clear the shared anchors, so the test does it itself.
    SafeAreaAdapter::ANCHOR_MIN = SafeAreaAdapter::ANCHOR_MAX = glm::vec2(0.0f);
}

// The HUD canvas of the App's UI root, and points converted into it.
class ScriptConversionsTest : public ScriptHelpersTest {
protected:
    // Null until the App has booted. The tests use the result without a check, so Start has to
    // come first.
    Framework::UI::UIRoot* Root() { return app_ ? app_->uiRoot() : nullptr; }
};

// The lookup gives nil until the HUD canvas exists, and afterwards the HUD's transform for each
// name tried. Popup is a real canvas too, so a lookup that went by name would return a different
// node and fail here.
TEST_F(ScriptConversionsTest, TheHudNodeWhateverTheName) {
    auto* agent = Start(R"lua(
function NoHud() return API.GetHudNodeByName("Hud") == nil end
function HudIs(name, expected) return API.GetHudNodeByName(name) == expected end
)lua");
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("NoHud"));
    SceneObject* hud = Root()->CreateUICanvas("Hud", 0);
    Root()->CreateUICanvas("Popup", 1);
    for (const char* name : {"Hud", "Popup", ""})
        EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("HudIs", std::string(name), hud->transform())) << name;
}

TEST_F(ScriptConversionsTest, WorldAndScreenPointsInsideTheHud) {
    // Fmt puts 0 for a missing z, so two- and three-component results print in the same form.
    auto* agent = Start(R"lua(
function Fmt(v) return string.format("%.2f,%.2f,%.2f", v.x, v.y, v.z or 0) end
function ToUI(rect, x, y, z) return Fmt(rect:WorldToUI(Vector3(x, y, z), nil, nil)) end
function ScreenToUI(rect, x, y) return Fmt(rect:ScreenToUI(Vector3(x, y, 0), nil)) end
function Local(rect, x, y) return Fmt(Util.ScreenPointToLocalPointInRectangleWithUICamera(rect, Vector2(x, y))) end
function LocalOverlay(rect, x, y) return Fmt(Util.ScreenPointToLocalPointInRectangle(rect, Vector2(x, y), nil)) end
function UIScreen(x, y, z) return Fmt(Util.WorldToScreenPointWithUICamera(Vector3(x, y, z))) end
)lua");
    SceneObject* hud = Root()->CreateUICanvas("Hud", 0);
    Frames(1);  // the canvas is laid out over the 1280x720 screen in front of the UI camera
    auto* rect = hud->GetComponent<ui::RectTransform>();
    // The canvas's pivot is its middle; one canvas unit is one pixel at the reference size.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("ScreenToUI", rect, 740.0, 410.0), "100.00,50.00,0.00");
    // Positions count from the pivot at (640, 360), with y upwards in both spaces. Here 540 - 640
    // = -100 and 360 - 360 = 0; in the check above, 740 and 410 give 100 and 50.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Local", rect, 540.0, 360.0), "-100.00,0.00,0.00");
    // Through the UI camera, the canvas's own world position is the middle of the screen.
    const glm::vec3 middle = hud->transform()->position();
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("UIScreen", double(middle.x), double(middle.y), double(middle.z)),
              "640.00,360.00,100.00");

    // No main camera in the scene: zero.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("ToUI", rect, 1.0, 0.0, 0.0), "0.00,0.00,0.00");
    // A main camera 10 units behind the origin with a 60 degree view: a point 1 unit right of
    // the middle is 360 / (10 tan 30) = 62.35 pixels right of it.
    SceneObject* camObj = SceneObject::Create("Main Camera");
    // The conversion finds the world camera by this tag. Without it the results would stay zero,
    // as in the check before.
    camObj->SetTag("MainCamera");
    camObj->transform()->SetPosition({0, 0, -10});
    camObj->AddComponent<Camera>()->fieldOfView = 60;
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("ToUI", rect, 1.0, 0.0, 0.0), "62.35,0.00,0.00");
    // Two units down is twice the offset of one unit: 2 x 62.354 = 124.71, negative because it
    // lies below the middle.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("ToUI", rect, 0.0, -2.0, 0.0), "0.00,-124.71,0.00");

    // A panel behind the UI camera: no line from the camera meets its plane.
    SceneObject* behind = SceneObject::Create("Behind", hud->transform());
    auto* behindRect = ui::EnsureRectTransform(*behind);
    const Transform* cam = Root()->GetUICamera()->transform();
    behind->transform()->SetPosition(cam->position() - cam->forward() * 10.0f);
    // On the HUD's own plane this point would give (60, 40), so the zero shows that the ray missed
    // and is not a real position at the pivot.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("ScreenToUI", behindRect, 700.0, 400.0), "0.00,0.00,0.00");
    // The first step, from world to screen, still works here, as the main camera sees the point.
    // The second step, from screen to the panel's plane, fails, and the whole result is zero.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("ToUI", behindRect, 1.0, 0.0, 0.0), "0.00,0.00,0.00");

    // An overlay rectangle (no camera): screen pixels are world units.
    SceneObject* overlay = SceneObject::Create("Overlay");
    overlay->AddComponent<ui::Canvas>();
    // The new canvas needs a frame to be laid out over the screen before its rectangle is used.
    // Its middle is then at (640, 360), which puts the screen's corner at (-640, -360).
    Frames(1);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("LocalOverlay", overlay->GetComponent<ui::RectTransform>(), 0.0, 0.0),
              "-640.00,-360.00,0.00");
    // Neither the absent main camera nor the missed plane counts as an error; both answer with
    // zero.
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ScriptConversionsTest, TheLowerLeftCornerOfARectangle) {
    auto* agent = Start(R"lua(
function Corner(rect) local p = rect:GetLeftPositionX() return string.format("%.1f,%.1f,%.1f", p.x, p.y, p.z) end
)lua");
    SceneObject* canvas = SceneObject::Create("Overlay");
    canvas->AddComponent<ui::Canvas>();
    SceneObject* panel = SceneObject::Create("Panel", canvas->transform());
    auto* rect = ui::EnsureRectTransform(*panel);
    rect->SetSizeDelta({200, 100});
    rect->SetPivot({0.25f, 1.0f});
    // The pivot lands at (640 + 10, 360 + 20) = (650, 380). It lies a quarter of the width from
    // the left edge and on the top edge, so the corner is 650 - 0.25 x 200 = 600 and 380 - 100 =
    // 280.
    rect->SetAnchoredPosition({10, 20});
    Frames(1);
    // The overlay's middle is (640, 360); the panel's pivot sits 10, 20 from it.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Corner", rect), "600.0,280.0,0.0");
    const glm::vec3 corner = rect->GetWorldCorners()[0];
    // Despite its name the helper returns the whole corner point, equal to the first world corner,
    // and not an x value alone.
    EXPECT_EQ(ScriptHelpers::GetLeftPositionX(rect), corner);
}

TEST_F(ScriptHelpersTest, EulerYAndLayersAndTagsOnEngineObjects) {
    auto* agent = Start(R"lua(
function EulerY(t) return t:GetEulerY() end
function Apply(obj, layer, tag, recursion) obj:SetLayerAndTag(layer, tag, recursion) end
)lua");
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child", root->transform());
    SceneObject* grandchild = SceneObject::Create("Grandchild", child->transform());
    // Angles come back wrapped into the range from 0 up to 360: -90 reads as 270 and 450 as 90,
    // while 359.5 is left alone.
    for (auto [degrees, expected] : {std::pair{-90.0f, 270.0f}, {450.0f, 90.0f}, {0.0f, 0.0f}, {359.5f, 359.5f}}) {
        root->transform()->SetEulerAngles({0, degrees, 0});
        EXPECT_NEAR(agent->InvokeGlobalFunction<float>("EulerY", root->transform()), expected, 1e-3f) << degrees;
    }
    EXPECT_EQ(Framework::EngineExtensions::GetEulerY(nullptr), 0.0f);

    const int ui = LayerMask::NameToLayer("UI"), water = LayerMask::NameToLayer("Water");
    // Without recursion the change stops at the root; the child keeps layer 0 and the Untagged
    // tag.
    agent->CallGlobalFunction("Apply", root, std::string("UI"), std::string("Hud"), false);
    EXPECT_EQ(root->layer(), ui);
    EXPECT_EQ(root->tag(), "Hud");
    EXPECT_EQ(child->layer(), 0);
    EXPECT_EQ(child->tag(), "Untagged");
    // An unknown layer and an empty tag change nothing; the rest goes depth first to every
    // descendant.
    agent->CallGlobalFunction("Apply", root, std::string("No Such Layer"), std::string(""), true);
    // The root already holds UI and Hud, so a call that fell back to the defaults would show up
    // here.
    EXPECT_EQ(root->layer(), ui);
    EXPECT_EQ(root->tag(), "Hud");
    EXPECT_EQ(grandchild->layer(), 0);
    agent->CallGlobalFunction("Apply", root, std::string("Water"), std::string("Prop"), true);
    for (SceneObject* o : {root, child, grandchild}) {
        EXPECT_EQ(o->layer(), water) << o->name();
        EXPECT_EQ(o->tag(), "Prop") << o->name();
    }
    Framework::EngineExtensions::SetLayerAndTag(nullptr, "UI", "Hud", true);  // nothing
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ScriptHelpersTest, ADropdownTakesANewOptionList) {
    auto* agent = Start(R"lua(
function Replace(dropdown)
    dropdown:SetOptions({OptionData.New("Easy"), OptionData.New("Normal"), OptionData.New("Hard")})
    local names = {}
    for _, option in ipairs(dropdown.options) do names[#names + 1] = option.text end
    return table.concat(names, ",")
end
function Empty(dropdown) dropdown:SetOptions({}) return #dropdown.options end
)lua");
    SceneObject* obj = SceneObject::Create("Difficulty");
    ui::EnsureRectTransform(*obj);
    auto* dropdown = obj->AddComponent<ui::Dropdown>();
    // The old entries are there to prove replacement: if SetOptions appended, they would come
    // first in the list read back.
    dropdown->AddOptions(std::vector<std::string>{"Old 1", "Old 2"});
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Replace", dropdown), "Easy,Normal,Hard");
    ASSERT_EQ(dropdown->options().size(), 3u);
    EXPECT_EQ(dropdown->options()[2].text, "Hard");
    EXPECT_EQ(agent->InvokeGlobalFunction<int>("Empty", dropdown), 0);
    ScriptHelpers::SetOptions(nullptr, {});  // nothing
    EXPECT_EQ(Errors(), 0u);
}

// A successful load adds an AssetReference to the holder, which started without one. Both failing
// loads use the same second object, so a reference left by either would be found at the end.
TEST_F(ScriptHelpersTest, AnAssetLoadedAtOnceIsBoundToItsObject) {
    project_.Write("Assets/GameResources/Texts/Note.txt", "a note");
    // No script code is needed, but the App has to be running for the loads; Start itself records
    // a failed boot.
    Start("");
    SceneObject* holder = SceneObject::Create("Holder");
    auto* note = ScriptHelpers::CreateAssetByPath<TextAsset>(holder, "Assets/GameResources/Texts/Note.txt");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "a note");
    EXPECT_NE(holder->GetComponent<Framework::Resource::AssetReference>(), nullptr);
    // Another type, or a path with nothing there: null, and nothing bound.
    SceneObject* other = SceneObject::Create("Other");
    EXPECT_EQ(ScriptHelpers::CreateAssetByPath<Sprite>(other, "Assets/GameResources/Texts/Note.txt"), nullptr);
    EXPECT_EQ(ScriptHelpers::CreateAssetByPath<TextAsset>(other, "Assets/GameResources/Texts/None.txt"), nullptr);
    EXPECT_EQ(other->GetComponent<Framework::Resource::AssetReference>(), nullptr);
}

TEST_F(ScriptHelpersTest, RealAssetsPathsAndTheEditorListing) {
    auto* agent = Start(R"lua(
function Exists(name) return Util.CheckRealAssetsPathExist(name) end
function Listing() return EditorUtils.GetFileNamesByPath("Assets", "*.png") == nil end
)lua");
    // The missing file is checked first, so the later success must come from the file saved in
    // between. The script passes the relative name, while the file is written under the path that
    // GetPersidentAssetsPathByFile builds from that name.
    EXPECT_FALSE(agent->InvokeGlobalFunction<bool>("Exists", std::string("assets/downloaded/extra_ab")));
    Util::CreatePersidentPathDir(Util::GetPersidentAssetsPathByFile("assets/downloaded"));
    ASSERT_TRUE(Util::SavePersidentPathFile(Util::GetPersidentAssetsPathByFile("assets/downloaded/extra_ab"), "x"));
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Exists", std::string("assets/downloaded/extra_ab")));
    // True means the listing returned nil here, not that it found image files.
    EXPECT_TRUE(agent->InvokeGlobalFunction<bool>("Listing"));
}

}  // namespace
}  // namespace velde::test
