/*
 * References between assets must come out of the pack as dependencies between bundles. The tests
 * write files with "$asset" references, pack them, and read the dependency lists back from the
 * configuration with DependenciesOf. A list holds indirect dependencies too, ordered so that
 * loading from front to back works. A cycle has no such order and fails the pack, while a
 * reference that leads nowhere or into another output directory only warns and is left out.
 */
#include "pack_fixture.h"

namespace velde::pack::test {
namespace {

TEST(PackDependenciesTest, ChainsListEveryDependencyBeforeItsDependents) {
    // screen -> panel -> icon, screen -> font, panel -> font; a scene -> screen.
    PackedProject p;
    // Each folder under Assets/Res becomes a bundle of its own, such as res_screen_ab, so a
    // reference from one folder to another links two bundles.
    p.Add("Assets/Res/Screen/main.prefab",
          R"({"children": [{"components": [{"sprite": )" + Ref("Assets/Res/Panel/panel.prefab") +
              R"(}]}], "font": )" + Ref("Assets/Res/Font/f.bytes") + "}");
    // The font is written here in other letter case and must still find Font/f.bytes, because
    // asset paths are compared without regard to case.
    p.Add("Assets/Res/Panel/panel.prefab", "[" + Ref("Assets/Res/Icon/i.png") + ", " +
                                               Ref("assets/res/font/F.BYTES") + ", " +
                                               Ref("Assets/Res/Panel/other.png") + "]");
    p.Add("Assets/Res/Panel/other.png", "same bundle: no dependency");
    p.Add("Assets/Res/Icon/i.png", "icon");
    p.Add("Assets/Res/Font/f.bytes", "font");
    p.Add("Assets/Res/Scene/town.velde", R"({"roots": [{"prefab": )" + Ref("Assets/Res/Screen/main.prefab") + "}]}");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 0u);
    auto res = p.Config("gamesource");
    // The scene refers only to the screen, yet its list holds font, icon, panel and screen, since
    // what the screen needs must be loaded as well. The lists are compared exactly, so their order
    // counts too.
    struct {
        const char* bundle;
        std::vector<std::string> deps;
    } cases[] = {
        {"res_font_ab", {}},
        {"res_icon_ab", {}},
        {"res_panel_ab", {"res_font_ab", "res_icon_ab"}},
        {"res_screen_ab", {"res_font_ab", "res_icon_ab", "res_panel_ab"}},
        {"res_scene_ab", {"res_font_ab", "res_icon_ab", "res_panel_ab", "res_screen_ab"}},
    };
    for (const auto& c : cases) {
        // For res_screen_ab the panel is at index 2 and its own needs, font and icon, are at 0 and
        // 1, both below 2. A need that is absent from the list fails as well: std::find then
        // returns the end, whose distance is the list's size and never less than the index.
        auto deps = p.DependenciesOf(res, c.bundle);
        EXPECT_EQ(deps, c.deps) << c.bundle;
        // Load order: every dependency's own dependencies come before it in the list.
        for (size_t i = 0; i < deps.size(); ++i)
            for (const auto& inner : p.DependenciesOf(res, deps[i]))
                EXPECT_LT(std::find(deps.begin(), deps.end(), inner) - deps.begin(), ptrdiff_t(i))
                    << c.bundle << ": " << inner << " must precede " << deps[i];
    }
}

TEST(PackDependenciesTest, MaterialsAndDataAssetsInJsonFormDependToo) {
    PackedProject p;
    p.Add("Assets/Mat/wall.mat", R"({"shader": "Standard", "mainTex": )" + Ref("Assets/Tex/wall.png") + "}");
    p.Add("Assets/Data/level.asset", R"({"music": )" + Ref("Assets/Audio/theme.ogg") + "}");
    // The length 11 has to be given because the content starts with a zero byte, where a plain C
    // string would end.
    p.Add("Assets/Data/binary.asset", std::string("\x00\x01 not json", 11));
    // Unlike a prefab or a controller, a .mat or .asset file need not be JSON: other content is
    // packed without a warning and adds no dependencies.
    p.Add("Assets/Mat/old.mat", "%YAML 1.1 a text material is opaque");
    p.Add("Assets/Tex/wall.png", "png");
    p.Add("Assets/Audio/theme.ogg", "ogg");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 0u);
    auto res = p.Config("gamesource");
    // The two materials share mat_ab, and only wall.mat has a reference, so the texture bundle is
    // the single dependency.
    EXPECT_EQ(p.DependenciesOf(res, "mat_ab"), std::vector<std::string>{"tex_ab"});
    EXPECT_EQ(p.DependenciesOf(res, "data_ab"), std::vector<std::string>{"audio_ab"});
}

TEST(PackDependenciesTest, MutualReferencesFailThePackNamingThem) {
    PackedProject p;
    // The chain runs a to b to c and back to a. Folder D hangs on to it from outside, so the error
    // must name three bundles and leave d_ab out.
    p.Add("Assets/A/a.prefab", Ref("Assets/B/b.prefab"));
    p.Add("Assets/B/b.prefab", Ref("Assets/C/c.prefab"));
    p.Add("Assets/C/c.prefab", Ref("Assets/A/a.prefab"));
    p.Add("Assets/D/d.prefab", Ref("Assets/A/a.prefab"));  // depends on the cycle, not part of it
    LogCapture capture;
    EXPECT_FALSE(p.Pack());
    EXPECT_TRUE(capture.Contains(
        LogLevel::Error,
        "Bundles assets/gamesource/a_ab, assets/gamesource/b_ab, assets/gamesource/c_ab depend on each other "
        "(Assets/A/a.prefab -> Assets/B/b.prefab; Assets/B/b.prefab -> Assets/C/c.prefab; "
        "Assets/C/c.prefab -> Assets/A/a.prefab); a bundle cannot load before itself: put these assets in one "
        "bundle with a rule in velde_pack.json"))
        << (capture.entries().empty() ? "" : capture.entries()[0].message);
    EXPECT_FALSE(std::filesystem::exists(p.out / "assets/cfg_bundle_ab.cfg")) << "no configuration on failure";

    // The remedy the message gives works.
    p.Add("velde_pack.json", R"({"rules": [{"prefix": "Assets/A", "bundle": "abc"},
        {"prefix": "Assets/B", "bundle": "abc"}, {"prefix": "Assets/C", "bundle": "abc"}]})");
    // With all three prefabs in abc_ab the circle lies inside one bundle, where references create
    // no dependency, and d_ab is left with a single one.
    ASSERT_TRUE(p.Pack());
    EXPECT_EQ(p.DependenciesOf(p.Config("gamesource"), "d_ab"), std::vector<std::string>{"abc_ab"});
}

TEST(PackDependenciesTest, ReferencesThatCannotBecomeDependenciesWarn) {
    PackedProject p;
    p.Add("Assets/Lua/Main.lua", "x = 1");
    // The first target does not exist. The second does, but scripts are packed into
    // assets/luabundle, and a dependency cannot cross from one directory to another.
    p.Add("Assets/UI/a.prefab", "[" + Ref("Assets/UI/Missing.png") + ", " + Ref("Assets/Lua/Main.lua") + "]");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 2u);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Assets/UI/a.prefab: reference to missing asset Assets/UI/Missing.png"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "Assets/UI/a.prefab: reference to Assets/Lua/Main.lua crosses from "
                                 "assets/gamesource to assets/luabundle; bundles depend only within one directory"));
    // Neither reference is recorded as a dependency, though the pack itself succeeds.
    EXPECT_TRUE(p.DependenciesOf(p.Config("gamesource"), "ui_ab").empty());
}

}  // namespace
}  // namespace velde::pack::test
