// The widgets as layouts carry them, end to end: a packed game whose scripts put a circular
// drag control and a four-box code entry (both object templates, their fields set by the
// layout) on a canvas of the UI root, while `velde run --input` drags the ring and types.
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

// A 200 x 200 ring centred at (400, 300) of the 1280 x 720 canvas, its handle a child.
constexpr const char* kRing = R"({
    "name": "Ring", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5],
                             "anchoredPosition": [400, 300], "sizeDelta": [200, 200]},
    "components": [
        {"type": "Image", "fields": {"type": "Filled", "fillMethod": "Radial360"}},
        {"type": "DraggableCircleProgressBar", "fields": {"curPoint": {"$ref": "Handle", "component": "RectTransform"}}}],
    "children": [{"name": "Handle", "rect": {"sizeDelta": [20, 20]}}]})";

// Four 60 x 60 boxes from x 700, 80 apart, at y 300..360.
std::string CodePrefab() {
    std::string boxes, refs;
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "Box" + std::to_string(i);
        boxes += std::string(i > 1 ? ", " : "") + R"({"name": ")" + name +
                 R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
                 std::to_string(700 + (i - 1) * 80) + R"(, 300], "sizeDelta": [60, 60]},
            "components": [{"type": "Image"}, {"type": "InputField",
                "fields": {"textComponent": {"$ref": ")" + name + R"(/Label", "component": "Text"}}}],
            "children": [{"name": "Label", "rect": {"sizeDelta": [60, 60]}, "components": [{"type": "Text"}]}]})";
        refs += std::string(i > 1 ? ", " : "") + R"({"$ref": ")" + name + R"(", "component": "InputField"})";
    }
    return R"({"name": "Code", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        "components": [{"type": "InputFieldGroup", "fields": {"inputFields": [)" + refs + R"(]}}],
        "children": [)" + boxes + "]}";
}

constexpr const char* kMain = R"lua(
local code
function DraggableCircleProgressBar:OnDraggableCircleProgressBarDrag(angle)
    print(string.format("[Widget] %d drag %.1f", Time.frameCount, angle))
end
function DraggableCircleProgressBar:OnDraggableCircleProgressBarEndDrag(r)
    local turn = self.curPoint.transform.localEulerAngles.z % 360
    print(string.format("[Widget] %d end %d handle %.0f", Time.frameCount, r, turn))
end
function Main()
    local hud = App.Instance.uiRoot:CreateUICanvas("Hud", 10)
    local objects = App.Instance.objectManager
    local ring = objects:CreateObjectByPath("Assets/GameResources/Prefabs/Ring.prefab", false)
    ring.transform:SetParent(hud.transform, false)
    local entry = objects:CreateObjectByPath("Assets/GameResources/Prefabs/Code.prefab", false)
    entry.transform:SetParent(hud.transform, false)
    for i = 0, entry.componentCount - 1 do
        local c = entry:GetComponentAt(i)
        if c.inputFields then code = c end
    end
    UpdateBeat:Add(function()
        if Time.frameCount == 60 then print("[Widget] 60 code " .. code.text) end
    end)
end
)lua";

TEST(WidgetsInAGame, TheRingAndTheCodeEntryFollowTheInputTimeline) {
    VeldeProject project(R"({"screen": {"width": 1280, "height": 720}})");
    project.Write("Assets/GameResources/Prefabs/Ring.prefab", kRing);
    project.Write("Assets/GameResources/Prefabs/Code.prefab", CodePrefab());
    project.Write("Assets/Lua/Main.lua", kMain);
    // From the ring's bottom (400, 210) round to its left edge (310, 300), released there;
    // the press took the focus from the first box, so a tap gives it back; then characters
    // two frames apart.
    project.dir().Write("input.json", R"([
        {"frame": 10, "touches": [{"fingerId": 0, "position": [400, 210], "phase": "Began"}]},
        {"frame": 11, "touches": [{"fingerId": 0, "position": [336.4, 236.4], "phase": "Moved"}]},
        {"frame": 12, "touches": [{"fingerId": 0, "position": [310, 300], "phase": "Moved"}]},
        {"frame": 13, "touches": [{"fingerId": 0, "position": [310, 300], "phase": "Ended"}]},
        {"frame": 16, "touches": [{"fingerId": 0, "position": [730, 330], "phase": "Began"}]},
        {"frame": 17, "touches": [{"fingerId": 0, "position": [730, 330], "phase": "Ended"}]},
        {"frame": 20, "text": "7"}, {"frame": 22, "text": "#"}, {"frame": 24, "text": "K"},
        {"frame": 26, "text": "q"}, {"frame": 28, "text": "4"}, {"frame": 30, "text": "Z"}])");

    const CommandOutcome pack = project.Pack();
    ASSERT_EQ(pack.code, 0) << pack.output;
    const CommandOutcome run = project.Run("--fps 60 --frames 62 --input '" + project.Path("input.json") + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("[Error]")));
    EXPECT_THAT(run.output, Not(HasSubstr("[Warning]")));
    EXPECT_THAT(TaggedLines(run.output, "[Widget] "),
                ElementsAre("11 drag 45.0", "12 drag 90.0", "13 end 2 handle 270", "60 code 7Kq4"))
        << run.output;
}

}  // namespace
}  // namespace velde::test
