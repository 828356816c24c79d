// Incremental packs and the build report: with a state file, a pack reads and builds only what
// changed, and its output is byte for byte the output of a full pack of the same project; the
// report says what each bundle holds and how it compares with the last pack.

#include "pack_fixture.h"

#include "tests/support/command.h"
#include "tools/pack/pack_report.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>

namespace velde::pack::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Tree = std::map<std::string, std::string>;  // relative path -> bytes

Tree Files(const fs::path& root) {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) tree[fs::relative(e.path(), root).generic_string()] = ReadFile(e.path());
    return tree;
}

// A project of two script bundles and resource bundles with a dependency, packed with a state
// file into `out`; `Full()` packs the same sources from nothing for comparison.
struct Incremental {
    TempDir project, place;
    fs::path out = place / "packaged";
    fs::path state = place / "state.json";
    bool offset = false;

    Incremental() {
        project.Write("app_info.json", R"({"app_version": "1.0.0"})");
        project.Write("velde_pack.json", R"({"lua": "directory"})");
        project.Write("Assets/Lua/Main.lua", "require('Game.Rules')\nfunction Main() end");
        project.Write("Assets/Lua/Game/Rules.lua", "return { speed = 1 }");
        project.Write("Assets/Lua/Game/Words.lua", "return { 'a' }");
        project.Write("Assets/Lua/Ui/Panel.lua", "return {}");
        project.Write("Assets/GameResources/Mats/Red.mat", R"({"shader": "Unlit/Color", "properties": {}})");
        project.Write("Assets/GameResources/Prefabs/Box.prefab",
                      R"({"objects": [{"name": "Box", "components": [{"type": "MeshRenderer", "fields": {"materials": [)" +
                          Ref("Assets/GameResources/Mats/Red.mat") + "]}}]}]}");
        project.Write("Assets/GameResources/Texts/a.txt", "a");
    }

    std::optional<PackSummary> Pack(const fs::path& to, const fs::path& statePath) const {
        PackOptions options;
        options.project = project.path();
        options.out = to;
        options.statePath = statePath;
        options.offset = offset;
        return PackProject(options);
    }
    std::optional<PackSummary> Pack() const { return Pack(out, state); }

    // The tree a full pack of the project makes now.
    Tree Full() const {
        TempDir fresh;
        EXPECT_TRUE(Pack(fresh / "packaged", {}));
        return Files(fresh / "packaged");
    }

    const BundleReport& Report(const PackSummary& s, const std::string& name) const {
        for (const auto& b : s.bundleReports)
            if (b.name == name) return b;
        ADD_FAILURE() << "no bundle " << name;
        static BundleReport none;
        return none;
    }
};

TEST(PackIncremental, OneChangedScriptBuildsOnlyItsBundleAndTheTreeEqualsAFullPack) {
    Incremental p;
    auto first = p.Pack();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->incremental);
    EXPECT_EQ(first->bundlesRebuilt, first->bundles);
    // Right after the first pack the files are too new to be trusted by their times alone:
    // they are read again, found equal, and nothing is built.
    auto same = p.Pack();
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->incremental);
    EXPECT_EQ(same->bundlesRebuilt, 0u);

    p.project.Write("Assets/Lua/Game/Rules.lua", "return { speed = 2 }");
    auto next = p.Pack();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bundlesRebuilt, 1u);
    EXPECT_TRUE(p.Report(*next, "lua_game_ab").rebuilt);
    for (const auto& b : next->bundleReports)
        EXPECT_EQ(b.change == BundleReport::Change::Changed, b.name == "lua_game_ab") << b.name;
    EXPECT_THAT(p.Report(*next, "lua_game_ab").assetsChanged, ElementsAre("Assets/Lua/Game/Rules.lua"));
    EXPECT_EQ(Files(p.out), p.Full());
}

TEST(PackIncremental, AddedRemovedAndMovedFilesGiveTheFullPacksTree) {
    Incremental p;
    ASSERT_TRUE(p.Pack());
    p.project.Write("Assets/Lua/Game/New.lua", "return 1");             // added to a bundle
    fs::remove(p.project / "Assets/Lua/Ui/Panel.lua");                  // its bundle goes away
    fs::remove(p.project / "Assets/GameResources/Texts/a.txt");
    p.project.Write("Assets/GameResources/Texts2/a.txt", "a");          // the same bytes elsewhere
    p.project.Write("Assets/GameResources/Mats/Red.mat", R"({"shader": "Unlit/Texture", "properties": {}})");
    auto next = p.Pack();
    ASSERT_TRUE(next);
    EXPECT_EQ(Files(p.out), p.Full());
    EXPECT_THAT(p.Report(*next, "lua_game_ab").assetsAdded, ElementsAre("Assets/Lua/Game/New.lua"));
    EXPECT_EQ(p.Report(*next, "gameresources_texts2_ab").change, BundleReport::Change::Added);
    EXPECT_THAT(next->removedBundles,
                ElementsAre("assets/gamesource/gameresources_texts_ab", "assets/luabundle/lua_ui_ab"));
    // The prefab did not change, but its bundle still depends on the changed material's.
    const auto& prefabs = p.Report(*next, "gameresources_prefabs_ab");
    EXPECT_EQ(prefabs.change, BundleReport::Change::Unchanged);
    EXPECT_FALSE(prefabs.rebuilt);
    EXPECT_THAT(prefabs.dependencies, ElementsAre("gameresources_mats_ab"));
    EXPECT_THAT(p.Report(*next, "gameresources_mats_ab").assetsChanged,
                ElementsAre("Assets/GameResources/Mats/Red.mat"));
}

// Whatever the state file cannot vouch for is packed again; the tree is always the full pack's.
TEST(PackIncremental, WhatTheStateCannotVouchForIsPackedInFull) {
    struct Case {
        const char* name;
        std::function<void(Incremental&)> change;
        bool everyBundleBuilt;
    };
    const Case cases[] = {
        {"no state file", [](Incremental& p) { fs::remove(p.state); }, true},
        {"a state file that is not JSON", [](Incremental& p) { p.place.Write("state.json", "{"); }, true},
        {"other pack rules", [](Incremental& p) { p.project.Write("velde_pack.json", R"({"lua": "single"})"); }, true},
        {"the offset form asked for", [](Incremental& p) { p.offset = true; }, true},
        {"a bundle of the output replaced",
         [](Incremental& p) {
             std::string bytes = ReadFile(p.out / "assets/luabundle/lua_ab");
             bytes[bytes.size() - 1] ^= 1;
             fs::remove(p.out / "assets/luabundle/lua_ab");
             std::ofstream(p.out / "assets/luabundle/lua_ab", std::ios::binary) << bytes;
         },
         false},
        {"the output packed again without the state",
         [](Incremental& p) { ASSERT_TRUE(p.Pack(p.out, {})); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Incremental p;
        ASSERT_TRUE(p.Pack());
        ASSERT_TRUE(p.Pack());  // the sources are now known by their times as well
        c.change(p);
        auto next = p.Pack();
        ASSERT_TRUE(next);
        EXPECT_EQ(Files(p.out), p.Full());
        if (c.everyBundleBuilt)
            EXPECT_EQ(next->bundlesRebuilt, next->bundles);
        else
            EXPECT_EQ(next->bundlesRebuilt, 1u);
    }
}

TEST(PackIncremental, AScriptThatDoesNotCompileFailsTheIncrementalPackAndKeepsTheOutput) {
    Incremental p;
    ASSERT_TRUE(p.Pack());
    const Tree before = Files(p.out);
    const std::string state = ReadFile(p.state);
    p.project.Write("Assets/Lua/Game/Rules.lua", "return { speed = = 2 }");
    LogCapture log;
    EXPECT_FALSE(p.Pack());
    EXPECT_EQ(log.Count("Lua source does not compile: Assets/Lua/Game/Rules.lua:1:"), 1u);
    EXPECT_EQ(Files(p.out), before);
    EXPECT_EQ(ReadFile(p.state), state);
    // Fixed, the next pack builds the bundle that was broken.
    p.project.Write("Assets/Lua/Game/Rules.lua", "return { speed = 3 }");
    auto fixed = p.Pack();
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->bundlesRebuilt, 1u);
    EXPECT_EQ(Files(p.out), p.Full());
}

TEST(PackReport, TheJsonRecordAndTheSummaryNameEveryBundle) {
    Incremental p;
    ASSERT_TRUE(p.Pack());
    p.project.Write("Assets/GameResources/Texts/a.txt", "changed");
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    const auto report = nlohmann::json::parse(PackReportJson(*summary));
    EXPECT_EQ(report["bundleCount"], 6);
    EXPECT_EQ(report["assetCount"], 7);
    uint64_t total = 0;
    std::map<std::string, nlohmann::json> byName;
    for (const auto& b : report["bundles"]) {
        total += b["size"].get<uint64_t>();
        byName[b["name"]] = b;
        EXPECT_EQ(b["size"].get<uint64_t>(), fs::file_size(p.out / b["path"].get<std::string>())) << b["name"];
    }
    EXPECT_EQ(report["totalSize"], total);
    EXPECT_EQ(byName["gameresources_texts_ab"]["change"], "changed");
    EXPECT_EQ(byName["gameresources_texts_ab"]["assetsChanged"], nlohmann::json({"Assets/GameResources/Texts/a.txt"}));
    EXPECT_EQ(byName["lua_game_ab"]["assets"],
              nlohmann::json({"Assets/Lua/Game/Rules.lua", "Assets/Lua/Game/Words.lua"}));
    EXPECT_EQ(byName["gameresources_prefabs_ab"]["dependencies"], nlohmann::json({"gameresources_mats_ab"}));
    EXPECT_EQ(byName["lua_ab"]["change"], "unchanged");

    const std::string text = PackSummaryText(*summary, 2);
    EXPECT_THAT(text, ::testing::StartsWith("6 bundles, "));
    EXPECT_THAT(text, ::testing::HasSubstr("1 changed, 0 added, 0 removed"));
    EXPECT_THAT(text, ::testing::HasSubstr("largest bundles:\n"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;  // totals, heading, two bundles, time
}

TEST(PackReport, TheCommandWritesTheReportAndPrintsTheSummary) {
    Incremental p;
    const std::string args = "pack '" + p.project.str() + "' '" + p.out.string() + "' --state '" + p.state.string() +
                             "' --report '" + p.place.str() + "/report.json'";
    ASSERT_EQ(velde::test::RunCommand(VELDE_EXECUTABLE, args).code, 0);
    p.project.Write("Assets/Lua/Ui/Panel.lua", "return { changed = true }");
    const auto second = velde::test::RunCommand(VELDE_EXECUTABLE, args);
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_THAT(second.output, ::testing::HasSubstr("6 bundles, "));
    EXPECT_THAT(second.output, ::testing::HasSubstr("against the last pack 1 changed, 0 added, 0 removed"));
    EXPECT_THAT(second.output, ::testing::HasSubstr("1 of 6 bundles built"));
    const auto report = nlohmann::json::parse(ReadFile(p.place / "report.json"));
    EXPECT_EQ(report["bundlesRebuilt"], 1);
    EXPECT_TRUE(report["incremental"].get<bool>());
    // A report that cannot be written fails the command after the pack.
    const auto unwritable = velde::test::RunCommand(
        VELDE_EXECUTABLE, "pack '" + p.project.str() + "' '" + p.out.string() + "' --report '" + p.place.str() +
                              "/missing/report.json'");
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_THAT(unwritable.output, ::testing::HasSubstr("Cannot write the build report"));
}

}  // namespace
}  // namespace velde::pack::test
