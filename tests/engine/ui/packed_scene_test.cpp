// The UI content vocabulary end to end: a scene with rect entries, an image whose sprite is a
// packed PNG, a text whose font is a packed .ttf, enum fields by name, packed by `velde pack`
// and drawn by `velde run --screenshot` over the scene's camera.
#include "engine/render/image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/velde_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <filesystem>
#include <fstream>

namespace velde::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBase = std::string(VELDE_SOURCE_DIR) + "/tests/engine/render/golden/project";

using Outcome = CommandOutcome;

// The picture test's project with its scene replaced by a UI scene and a font added.
constexpr const char* kScene = R"({"objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
    {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0.5, 1]}}]},
  {"name": "Canvas", "components": [
      {"type": "Canvas", "fields": {"renderMode": "ScreenSpaceOverlay", "sortingOrder": 3}},
      {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [180, 320],
                                          "matchWidthOrHeight": 1}},
      {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                "anchoredPosition": [0, 10], "sizeDelta": [-20, 60]},
      "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]},
     {"name": "Icon", "rect": {"anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
                               "anchoredPosition": [-10, -10], "sizeDelta": [40, 40]},
      "components": [{"type": "Image", "fields": {
          "sprite": {"$asset": "Assets/GameResources/Textures/Golden/Checker.png"}, "type": "Filled",
          "fillMethod": "Horizontal", "fillAmount": 0.5}}]},
     {"name": "Label", "rect": {"anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [0, 40]},
      "components": [{"type": "Text", "fields": {"text": "Hello", "fontSize": 24, "color": [1, 1, 0, 1],
          "alignment": "MiddleCenter", "font": {"$asset": "Assets/GameResources/Fonts/Golden/Body.ttf"}}}]}]}
]})";

TEST(UIPackedScene, TheSceneVocabularyPacksLoadsAndDraws) {
    TempDir dir;
    const std::filesystem::path project = dir.path() / "project";
    std::filesystem::copy(kBase, project, std::filesystem::copy_options::recursive);
    std::ofstream(project / "Assets/GameResources/Scenes/Golden/Golden.velde") << kScene;
    std::filesystem::create_directories(project / "Assets/GameResources/Fonts/Golden");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               project / "Assets/GameResources/Fonts/Golden/Body.ttf");
    const Outcome pack = Velde("pack '" + project.string() + "' '" + dir.str() + "/packaged'");
    ASSERT_EQ(pack.code, 0) << pack.output;
    dir.Write("persistent/.keep", "");
    const std::string shot = dir.str() + "/ui.png";
    const Outcome run = Velde("run --packaged '" + dir.str() + "/packaged' --persistent '" + dir.str() +
                              "/persistent' --screen 360x640 --fps 60 --frames 60 --screenshot 60:'" + shot + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(run.output, Not(HasSubstr("[Warning]")));
    EXPECT_THAT(run.output, Not(HasSubstr("[Error]")));
    Image image;
    std::string error;
    ASSERT_TRUE(ReadImageFile(shot, image, &error)) << error;
    ASSERT_EQ(image.width(), 360);
    // Scale 2 (640 / 320): the panel spans x 20..340, y 20..140; the icon is 80 px in the top
    // right, 20 px in, its left half filled with the checker; the label is mid-screen in yellow.
    EXPECT_EQ(image.at(30, 30), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(image.at(10, 30), (Color32{0, 0, 128, 255}));
    EXPECT_EQ(image.at(345, 30), (Color32{0, 0, 128, 255}));
    EXPECT_NE(image.at(270, 580), (Color32{0, 0, 128, 255}));  // the icon's left half
    EXPECT_EQ(image.at(330, 580), (Color32{0, 0, 128, 255}));  // its right half is not filled
    int yellow = 0;
    for (int y = 300; y < 340; ++y)
        for (int x = 100; x < 260; ++x) {
            const Color32 c = image.at(x, y);
            yellow += c.r > 200 && c.g > 200 && c.b < 60;
        }
    EXPECT_GT(yellow, 200);
}

}  // namespace
}  // namespace velde::test
