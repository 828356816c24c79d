/*
 * Checks how configuration records become lookups from assets to bundles, dependencies and
 * directories, and how bad records are refused. The first tests fill a BundleConfigIndex directly
 * with records built by Record, and another parses JSON text into a GamesourceConfig. The
 * ConfigurationTest cases go through a ResourceManager, where failures show up as log messages and
 * what was read earlier must remain usable.
 */
#include "framework/resource/bundle_config_index.h"
#include "tests/framework/resource/resource_fixture.h"

#include "engine/content/asset.h"

#include <gtest/gtest.h>

namespace velde::test {
namespace {

using Framework::BundleConfigError;
using Framework::BundleConfigIndex;
using Framework::GamesourceConfig;

// Builds a record in which depends[i] becomes the infos entry of bundle i. Passing fewer lists
// than bundle names leaves the later bundles without an entry, which the "missing infos entry"
// case relies on.
GamesourceConfig Record(std::vector<std::string> abs, std::vector<std::vector<int32_t>> depends,
                        std::unordered_map<std::string, int32_t> paths = {}) {
    GamesourceConfig config;
    config.abs = std::move(abs);
    for (size_t i = 0; i < depends.size(); ++i) config.infos[static_cast<int32_t>(i)] = {0, "", depends[i]};
    config.paths = std::move(paths);
    return config;
}

TEST(BundleConfigIndexTest, MapsAssetsDependenciesAndDirectories) {
    BundleConfigIndex index;
    // Bundles are numbered by their position in abs, so {1} makes ui_ab depend on common_ab, and
    // the path values 0 and 1 pick the bundle holding each asset. The index puts the directory in
    // front of the names it returns.
    index.Apply("assets/gamesource", Record({"ui_ab", "common_ab"}, {{1}, {}},
                                            {{"assets/gamesource/ui/a.txt", 0}, {"assets/gamesource/c.txt", 1}}));
    EXPECT_EQ(*index.FindBundleOfAsset("assets/gamesource/ui/a.txt"), "assets/gamesource/ui_ab");
    EXPECT_EQ(*index.FindDependencies("assets/gamesource/ui_ab"), std::vector<std::string>{"assets/gamesource/common_ab"});
    EXPECT_EQ(*index.GetBundlesInMainBundleDir("assets/gamesource"),
              (std::vector<std::string>{"assets/gamesource/ui_ab", "assets/gamesource/common_ab"}))
        ;
    EXPECT_EQ(index.GetBundlesInMainBundleDir("assets/luabundle"), nullptr) << "an unread directory is null";
    EXPECT_TRUE(index.CheckBundleNameExist("ui_ab")) << "names are the abs entries as written";
    EXPECT_FALSE(index.CheckBundleNameExist("assets/gamesource/ui_ab"));
}

TEST(BundleConfigIndexTest, LaterDirectoryWinsAndSharedNamesCountOnce) {
    BundleConfigIndex index;
    // The two bundles share a name but not a full path, so the second Apply is no duplicate. Both
    // claim the same asset, and the one applied last answers for it.
    index.Apply("assets/luabundle", Record({"shared_ab"}, {{}}, {{"assets/x.txt", 0}}));
    index.Apply("assets/gamesource", Record({"shared_ab"}, {{}}, {{"assets/x.txt", 0}}));
    EXPECT_EQ(*index.FindBundleOfAsset("assets/x.txt"), "assets/gamesource/shared_ab");
    EXPECT_TRUE(index.CheckBundleNameExist("shared_ab"));
}

TEST(BundleConfigIndexTest, RefusesBadRecordsKeepingWhatWasApplied) {
    struct Case {
        const char* what;
        GamesourceConfig record;
        std::string message;
    };
    // Each message names the dependency that closes the loop. In the longer one 0 needs 1, 1 needs
    // 2 and 2 needs 0, so c_ab and a_ab are reported; x_ab merely points into the loop and must
    // not be blamed.
    std::vector<Case> cases = {
        {"mutual dependency", Record({"a_ab", "b_ab"}, {{1}, {0}}),
         "AssetBundle存在相互依赖，这是禁止的。d/b_ab <=> d/a_ab"},
        {"self dependency", Record({"a_ab"}, {{0}}), "AssetBundle存在相互依赖，这是禁止的。d/a_ab <=> d/a_ab"},
        {"longer loop", Record({"a_ab", "b_ab", "c_ab", "x_ab"}, {{1}, {2}, {0}, {0}}),
         "AssetBundle存在相互依赖，这是禁止的。d/c_ab <=> d/a_ab"},
        {"missing infos entry", Record({"a_ab", "b_ab"}, {{}}), "no \"infos\" entry for bundle 1 (d/b_ab)"},
        {"dependency out of range", Record({"a_ab"}, {{7}}), "bundle number 7 is out of range in d"},
        {"asset in unknown bundle", Record({"a_ab"}, {{}}, {{"x", 3}}), "asset x names bundle 3, which d does not have"},
    };
    for (const auto& c : cases) {
        BundleConfigIndex index;
        try {
            // A fresh index per case keeps one refusal from affecting the next. The line after
            // Apply is reached just when nothing was thrown.
            index.Apply("d", c.record);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const BundleConfigError& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_NE(index.GetBundlesInMainBundleDir("d"), nullptr) << c.what << ": what was applied stays";
    }
    // The same directory and name applied twice give the same full path, which is refused, unlike
    // a shared name in two directories.
    BundleConfigIndex twice;
    twice.Apply("d", Record({"a_ab"}, {{}}));
    EXPECT_THROW(twice.Apply("d", Record({"a_ab"}, {{}})), BundleConfigError) << "a duplicate bundle path";
}

TEST(GamesourceConfigTest, ParsesTheWrittenFormatAndRefusesOtherShapes) {
    auto config = GamesourceConfig::Parse(
        R"({"BundleType":1,"abs":["a_ab"],"paths":{"assets/a.txt":0},
            "infos":{"0":{"size":12,"fileHash":"ff","allDependencies":[]}}})");
    EXPECT_EQ(config.BundleType, 1);
    const Framework::AssetBundleInfoConfig* info = nullptr;
    // The stored key is lower case, so finding it from "Assets/A.TXT" shows that the lookup
    // ignores case. The info pointer is filled from the infos entry with the same number.
    ASSERT_NE(config.GetAssetBundleNameByPath("Assets/A.TXT", &info), nullptr);
    EXPECT_EQ(info->size, 12);
    EXPECT_EQ(config.GetAssetBundleNameByPath("", &info), nullptr);
    // In turn: broken syntax, an array as the root, text in place of the abs list, an infos key
    // that is no number, and a bundle number given as text.
    for (const char* bad : {"{", "[]", R"({"abs":"x"})", R"({"infos":{"zero":{}}})", R"({"paths":{"a":"0"}})"})
        EXPECT_THROW(GamesourceConfig::Parse(bad), BundleConfigError) << bad;
}

using ConfigurationTest = ResourceTest;

TEST_F(ConfigurationTest, MissingConfigurationBundleLogsAndFindsNothing) {
    // The manager reads its configuration while the component is being added, so the error is
    // already logged on the next line.
    auto* fresh = SceneObject::Create("App")->AddComponent<Framework::ResourceManager>();
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "LoadConfigOfAssetBundles Failed. BundlePath:assets/cfg_bundle_ab.cfg"));
    EXPECT_EQ(fresh->LoadAssetByPath("assets/gamesource/a.txt", TextAsset::kTypeName), nullptr);
}

TEST_F(ConfigurationTest, TheWaitableReadingFailsOnAMissingBundleAndOnASecondRun) {
    auto* bare = SceneObject::Create("Bare")->AddComponent<Framework::ResourceManager>();
    bare->LoadConfigOfAssetBundlesAsync();
    // The failure is visible through the log alone, so the test runs frames until the message
    // appears.
    ASSERT_TRUE(RunUntil([&] { return log_.Count("LoadConfigOfAssetBundlesAsync Failed.") > 0; }));
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "LoadConfigOfAssetBundlesAsync Failed. BundlePath:assets/cfg_bundle_ab.cfg"));

    content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "x"}});
    auto* mgr = Boot();
    log_.Clear();
    // Boot has already applied this configuration, so reading it again meets a_ab a second time.
    // The refusal must leave the first reading's lookups working.
    mgr->LoadConfigOfAssetBundlesAsync();
    ASSERT_TRUE(RunUntil([&] { return log_.Count("duplicate bundle path") > 0; }));
    EXPECT_EQ(log_.Count("duplicate bundle path assets/gamesource/a_ab"), 1u);
    EXPECT_NE(mgr->LoadAssetByPath("assets/gamesource/a.txt", TextAsset::kTypeName), nullptr);
}

TEST_F(ConfigurationTest, MalformedRecordStopsTheReadingButTheStartGoesOn) {
    content_.AddBundle("assets/luabundle", "main_ab", {{"assets/luabundle/Main.lua.bytes", "print(1)"}});
    // The text ends inside the abs array, so parsing fails before anything is applied for this
    // directory.
    content_.SetRawRecord("assets/gamesource", "{\"abs\": [");
    auto* mgr = Boot();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(log_.Count("[json.exception.parse_error"), 1u);
    EXPECT_NE(mgr->LoadAssetByPath("assets/luabundle/main.lua.bytes", TextAsset::kTypeName), nullptr)
        << "the record read before the bad one stays";
    // Null here, because the record failed to parse; a record refused during Apply does leave its
    // directory known.
    EXPECT_EQ(mgr->GetBundlesInMainBundleDir("assets/gamesource"), nullptr);
}

}  // namespace
}  // namespace velde::test
