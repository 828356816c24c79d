/*
 * Packs small projects into temporary folders and checks what comes out: the files on disk, the
 * JSON records that map assets to bundles, and the bundles themselves, opened again with the
 * runtime loader. Most tests fill a PackedProject, call Pack, then read a record through Config
 * and compare it with literal names, sizes and MD5 digests. AddGameProject supplies the content
 * that several tests share, so their expected counts and bundle names depend on it. Other tests
 * call PackProject directly, to watch progress or to pack the checked-in demo.
 */
#include "pack_fixture.h"

#include "tools/pack/bundle_offset.h"
#include "framework/base/md5.h"

#include <set>

namespace velde::pack::test {
namespace {

namespace fs = std::filesystem;

// Gives four root files, six packable assets (three Lua sources, a text, a prefab and a picture)
// and three junk files that must be ignored. They fall into two Lua bundles and three resource
// bundles. Adding a file here changes the totals in WritesTheConfiguredTree and
// ProgressCountsFilesThenBundles.
void AddGameProject(PackedProject& p) {
    p.Add("app_info.json", R"({"app_version": "1.0.0", "channel_name": "demo"})");
    p.Add("HotUpdateConfig.json", R"({"CheckUpdate": false})");
    p.Add("version.json", R"({"version": "1.0.0"})");
    p.Add("settings.json", R"({"screen": {"width": 1280}})");
    p.Add("Assets/Lua/Main.lua", "function Main() end\n");
    p.Add("Assets/Lua/Game/Login.lua", "return {}\n");
    p.Add("Assets/Lua/LuaUtil.lua", "return 1\n");
    p.Add("Assets/GameResources/Texts/Welcome.txt", "hello");
    // The prefab refers to a picture in another folder, and so in another bundle. This is the only
    // reference in the project, and the dependency check on gameresources_ui_ab rests on it.
    p.Add("Assets/GameResources/UI/Panel.prefab", R"({"name": "Panel", "icon": )" +
                                                       Ref("Assets/GameResources/UI/Icons/star.png") + "}");
    // A real picture (one pixel): textures are decoded when loaded.
    static constexpr char kStarPng[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xdf\xc0\xf0\x1f\x00\x06\x80\x02\x7f\x10\x4c\x1b\xe1\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
    // The picture contains zero bytes, so its length is passed explicitly; built from the pointer
    // alone, the string would end at the first zero. The -1 drops the terminator that the compiler
    // adds to the literal.
    p.Add("Assets/GameResources/UI/Icons/star.png", std::string(kStarPng, sizeof(kStarPng) - 1));
    p.Add("Assets/GameResources/UI/Icons/.DS_Store", "junk");
    p.Add("Assets/GameResources/UI/Icons/star.png.meta", "junk");
    p.Add("Assets/GameResources/.svn/entries", "junk");
}

TEST(PackTest, WritesTheConfiguredTree) {
    PackedProject p;
    AddGameProject(p);
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    // Three Lua sources, Welcome.txt, Panel.prefab and star.png. Root files are copied but not
    // counted as assets, and the junk files do not count either.
    EXPECT_EQ(summary->assets, 6u);
    EXPECT_EQ(summary->warnings, 0u);

    // Root files are copied as they are.
    for (const char* name : {"app_info.json", "HotUpdateConfig.json", "version.json", "settings.json"})
        EXPECT_EQ(ReadFile(p.out / name), ReadFile(p.project / name)) << name;

    auto lua = p.Config("luabundle");
    EXPECT_EQ(lua["BundleType"], 0);
    EXPECT_EQ(lua["abs"], nlohmann::ordered_json::parse(R"(["lua_ab", "lua_game_ab"])"));
    // Each value is an index into "abs": login.lua.bytes has 1, which is lua_game_ab, while the
    // two sources directly in Assets/Lua have 0, which is lua_ab. Reordering "abs" without
    // renumbering the paths would send lookups to the wrong bundle.
    EXPECT_EQ(lua["paths"], nlohmann::ordered_json::parse(R"({"assets/luabundle/game/login.lua.bytes": 1,
        "assets/luabundle/luautil.lua.bytes": 0, "assets/luabundle/main.lua.bytes": 0})"));

    auto res = p.Config("gamesource");
    // Without rules, a bundle is named after its folder below Assets, in lower case, with
    // underscores for separators and "_ab" at the end: Assets/GameResources/UI/Icons becomes
    // gameresources_ui_icons_ab.
    EXPECT_EQ(res["abs"], nlohmann::ordered_json::parse(
                              R"(["gameresources_texts_ab", "gameresources_ui_ab", "gameresources_ui_icons_ab"])"));
    EXPECT_EQ(p.BundleOf(res, "assets/gameresources/ui/panel.prefab"), "gameresources_ui_ab");
    EXPECT_EQ(p.DependenciesOf(res, "gameresources_ui_ab"), std::vector<std::string>{"gameresources_ui_icons_ab"});

    // Keys in the record's order; every bundle has its size and the MD5 of its file.
    for (const auto* config : {&lua, &res}) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : config->items()) keys.push_back(k);
        // This order is not alphabetical ("infos" would come before "paths"), so a record written
        // or read through a container that sorts its keys fails here.
        EXPECT_EQ(keys, (std::vector<std::string>{"BundleType", "abs", "paths", "infos"}));
        ASSERT_EQ((*config)["infos"].size(), (*config)["abs"].size());
        std::string dir = config == &lua ? "assets/luabundle/" : "assets/gamesource/";
        for (size_t i = 0; i < (*config)["abs"].size(); ++i) {
            std::string file = ReadFile(p.out / (dir + (*config)["abs"][i].get<std::string>()));
            // "infos" is an object, not an array: its keys are the positions in "abs" written as
            // decimal text, so bundle 0 is found under "0".
            const auto& info = (*config)["infos"][std::to_string(i)];
            std::vector<std::string> infoKeys;
            for (const auto& [k, v] : info.items()) infoKeys.push_back(k);
            EXPECT_EQ(infoKeys, (std::vector<std::string>{"size", "fileHash", "allDependencies"}));
            EXPECT_EQ(info["size"], file.size());
            EXPECT_EQ(info["fileHash"], Framework::Md5Hex(file));
        }
    }

    // Lua sources are text assets under the name the script loader asks for.
    auto luaBundle = Bundle::LoadFromFile((p.out / "assets/luabundle/lua_ab").string());
    ASSERT_TRUE(luaBundle);
    // Asked for with a capital M although the record lists the path in lower case, so the lookup
    // must work for the spelling used here too.
    auto* main = luaBundle->LoadAsset<TextAsset>("assets/luabundle/Main.lua.bytes");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text(), "function Main() end\n");
    auto ui = Bundle::LoadFromFile((p.out / "assets/gamesource/gameresources_ui_icons_ab").string());
    ASSERT_TRUE(ui);
    EXPECT_EQ(ui->GetAllAssetNames(), std::vector<std::string>{"assets/gameresources/ui/icons/star.png"});
    auto* star = dynamic_cast<Asset*>(ui->LoadAsset("assets/gameresources/ui/icons/star.png"));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->typeName(), TextureAsset::kTypeName);

    // The bundle list names every bundle file with its digest and size.
    auto list = nlohmann::json::parse(ReadFile(p.out / "asset_bundle_list.json"));
    EXPECT_EQ(list["platform"], "Android");
    EXPECT_EQ(list["files"].size(), 6u);  // 2 + 3 bundles and the configuration bundle
    for (const auto& [name, info] : list["files"].items()) {
        std::string file = ReadFile(p.out / name);
        EXPECT_EQ(info["strmd5"], Framework::Md5Hex(file)) << name;
        EXPECT_EQ(info["size"], file.size()) << name;
    }
    EXPECT_TRUE(list["files"].contains("assets/cfg_bundle_ab.cfg"));
}

// Maps each file's path below the root to its bytes. The map sorts by path, so two trees compare
// equal whatever order the file system lists them in. Folders are left out, so an empty one makes
// no difference. The relative paths can be passed straight back to Add to rebuild the project
// elsewhere.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = ReadFile(e.path());
    return files;
}

// Names carry characters the record has to escape, and sort by their bytes.
TEST(PackTest, RecordKeepsNamesThatNeedEscaping) {
    PackedProject p;
    const std::vector<std::string> names = {"quote\"d.txt", "tab\there.txt", "bell\x01.txt", "del\x7f.txt",
                                            "\xc3\xa9t\xc3\xa9.txt", "Zed.txt"};
    for (const auto& name : names) p.Add("Assets/GameResources/Odd/" + name, name);
    ASSERT_TRUE(p.Pack());
    auto res = p.Config("gamesource");  // also checks the layout byte for byte
    std::vector<std::string> keys;
    for (const auto& [key, index] : res["paths"].items()) keys.push_back(key);
    std::vector<std::string> expected;
    // Names are normalized before they are sorted, because the record sorts the keys it stores.
    // Sorted as written, "Zed.txt" would come first ('Z' is 0x5A, 'b' is 0x62); in lower case it
    // follows "tab". std::string compares bytes as unsigned, so the name starting with 0xC3 comes
    // after the ASCII ones.
    for (const auto& name : names) expected.push_back(NormalizeAssetPath("Assets/GameResources/Odd/" + name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(p.Config("luabundle")["abs"].empty());  // a directory without bundles
}

TEST(PackTest, SameProjectGivesIdenticalBytes) {
    for (bool offset : {false, true}) {
        SCOPED_TRACE(offset);
        PackedProject first;
        AddGameProject(first);
        ASSERT_TRUE(first.Pack(offset));
        // Same content written in another order into another folder.
        PackedProject second;
        std::map<std::string, std::string> sources = TreeOf(first.project.path());
        // Walks the sorted map backwards, so the files are created in the reverse of path order. A
        // pack that took its order from directory listing or creation time could then give
        // different bytes.
        for (auto it = sources.rbegin(); it != sources.rend(); ++it) second.Add(it->first, it->second);
        ASSERT_TRUE(second.Pack(offset));
        EXPECT_EQ(TreeOf(first.out.path()), TreeOf(second.out.path()));
        ASSERT_TRUE(first.Pack(offset));  // and again over its own output
        EXPECT_EQ(TreeOf(first.out.path()), TreeOf(second.out.path()));
    }
}

TEST(PackTest, OffsetFormScramblesEveryBundleButTheConfiguration) {
    PackedProject p;
    AddGameProject(p);
    ASSERT_TRUE(p.Pack(/*offset=*/true));
    EXPECT_TRUE(Bundle::LoadFromFile((p.out / "assets/cfg_bundle_ab.cfg").string())) << "stays plain";
    for (const char* dir : {"luabundle", "gamesource"}) {
        auto config = p.Config(dir);
        EXPECT_EQ(config["BundleType"], 1);
        for (const auto& name : config["abs"]) {
            std::string rel = std::string("assets/") + dir + "/" + name.get<std::string>();
            SCOPED_TRACE(rel);
            // The offset is computed from the path below the output root, not from anything in the
            // record. It is 32 plus a 7-bit value, hence the range 32 to 159.
            int32_t offset = BundleOffsetForPath(rel);
            EXPECT_GE(offset, 32);
            EXPECT_LE(offset, 159);
            auto bundle = Bundle::LoadFromFile((p.out / rel).string(), uint64_t(offset));
            ASSERT_TRUE(bundle);
            // Opening a bundle at the right offset does not show that its contents can be read, so
            // each entry is read through ReadVerified as well.
            for (const auto& entry : bundle->entries()) {
                std::string error;
                EXPECT_TRUE(Bundle::ReadVerified(*bundle->source(), entry, &error)) << entry.path << ": " << error;
            }
            // The prefix is a copy of the bundle's first bytes.
            std::string file = ReadFile(p.out / rel);
            // The prefix is at least 32 bytes long, so the first 32 bytes of the file lie wholly
            // inside it, and the bundle's own first 32 bytes start at the offset.
            EXPECT_EQ(file.substr(0, 32), file.substr(size_t(offset), 32));
        }
    }
}

TEST(PackTest, OffsetDependsOnTheLowerCasedFileName) {
    // Expects a name already in lower case. The arithmetic is unsigned because signed overflow is
    // undefined; wrapping at 32 bits cannot change the result, since only the low 7 bits are kept.
    // For "a", h becomes 194, 194 & 127 is 66, and adding 32 gives 98.
    auto expected = [](std::string_view name) {  // the loader's rule, spelled out
        int32_t h = 1;
        for (unsigned char c : name) h = int32_t(uint32_t(h) * c + c);
        return int32_t((uint32_t(name.size()) * uint32_t(h)) & 0x7F) + 32;
    };
    EXPECT_EQ(BundleOffsetForPath("assets/gamesource/a"), 98);  // (1 * (97 * 1 + 97)) & 127 = 66
    EXPECT_EQ(BundleOffsetForPath("x/ui_ab"), expected("ui_ab"));
    EXPECT_EQ(BundleOffsetForPath("/data/resources/assets/gamesource/ui_ab"), expected("ui_ab"));
    EXPECT_EQ(BundleOffsetForPath("assets/gamesource/UI_AB"), BundleOffsetForPath("other/ui_ab"));
    // With a single dot the extension is part of the hashed name; only the folders are dropped.
    EXPECT_EQ(BundleOffsetForPath("assets/cfg_bundle_ab.cfg"), expected("cfg_bundle_ab.cfg"));
    // A last component with two dots is not a base name: the whole path counts.
    EXPECT_EQ(BundleOffsetForPath("dir/x.y.z"), expected("dir/x.y.z"));
    EXPECT_EQ(BundleOffsetForPath("ui_ab"), expected("ui_ab")) << "no separator: the whole text";
}

TEST(PackTest, ProgressCountsFilesThenBundles) {
    PackedProject p;
    AddGameProject(p);
    PackOptions options;
    options.project = p.project.path();
    options.out = p.out.path();
    std::vector<std::string> seen;
    // Called once per finished step, so "done" starts at 1 and reaches the total. The total
    // belongs to the stage and starts afresh when writing begins. The five bundles are two for Lua
    // and three for resources; the configuration bundle is not counted.
    options.progress = [&](std::string_view stage, size_t done, size_t total) {
        seen.push_back(fmt::format("{0} {1}/{2}", stage, done, total));
    };
    ASSERT_TRUE(PackProject(options));
    // 6 files to pack below Assets (three more are ignored and never read), then 5 bundles.
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen.front(), "reading 1/6");
    EXPECT_EQ(seen[5], "reading 6/6");
    EXPECT_EQ(seen[6], "writing 1/5");
    EXPECT_EQ(seen.back(), "writing 5/5");
}

TEST(PackTest, RepackDropsBundlesItNoLongerMakes) {
    PackedProject p;
    AddGameProject(p);
    ASSERT_TRUE(p.Pack());
    // Shows that the bundle existed after the first pack; without this, the check that it is gone
    // could pass for a bundle that was never made.
    ASSERT_TRUE(fs::exists(p.out / "assets/gamesource/gameresources_texts_ab"));
    // The new tree replaces the old one whole, and takes along what the pack did not write.
    p.out.Write("assets/gamesource/notes.txt", "kept: not a bundle");
    fs::remove_all(p.project / "Assets/GameResources/Texts");
    ASSERT_TRUE(p.Pack());
    EXPECT_FALSE(fs::exists(p.out / "assets/gamesource/gameresources_texts_ab"));
    EXPECT_TRUE(fs::exists(p.out / "assets/gamesource/notes.txt"));
}

TEST(PackTest, RulesGroupAssets) {
    PackedProject p;
    // "UI Common" becomes ui_common_ab, while "ui_big_ab" already has its suffix and does not get
    // a second one. Prefixes work with or without a closing slash. The first rule also covers
    // UI/Big, yet c.png must land in ui_big_ab, so taking the first match would be wrong.
    p.Add("velde_pack.json", R"({
        "rules": [{"prefix": "Assets/GameResources/UI", "bundle": "UI Common"},
                  {"prefix": "Assets/GameResources/UI/Big/", "bundle": "ui_big_ab"}],
        "lua": "single",
        "ignore": ["psd"]})");
    p.Add("Assets/Lua/Main.lua", "x = 1");
    p.Add("Assets/Lua/Game/Deep/Login.lua", "y = 1");
    p.Add("Assets/Lua/Game/notes.txt", "a text file beside the sources is a game resource");
    p.Add("Assets/GameResources/UI/a.png", "a");
    p.Add("Assets/GameResources/UI/Sub/b.png", "b");
    p.Add("Assets/GameResources/UI/Big/c.png", "c");
    p.Add("Assets/GameResources/UI/Big/c.psd", "layers");
    p.Add("Assets/GameResources/UI/Big/e.PSD", "layers");  // extensions match in any case
    p.Add("Assets/GameResources/UIExtra/d.png", "d");  // a prefix matches whole path components only
    p.Add("Assets/Scenes/Empty.velde", "{}");
    ASSERT_TRUE(p.Pack());
    auto lua = p.Config("luabundle");
    EXPECT_EQ(lua["abs"], nlohmann::ordered_json::parse(R"(["lua_ab"])"));
    EXPECT_EQ(p.BundleOf(lua, "assets/luabundle/game/deep/login.lua.bytes"), "lua_ab");
    auto res = p.Config("gamesource");
    struct {
        const char* key;
        const char* bundle;
    } cases[] = {
        {"assets/gameresources/ui/a.png", "ui_common_ab"},
        {"assets/gameresources/ui/sub/b.png", "ui_common_ab"},
        {"assets/gameresources/ui/big/c.png", "ui_big_ab"},
        {"assets/gameresources/ui/big/c.psd", "<not packed>"},
        {"assets/gameresources/ui/big/e.psd", "<not packed>"},
        {"assets/gameresources/uiextra/d.png", "gameresources_uiextra_ab"},
        {"assets/scenes/empty.velde", "scenes_ab"},
        {"assets/lua/game/notes.txt", "lua_game_ab"},
    };
    // BundleOf gives "<not packed>" for a path missing from the record, so ignored files can sit
    // in the same table. The notes.txt row shows that "lua": "single" groups only Lua sources: the
    // text file still gets a bundle named after its folder.
    for (const auto& c : cases) EXPECT_EQ(p.BundleOf(res, c.key), c.bundle) << c.key;
    auto scenes = Bundle::LoadFromFile((p.out / "assets/gamesource/scenes_ab").string());
    ASSERT_TRUE(scenes);
    // Scene paths keep the case of the project's files, unlike the record's keys, which are in
    // lower case.
    EXPECT_EQ(scenes->GetAllScenePaths(), std::vector<std::string>{"Assets/Scenes/Empty.velde"});
}

TEST(PackTest, AssetTypesFollowExtensions) {
    PackedProject p;
    // The project file adds types without a change to the tool; Lua sources stay text.
    p.Add("velde_pack.json", R"({"types": {".anim": "Velde.AnimationClip", "WEIRD": "Velde.Weird",
                                           ".lua": "Velde.Other"}})");
    p.Add("Assets/Lua/Main.lua", "x = 1");
    const std::pair<const char*, std::string_view> files[] = {
        {"a.txt", TextAsset::kTypeName},       {"a.json", TextAsset::kTypeName},
        {"a.bytes", TextAsset::kTypeName},     {"a.xml", TextAsset::kTypeName},
        {"a.csv", TextAsset::kTypeName},       {"a.prefab", ObjectTemplateAsset::kTypeName},
        {"a.velde", SceneAsset::kTypeName},    {"a.wav", AudioClipAsset::kTypeName},
        {"a.OGG", AudioClipAsset::kTypeName},  {"a.png", TextureAsset::kTypeName},
        {"a.jpg", TextureAsset::kTypeName},    {"a.mat", MaterialAsset::kTypeName},
        {"a.asset", DataAsset::kTypeName},     {"a.weird", "Velde.Weird"},
        {"a.anim", "Velde.AnimationClip"},     {"a.unknown", RawAsset::kTypeName},
        {"a.lua", "Velde.Other"},              {"noextension", RawAsset::kTypeName},
    };
    // Prefabs and scenes get an empty JSON object, the rest the plain word "data". That is no
    // valid picture, sound or JSON, which does no harm here: the table checks only the type
    // recorded for each entry, and the one asset loaded is a.weird.
    for (const auto& [name, type] : files)
        p.Add(std::string("Assets/T/") + name, std::string(name).find("prefab") != std::string::npos ||
                                                           std::string(name).find("velde") != std::string::npos
                                                       ? "{}"
                                                       : "data");
    ASSERT_TRUE(p.Pack());
    auto bundle = Bundle::LoadFromFile((p.out / "assets/gamesource/t_ab").string());
    ASSERT_TRUE(bundle);
    for (const auto& [name, type] : files) {
        const auto* entry = bundle->FindEntry(std::string("assets/t/") + name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->typeName, type) << name;
    }
    // Entries of a type no subsystem registered still load, as typed blobs.
    auto* weird = dynamic_cast<Asset*>(bundle->LoadAsset("assets/t/a.weird"));
    ASSERT_TRUE(weird);
    EXPECT_EQ(weird->typeName(), "Velde.Weird");
    EXPECT_EQ(weird->data(), "data");
    auto lua = Bundle::LoadFromFile((p.out / "assets/luabundle/lua_ab").string());
    ASSERT_TRUE(lua);
    EXPECT_EQ(lua->FindEntry("assets/luabundle/main.lua.bytes")->typeName, TextAsset::kTypeName);
}

// The demo's checked-in project is the content every other helper adds to: it must pack
// without a warning into bundles that verify, with the entries the boot path reads.
TEST(PackTest, DemoProjectPacksCleanly) {
    TempDir out;
    PackOptions options;
    options.project = fs::path(VELDE_SOURCE_DIR) / "examples/demo/project";
    options.out = out.path();
    LogCapture capture;
    auto summary = PackProject(options);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 0u) << (capture.entries().empty() ? "" : capture.entries()[0].message);
    std::set<std::string> keys;
    for (const auto& e : fs::recursive_directory_iterator(out.path())) {
        std::string name = e.path().filename().string();
        // Picks out the bundles by name, the configuration bundle included through "_ab.cfg", and
        // passes over copied root files and the bundle list. No offset is set in the options, so
        // each bundle is opened from its first byte.
        if (!name.ends_with("_ab") && !name.ends_with("_ab.cfg")) continue;
        auto bundle = Bundle::LoadFromFile(e.path().string());
        ASSERT_TRUE(bundle) << e.path();
        for (const auto& entry : bundle->entries()) {
            std::string error;
            EXPECT_TRUE(Bundle::ReadVerified(*bundle->source(), entry, &error)) << entry.path << ": " << error;
            keys.insert(entry.path);
        }
    }
    // Keys from all bundles were gathered in one set, so this checks that the entries exist, not
    // which bundle holds them.
    for (const char* key : {"luabundle_cfg.json", "gamesource_cfg.json", "assets/luabundle/main.lua.bytes",
                            "assets/gameresources/scenes/empty/scene/empty.velde"})
        EXPECT_TRUE(keys.count(key)) << key;
    EXPECT_TRUE(fs::exists(out / "app_info.json"));
}

}  // namespace
}  // namespace velde::pack::test
