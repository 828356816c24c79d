// Publishing an update from two packed trees: the server layout a client resolves with the
// default "updatUrl" shape, the version record, the patch digests, the bundle lists, and the
// inputs that must be refused before anything is written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/bundle_offset.h"
#include "framework/base/md5.h"
#include "tools/pack/packer.h"
#include "framework/hotupdate/update_manifest.h"
#include "tools/keygen/update_keys.h"
#include "tools/publish/publisher.h"

namespace velde::publish {
namespace {

namespace fs = std::filesystem;
using Framework::HotUpdate::CompareType;

class PublisherTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* project : {"old", "new"}) {
            bool isNew = std::string(project) == "new";
            Write(project, "Assets/Lua/Main.lua", isNew ? "return 2" : "return 1");
            Write(project, "Assets/GameResources/Shared/s.txt", "same in both");
            if (!isNew) Write(project, "Assets/GameResources/Gone/g.txt", "removed later");
            if (isNew) Write(project, "Assets/GameResources/Fresh/f.txt", "added");
        }
        Write("new", "notes/patch.txt", "patch body");
    }
    void Write(const std::string& project, const std::string& relative, const std::string& text) {
        dir_.Write("projects/" + project + "/" + relative, text);
    }
    bool Pack(bool offset = false) {
        for (const char* project : {"old", "new"}) {
            pack::PackOptions options;
            options.project = dir_.path() / "projects" / project;
            options.out = dir_.path() / "packed" / project;
            options.offset = offset;
            if (!pack::PackProject(options)) return false;
        }
        return true;
    }
    PublishOptions Options(std::string version = "1.0.1") const {
        PublishOptions options;
        options.oldTree = dir_.path() / "packed/old";
        options.newTree = dir_.path() / "packed/new";
        options.out = out();
        options.version = std::move(version);
        options.baseUrl = "http://updates.example/testGame/";
        return options;
    }
    fs::path out() const { return dir_.path() / "out"; }

    velde::test::TempDir dir_;
};

TEST_F(PublisherTest, WritesTheLayoutTheDefaultUrlShapeResolves) {
    ASSERT_TRUE(Pack());
    auto options = Options();
    options.patches = {"notes/patch.txt=" + (dir_.path() / "projects/new/notes/patch.txt").string()};
    std::vector<std::pair<size_t, size_t>> progress;
    options.progress = [&](size_t done, size_t total) { progress.emplace_back(done, total); };
    auto summary = Publish(options);
    ASSERT_TRUE(summary);

    // Changed and added bundles only, under content-derived names; unchanged and removed ones
    // are not published.
    std::map<std::string, CompareType> changes(summary->changes.begin(), summary->changes.end());
    EXPECT_EQ(changes["assets/luabundle/lua_ab"], CompareType::Modify);
    EXPECT_EQ(changes["assets/gamesource/gameresources_gone_ab"], CompareType::Remove);
    EXPECT_EQ(changes["assets/gamesource/gameresources_fresh_ab"], CompareType::Add);
    EXPECT_FALSE(changes.contains("assets/gamesource/gameresources_shared_ab"));
    ASSERT_EQ(summary->bundles.size(), 2u);
    for (const auto& bundle : summary->bundles) {
        EXPECT_NE(bundle.publishedPath, bundle.path);
        EXPECT_EQ(test::ReadFile(out() / "Android" / bundle.publishedPath), test::ReadFile(dir_.path() / "packed/new" / bundle.path));
    }
    EXPECT_FALSE(fs::exists(out() / "Android/assets/gamesource/gameresources_shared_ab"));

    // The server configuration names the published bundles.
    auto config = Bundle::LoadFromFile((out() / "Android/assets/cfg_bundle_ab.cfg_1.0.1").string());
    ASSERT_TRUE(config);
    auto* lua = config->LoadAsset<TextAsset>("luabundle_cfg.json");
    ASSERT_NE(lua, nullptr);
    auto abs = nlohmann::json::parse(lua->text())["abs"];
    std::string luaPublished = summary->bundles[0].path == "assets/luabundle/lua_ab" ? summary->bundles[0].publishedPath
                                                                                     : summary->bundles[1].publishedPath;
    EXPECT_EQ(abs, nlohmann::json::array({luaPublished.substr(std::string("assets/luabundle/").size())}));

    auto record = nlohmann::ordered_json::parse(test::ReadFile(out() / "Android/version.json"));
    EXPECT_EQ(record["version"], "1.0.1");
    EXPECT_EQ(record["updatUrl"], "http://updates.example/testGame/{0}/{1}");
    ASSERT_EQ(record["temporaryFixItems"].size(), 1u);
    EXPECT_EQ(record["temporaryFixItems"][0]["name"], "notes/patch.txt");
    EXPECT_EQ(record["temporaryFixItems"][0]["url"], "http://updates.example/testGame/Android/notes/patch.txt");
    EXPECT_EQ(record["temporaryFixItems"][0]["md5"], Framework::Md5Hex("patch body"));
    EXPECT_EQ(test::ReadFile(out() / "Android/notes/patch.txt"), "patch body");

    auto newList = Framework::HotUpdate::ABList::Parse(test::ReadFile(dir_.path() / "packed/new/asset_bundle_list.json"));
    EXPECT_EQ(Framework::HotUpdate::ABList::Parse(test::ReadFile(out() / "Android/asset_bundle_list.json")).files, newList.files);
    EXPECT_TRUE(fs::exists(out() / "Android/asset_bundle_list_1.0.1.json"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
}

TEST_F(PublisherTest, ASigningKeyAddsASignedManifestOfEveryFileAClientMayDownload) {
    ASSERT_TRUE(Pack());
    auto key = keygen::SigningKey::Generate();
    ASSERT_TRUE(key);
    dir_.Write("keys/private.pem", key->PrivatePem());
    auto options = Options();
    options.patches = {"notes/patch.txt=" + (dir_.path() / "projects/new/notes/patch.txt").string()};
    options.signKey = dir_.path() / "keys/private.pem";
    auto summary = Publish(options);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->manifest, "Android/update_manifest_1.0.1.json");
    EXPECT_EQ(summary->signature, "Android/update_manifest_1.0.1.json.sig");

    std::string text = test::ReadFile(out() / summary->manifest);
    auto publicKey = Framework::HotUpdate::UpdatePublicKey::FromBase64(key->PublicKeyBase64());
    ASSERT_TRUE(publicKey);
    EXPECT_TRUE(publicKey->Verify(text, test::ReadFile(out() / summary->signature)));
    auto manifest = Framework::HotUpdate::UpdateManifest::Parse(text);
    EXPECT_EQ(manifest.version, "1.0.1");
    // Every file below Android/ but the bundle lists (which no client fetches) and the pair itself.
    std::set<std::string> expected, listed;
    for (const auto& entry : fs::recursive_directory_iterator(out() / "Android")) {
        std::string path = fs::relative(entry.path(), out() / "Android").string();
        if (entry.is_regular_file() && !path.starts_with("asset_bundle_list") && !path.starts_with("update_manifest"))
            expected.insert(path);
    }
    for (const auto& [path, entry] : manifest.files) {
        listed.insert(path);
        EXPECT_TRUE(manifest.Matches(path, test::ReadFile(out() / "Android" / path))) << path;
    }
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(expected.contains("version.json") && expected.contains("notes/patch.txt"));

    // Unsigned, the output is what it always was.
    options.signKey.clear();
    options.out = dir_.path() / "unsigned";
    ASSERT_TRUE(Publish(options));
    EXPECT_FALSE(fs::exists(options.out / "Android/update_manifest_1.0.1.json"));
    EXPECT_EQ(test::ReadFile(options.out / "Android/version.json"), test::ReadFile(out() / "Android/version.json"));
}

TEST_F(PublisherTest, OffsetBundlesAreRePrefixedForTheirPublishedName) {
    ASSERT_TRUE(Pack(/*offset=*/true));
    auto summary = Publish(Options());
    ASSERT_TRUE(summary);
    auto config = Bundle::LoadFromFile((out() / "Android/assets/cfg_bundle_ab.cfg_1.0.1").string());
    ASSERT_TRUE(config);
    for (const auto& bundle : summary->bundles) {
        fs::path file = out() / "Android" / bundle.publishedPath;
        auto offset = static_cast<uint64_t>(pack::BundleOffsetForPath(bundle.publishedPath));
        EXPECT_TRUE(Bundle::LoadFromFile(file.string(), offset)) << bundle.publishedPath;
        // The record describes the file as published, not the one it was re-prefixed from.
        std::string dir = bundle.publishedPath.substr(0, bundle.publishedPath.rfind('/'));
        auto* text = config->LoadAsset<TextAsset>(dir.substr(dir.rfind('/') + 1) + "_cfg.json");
        ASSERT_NE(text, nullptr) << dir;
        auto record = nlohmann::json::parse(text->text());
        std::string name = bundle.publishedPath.substr(dir.size() + 1);
        int listed = 0;
        for (size_t i = 0; i < record["abs"].size(); ++i) {
            if (record["abs"][i] != name) continue;
            ++listed;
            const auto& info = record["infos"][std::to_string(i)];
            EXPECT_EQ(info["size"], fs::file_size(file)) << name;
            EXPECT_EQ(info["fileHash"], Framework::Md5Hex(test::ReadFile(file))) << name;
        }
        EXPECT_EQ(listed, 1) << name;
    }
}

TEST_F(PublisherTest, RefusedInputWritesNoVersionRecord) {
    ASSERT_TRUE(Pack());
    struct Case {
        const char* what;
        std::function<void(PublishOptions&)> change;
    };
    std::vector<Case> cases = {
        {"label with a separator", [](PublishOptions& o) { o.version = "1.0/../x"; }},
        {"empty label", [](PublishOptions& o) { o.version = ""; }},
        {"patch escaping the root", [](PublishOptions& o) { o.patches = {"../evil.txt=/etc/hostname"}; }},
        {"patch file missing", [](PublishOptions& o) { o.patches = {"notes/none.txt"}; }},
        {"not a packed tree", [&](PublishOptions& o) { o.oldTree = dir_.path() / "projects/old"; }},
        {"signing key missing", [&](PublishOptions& o) { o.signKey = dir_.path() / "none.pem"; }},
        {"signing key file without a key", [&](PublishOptions& o) { o.signKey = dir_.path() / "projects/new/notes/patch.txt"; }},
    };
    for (const auto& c : cases) {
        auto options = Options();
        c.change(options);
        LogCapture log;
        EXPECT_FALSE(Publish(options)) << c.what;
        EXPECT_GE(log.Count("publish: "), 1u) << c.what;
        EXPECT_FALSE(fs::exists(out() / "Android/version.json")) << c.what;
    }
}

}  // namespace
}  // namespace velde::publish
