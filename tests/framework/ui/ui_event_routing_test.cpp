// Pointer events reaching the scripts: a packed game whose scripts put two buttons on a canvas
// of the UI root, each with a UIEventHandler, and print every "OnUIEvent" they receive while
// `velde run --input` replays a touch timeline. One button reports to a panel object's class
// until the panel is destroyed, then to its own.
#include "tests/support/velde_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Two 200 x 200 buttons on a 1280 x 720 screen (canvas units are pixels there): A over
// x 100..300, B over x 500..700, both y 100..300.
constexpr const char* kButtons = R"({
    "name": "Buttons", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
    "children": [
        {"name": "A", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                               "anchoredPosition": [100, 100], "sizeDelta": [200, 200]},
         "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]},
        {"name": "B", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                               "anchoredPosition": [500, 100], "sizeDelta": [200, 200]},
         "components": [{"type": "Image", "fields": {"color": [0, 0, 1, 1]}}]}
    ]})";

// Every event as "<frame> <receiver> <finger> <name>"; the panel destroys itself after the
// first click it hears, so B's later events come to B's own handler.
constexpr const char* kMain = R"lua(
local function say(who, name, data)
    print("[UIEvent] " .. Time.frameCount .. " " .. who .. " " .. data.pointerId .. " " .. name)
end
function UIEventHandler:OnUIEvent(name, data) say(self.sceneObject.name, name, data) end
function SceneObject:OnUIEvent(name, data)
    say(self.name, name, data)
    if name == UIEventHandler.UIEventPointerClick then Object.Destroy(self) end
end
function Main()
    local root = App.Instance.uiRoot
    local hud = root:CreateUICanvas("Hud", 10)
    local buttons = App.Instance.objectManager:CreateObjectByPath("Assets/GameResources/Prefabs/Buttons.prefab", false)
    buttons.transform:SetParent(hud.transform, false)
    local panel = SceneObject.Create("Panel", nil)
    UIEventHandler.Get(buttons.transform:Find("A").sceneObject, nil)
    local b = UIEventHandler.Get(buttons.transform:Find("B").sceneObject, panel)
    assert(UIEventHandler.Get(buttons.transform:Find("B").sceneObject, nil) == b)
end
)lua";

TEST(UIEventRouting, ATouchTimelineGivesTheScriptsTheirEventSequences) {
    VeldeProject project(R"({"screen": {"width": 1280, "height": 720}})");
    project.Write("Assets/GameResources/Prefabs/Buttons.prefab", kButtons);
    project.Write("Assets/Lua/Main.lua", kMain);
    auto touch = [](int finger, int x, int y, const char* phase) {
        return "{\"fingerId\": " + std::to_string(finger) + ", \"position\": [" + std::to_string(x) + ", " +
               std::to_string(y) + "], \"phase\": \"" + phase + "\"}";
    };
    auto at = [](int frame, const std::vector<std::string>& touches) {
        std::string list;
        for (const std::string& t : touches) list += (list.empty() ? "" : ", ") + t;
        return "{\"frame\": " + std::to_string(frame) + ", \"touches\": [" + list + "]}";
    };
    const std::vector<std::string> timeline = {
        // A tap on B: its panel hears it, and goes at the end of the frame of the click.
        at(100, {touch(0, 600, 200, "Began")}), at(101, {touch(0, 600, 200, "Ended")}),
        // A tap on A.
        at(105, {touch(0, 200, 200, "Began")}), at(106, {touch(0, 200, 200, "Ended")}),
        // A drag of 30 px on A in steps of 10 (the threshold is 10 px).
        at(110, {touch(0, 150, 200, "Began")}), at(111, {touch(0, 160, 200, "Moved")}),
        at(112, {touch(0, 170, 200, "Moved")}), at(113, {touch(0, 180, 200, "Moved")}),
        at(114, {touch(0, 180, 200, "Ended")}),
        // A touch that starts on A and ends on B.
        at(120, {touch(0, 200, 200, "Began")}), at(121, {touch(0, 600, 200, "Moved")}),
        at(122, {touch(0, 600, 200, "Ended")}),
        // Two fingers, one on each button, lifted one after the other.
        at(130, {touch(0, 200, 200, "Began"), touch(1, 600, 200, "Began")}),
        at(131, {touch(0, 200, 200, "Ended"), touch(1, 600, 200, "Stationary")}),
        at(132, {touch(1, 600, 200, "Ended")}),
    };
    std::string input = "[";
    for (const std::string& entry : timeline) input += (input.size() > 1 ? ",\n" : "") + entry;
    project.dir().Write("input.json", input + "]");

    const CommandOutcome pack = project.Pack();
    ASSERT_EQ(pack.code, 0) << pack.output;
    const CommandOutcome run = project.Run("--fps 60 --frames 135 --input '" + project.Path("input.json") + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("[Error]")));
    EXPECT_THAT(TaggedLines(run.output, "[UIEvent] "),
                ElementsAre(
                    // tap on B, heard by the panel
                    "100 Panel 0 UIEventPointerEnter", "100 Panel 0 UIEventPointerDown",
                    "101 Panel 0 UIEventPointerUp", "101 Panel 0 UIEventPointerClick", "101 Panel 0 UIEventPointerExit",
                    // tap on A
                    "105 A 0 UIEventPointerEnter", "105 A 0 UIEventPointerDown", "106 A 0 UIEventPointerUp",
                    "106 A 0 UIEventPointerClick", "106 A 0 UIEventPointerExit",
                    // drag of 30 px: the drag begins at the threshold; A handles both, so the click stays
                    "110 A 0 UIEventPointerEnter", "110 A 0 UIEventPointerDown", "111 A 0 UIEventBeginDrag",
                    "111 A 0 UIEventDrag", "112 A 0 UIEventDrag", "113 A 0 UIEventDrag", "114 A 0 UIEventPointerUp",
                    "114 A 0 UIEventPointerClick", "114 A 0 UIEventEndDrag", "114 A 0 UIEventPointerExit",
                    // from A to B: the drag stays with A, no click; B (now its own receiver) sees enter and exit
                    "120 A 0 UIEventPointerEnter", "120 A 0 UIEventPointerDown", "121 A 0 UIEventPointerExit",
                    "121 B 0 UIEventPointerEnter", "121 A 0 UIEventBeginDrag", "121 A 0 UIEventDrag",
                    "122 A 0 UIEventPointerUp", "122 A 0 UIEventEndDrag", "122 B 0 UIEventPointerExit",
                    // two fingers
                    "130 A 0 UIEventPointerEnter", "130 A 0 UIEventPointerDown", "130 B 1 UIEventPointerEnter",
                    "130 B 1 UIEventPointerDown", "131 A 0 UIEventPointerUp", "131 A 0 UIEventPointerClick",
                    "131 A 0 UIEventPointerExit", "132 B 1 UIEventPointerUp", "132 B 1 UIEventPointerClick",
                    "132 B 1 UIEventPointerExit"))
        << run.output;
}

}  // namespace
}  // namespace velde::test
