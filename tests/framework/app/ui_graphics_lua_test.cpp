// Scripts changing what a screen shows through the drawing classes: a text, a fill, a fade,
// a canvas's order, an outline colour, a scaler's match, and the pointer facts of the event
// system the UI root made.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/device/device.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/register.h"
#include "engine/ui/text.h"

namespace velde::test {
namespace {

// Registers the UI types in the constructor, ahead of Boot, so the script can name classes such as
// Canvas and Text.
class UIGraphicsLuaTest : public LuaAgentTest {
protected:
    UIGraphicsLuaTest() { ui::RegisterUITypes(); }
};

// The script builds the whole screen and C++ then reads the components back, so each setter is
// checked on the native object and not through the same binding that wrote it.
TEST_F(UIGraphicsLuaTest, ScriptsSetWhatTheScreenShows) {
    Script("Main.lua", R"lua(
function Main() end
function Build()
    local root = SceneObject.Create("Screen")
    local canvas = root:AddComponent(Canvas)
    canvas.sortingOrder = 7
    canvas.overrideSorting = true
    local scaler = root:AddComponent(CanvasScaler)
    scaler.uiScaleMode = CanvasScaler.ScaleMode.ScaleWithScreenSize
    scaler.referenceResolution = Vector2.New(1280, 720)
    scaler.matchWidthOrHeight = 1
    local group = root:AddComponent(CanvasGroup)
    group.alpha = 0.25
    group.blocksRaycasts = false
    local title = SceneObject.Create("Title", root.transform)
    local text = title:AddComponent(Text)
    text.text = "Round 3"
    text.fontSize = 40
    text.alignment = Text.Anchor.MiddleCenter
    text.color = Color.New(1, 0, 0, 1)
    local outline = title:AddComponent(Outline)
    outline.effectColor = Color.New(0, 0, 1, 1)
    local bar = SceneObject.Create("Bar", root.transform):AddComponent(Image)
    bar.type = Image.Type.Filled
    bar.fillMethod = Image.FillMethod.Horizontal
    bar.fillAmount = 1.5                                   -- clamped by the image
    return tostring(bar.fillAmount) .. "," .. text.text .. "," .. tostring(EventSystem.current:IsPointerOverGameObject())
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    // The fill of 1.5 comes back as 1, which shows the clamp. The last value is false because no
    // touch was set, and asking for it needs EventSystem.current to exist although this script
    // never creates one.
    EXPECT_EQ(app_->luaAgent()->InvokeGlobalFunction<std::string>("Build"), "1,Round 3,false");

    // Build keeps its objects in locals, so the test finds the root by name.
    SceneObject* screen = SceneObject::Find("Screen");
    ASSERT_NE(screen, nullptr);
    auto* canvas = screen->GetComponent<ui::Canvas>();
    EXPECT_EQ(canvas->sortingOrder, 7);
    EXPECT_TRUE(canvas->overrideSorting);
    auto* scaler = screen->GetComponent<ui::CanvasScaler>();
    EXPECT_EQ(scaler->uiScaleMode, ui::ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(scaler->referenceResolution, glm::vec2(1280, 720));
    // Exact comparison is fine for these floats: 1 and 0.25 have exact binary forms.
    EXPECT_EQ(scaler->matchWidthOrHeight, 1.0f);
    auto* group = screen->GetComponent<ui::CanvasGroup>();
    EXPECT_EQ(group->alpha, 0.25f);
    EXPECT_FALSE(group->blocksRaycasts);
    // Looked up as a child of Screen, which also checks that the second argument of
    // SceneObject.Create set the parent.
    auto* text = screen->transform()->Find("Title")->sceneObject()->GetComponent<ui::Text>();
    EXPECT_EQ(text->text(), "Round 3");
    EXPECT_EQ(text->fontSize(), 40);
    EXPECT_EQ(text->alignment(), ui::TextAnchor::MiddleCenter);
    EXPECT_EQ(text->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(text->sceneObject()->GetComponent<ui::Outline>()->effectColor, Color(0, 0, 1, 1));
    // The fill amount is left out here, as the string returned by Build covered it.
    auto* bar = screen->transform()->Find("Bar")->sceneObject()->GetComponent<ui::Image>();
    EXPECT_EQ(bar->type(), ui::ImageType::Filled);
    EXPECT_EQ(bar->fillMethod(), ui::FillMethod::Horizontal);
}

}  // namespace
}  // namespace velde::test
