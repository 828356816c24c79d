/*
 * A prefab refers to a controller, which refers to a clip, and the test follows that chain through
 * the pack. The same project is packed twice: first with a broken controller that must stop it,
 * then without that file. The second output is read back for the bundle dependencies and the type
 * name of each entry.
 */
#include "pack_fixture.h"

namespace velde::pack::test {
namespace {

TEST(PackAnimationTest, ControllersAndClipsPackAsTheirTypesWithClipDependencies) {
    PackedProject p;
    p.Add("Assets/Res/Clips/walk.anim", R"({"length": 1, "loop": true})");
    p.Add("Assets/Res/Hero/hero.controller",
          R"({"layers": [{"states": [{"name": "Walk", "clip": )" + Ref("Assets/Res/Clips/walk.anim") + "}]}]}");
    p.Add("Assets/Res/Hero/hero.prefab",
          R"({"components": [{"type": "Animator", "fields": {"controller": )" + Ref("Assets/Res/Hero/hero.controller") +
              "}}]}");
    // The broken controller has a folder of its own, so removing it later leaves the hero and clip
    // bundles as they were.
    p.Add("Assets/Res/Bad/bad.controller", "not json");
    LogCapture capture;
    // A controller must be JSON: the pack fails naming it.
    EXPECT_FALSE(p.Pack());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Assets/Res/Bad/bad.controller: not valid JSON"));

    std::filesystem::remove(p.project / "Assets/Res/Bad/bad.controller");
    capture.Clear();
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 0u);
    auto res = p.Config("gamesource");
    // Prefab and controller share res_hero_ab, so the reference between them adds nothing; only
    // the clip, in another folder, becomes a dependency.
    EXPECT_EQ(p.DependenciesOf(res, "res_hero_ab"), std::vector<std::string>{"res_clips_ab"});
    auto hero = Bundle::LoadFromFile((p.out / "assets/gamesource/res_hero_ab").string());
    auto clips = Bundle::LoadFromFile((p.out / "assets/gamesource/res_clips_ab").string());
    ASSERT_TRUE(hero && clips);
    EXPECT_EQ(hero->FindEntry("assets/res/hero/hero.controller")->typeName, "Velde.AnimatorController");
    EXPECT_EQ(clips->FindEntry("assets/res/clips/walk.anim")->typeName, "Velde.AnimationClip");
}

}  // namespace
}  // namespace velde::pack::test
