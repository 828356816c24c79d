// What a run reads from the server and does to local files: the bundle map, hostile server
// input, the patch digest rule, the stale-file rule, and the next boot using the new content.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/content/asset.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "framework/base/md5.h"
#include "framework/resource/resource_manager.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

// Adds helpers that serve hand-made version records and configurations, so a test can feed the
// client input that Publish would not produce, and list a directory tree to find what a run wrote.
class HotUpdateFilesTest : public PublishedUpdateTest {
protected:
    // Serves a version record of its own at /testGame/<name>/version.json and points the client at it.
    void ServeCase(const std::string& name, nlohmann::ordered_json record) {
        // The record is a by-value copy, so the caller's stays as it was. The version file lives
        // in a directory of its own for each case, while the other files are requested from the
        // common base URL.
        record["updatUrl"] = server_->baseUrl() + "/{0}/{1}";
        fs::create_directories(server_->serverDir() / name);
        std::ofstream(server_->serverDir() / name / "version.json") << record.dump();
        nlohmann::json config{{"CheckUpdate", true}, {"CenterUrl", server_->baseUrl() + "/" + name + "/{1}?t={2}"}};
        client_.WriteConfig(config.dump());
    }
    // A configuration bundle whose Lua record lists these bundle names.
    static void ServeConfiguration(const std::string& label, const std::vector<std::string>& abs) {
        nlohmann::json infos = nlohmann::json::object();
        // Infos are keyed by the position in abs, written as text: two names give "0" and "1".
        // Every name gets an entry, even a repeated one, so a refusal cannot come from a missing
        // info.
        for (size_t i = 0; i < abs.size(); ++i) infos[std::to_string(i)] = {{"size", 1}, {"fileHash", ""}, {"allDependencies", nlohmann::json::array()}};
        nlohmann::json record{{"BundleType", 0}, {"abs", abs}, {"paths", nlohmann::json::object()}, {"infos", infos}};
        velde::BundleWriter writer;
        writer.Add("luabundle_cfg.json", velde::TextAsset::kTypeName, record.dump());
        fs::create_directories(server_->serverFile("assets"));
        // The run looks for the configuration under the label in the version record, so this
        // suffix must equal the "version" passed to ServeCase.
        writer.WriteToFile(server_->serverFile("assets/cfg_bundle_ab.cfg_" + label).string());
    }
    // Paths are relative to dir and sorted, because directory iteration has no fixed order and the
    // lists are compared with ==. Directories are left out, so a newly made empty one is no
    // difference.
    static std::vector<std::string> FilesBelow(const fs::path& dir) {
        std::vector<std::string> files;
        for (auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir).string());
        std::sort(files.begin(), files.end());
        return files;
    }

};

// Each row must be refused as a whole before the first download. The log text tells the reasons
// apart, since the status is FAILURE for all of them.
TEST_F(HotUpdateFilesTest, HostileOrBrokenServerInputEndsWithFailureAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> abs;          // Lua record of the server configuration
        nlohmann::ordered_json patches;       // temporaryFixItems
        bool notABundle = false;
        const char* logged;
    };
    // Bundle names are resolved below assets/luabundle, so "lua_ab" listed twice gives the same
    // local path twice. The patch row has a usable bundle list, which leaves its climbing patch
    // name as the reason for the refusal.
    std::vector<Case> cases = {
        {"duplicate", {"lua_ab", "lua_ab"}, nullptr, false, "lists assets/luabundle/lua_ab twice"},
        {"climbing", {"../../../evil_ab"}, nullptr, false, "leaves the local root directory"},
        {"rooted", {"/tmp/evil_ab"}, nullptr, false, "leaves the local root directory"},
        {"patch", {"lua_ab"}, {{{"url", server_->baseUrl() + "/x"}, {"name", "../../evil.txt"}, {"md5", "00"}}}, false,
         "leaves the local root directory"},
        {"garbage", {}, nullptr, true, "lists no bundle"},
    };
    for (const auto& c : cases) {
        // A label for each case gives each its own configuration file, such as
        // cfg_bundle_ab.cfg_case-duplicate, so no case can pick up a configuration kept from an
        // earlier one.
        std::string label = std::string("case-") + c.name;
        if (c.notABundle) {
            std::ofstream(server_->serverFile("assets/cfg_bundle_ab.cfg_" + label)) << "<html>not found</html>";
        } else {
            ServeConfiguration(label, c.abs);
        }
        ServeCase(c.name, {{"version", label}, {"temporaryFixItems", c.patches}});
        // Starts at the client's directory, above persist/resources, so a file that climbs out of
        // the local root is found too. It is taken anew for each case because configurations kept
        // by earlier cases remain in the tree.
        auto before = FilesBelow(client_.dir().path());
        velde::LogCapture log;
        auto run = client_.Run();
        ASSERT_EQ(run.completed.size(), 1u) << c.name;
        EXPECT_EQ(run.completed[0].status, HotUpdateStatus::FAILURE) << c.name;
        EXPECT_EQ(log.Count(c.logged), 1u) << c.name;
        EXPECT_EQ(log.Count("OnUpdateProgress"), 0u) << c.name;
        auto after = FilesBelow(client_.dir().path());
        // Only the downloaded server configuration may have appeared, and a broken one is dropped.
        std::erase(after, "persist/resources/assets/cfg_bundle_ab.cfg_" + label);
        EXPECT_EQ(after, before) << c.name;
        // A readable configuration stays on disk even though its content was refused; the one that
        // is no bundle must be deleted.
        EXPECT_EQ(Exists(client_.local("assets/cfg_bundle_ab.cfg_" + label)), !c.notABundle) << c.name;
    }
}

// Asks the manager for its patch list directly, without starting a run, so the URLs are never
// contacted and only the selection is tested.
TEST_F(HotUpdateFilesTest, PatchItemsAreFetchedWhenMissingOrTheirDigestDiffers) {
    fs::create_directories(client_.local("p"));
    std::ofstream(client_.local("p/same.txt")) << "same";
    std::ofstream(client_.local("p/case.txt")) << "same";
    std::ofstream(client_.local("p/changed.txt")) << "old";
    std::string md5 = Md5Hex("same");
    std::string upper = md5;
    // Makes a digest of the same value in upper case, to pin down that digests are compared as
    // exact text.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    auto add = [&](std::string name, std::string digest, std::string url = "http://h/x") {
        items.push_back({{"url", url}, {"name", name}, {"md5", digest}});
    };
    add("p/same.txt", md5);
    add("p/case.txt", upper);  // differs in letter case only
    add("p/changed.txt", md5);
    add("p/missing.txt", md5);
    add("p/no-url.txt", md5, "");
    add("p/no-md5.txt", "");
    HotUpdateManager manager;
    // Loads the record from text, the step that a run takes when the version file arrives; the
    // list below is computed from it and the local files.
    manager.versionManager()->LoadServerVersion(nlohmann::ordered_json{{"version", "2"}, {"temporaryFixItems", items}}.dump());
    std::vector<std::string> needed;
    for (const auto& item : manager.GetTemporaryFixItemList()) needed.push_back(item.name);
    // The result keeps the order of the record. An item without a URL or without a digest is
    // skipped even though its file is missing.
    EXPECT_EQ(needed, (std::vector<std::string>{"p/case.txt", "p/changed.txt", "p/missing.txt"}));
}

// Fills the client with files of known age and then checks which survive a complete run.
TEST_F(HotUpdateFilesTest, StaleFilesGoByLastAccessUnlessListed) {
    auto bundles = server_->Publish("1.0.1", {"patch/notice.txt"})->bundles;
    const std::string listed = bundles.front().publishedPath;
    struct Case {
        std::string path;
        int ageDays;
        bool kept;
    };
    // The limit is inclusive: 29 days is kept, 30 is deleted. Names ending in .json or .cfg stay
    // at any age, but "cfg_bundle_ab.cfg_0.9" does not end in .cfg and goes. A listed bundle stays
    // even after 400 days.
    std::vector<Case> cases = {
        {"assets/gamesource/old_ab", 31, false},
        {"assets/gamesource/month_ab", 30, false},
        {"assets/gamesource/young_ab", 29, true},
        {"assets/gamesource/old_ab.temp", 40, false},
        {"notes.json", 100, true},
        {"assets/extra.cfg", 100, true},
        {"assets/cfg_bundle_ab.cfg_0.9", 100, false},
        {"patch/older.txt", 45, false},
        {listed, 400, true},
        // A current patch file is not in the bundle map: deleted when stale, then fetched again.
        {"patch/notice.txt", 45, true},
    };
    for (const auto& c : cases) {
        fs::create_directories(client_.local(c.path).parent_path());
        if (c.path == listed) {
            // A true copy of the published bundle, so that the listed file has the content its
            // entry describes.
            fs::copy_file(server_->serverFile(listed), client_.local(c.path));
        } else if (c.path == "patch/notice.txt") {
            // The content already matches the digest, so age is the one reason for this file to be
            // fetched again.
            std::ofstream(client_.local(c.path)) << "notice v2";
        } else {
            std::ofstream(client_.local(c.path)) << "x";
        }
        // Comes after the write, which would otherwise set the file's times back to now.
        AgeFile(client_.local(c.path), c.ageDays);
    }
    auto run = client_.Run();
    ASSERT_EQ(run.completed.size(), 1u);
    EXPECT_EQ(run.completed[0].status, HotUpdateStatus::SUCCEED);
    for (const auto& c : cases) EXPECT_EQ(Exists(client_.local(c.path)), c.kept) << c.path << " aged " << c.ageDays;
    EXPECT_EQ(ReadText(client_.local("patch/notice.txt")), "notice v2");
}

TEST_F(HotUpdateFilesTest, AfterSucceedTheNextBootUsesTheNewContent) {
    // Builds a new App and ResourceManager on every call, as a fresh start would, so the second
    // call cannot answer from what the first one loaded.
    auto mainScript = [&] {
        auto* app = velde::SceneObject::Create("App");
        auto* resources = app->AddComponent<ResourceManager>();
        auto wrap = resources->LoadAssetByPath<velde::TextAsset>("Assets/LuaBundle/Main.lua.bytes");
        std::string text = wrap && wrap->asset() ? static_cast<velde::TextAsset*>(wrap->asset())->text() : "";
        // Destroyed at once rather than at the end of a frame, so the old manager is gone before
        // the update runs. The text was copied out before that, as the asset may go with it.
        velde::DestroyImmediate(app);
        return text;
    };
    // The baseline from the packaged tree; without it, 'v2' at the end would not prove that the
    // update changed anything.
    EXPECT_EQ(mainScript(), "return 'v1'\n");
    auto run = client_.Run();
    ASSERT_EQ(run.completed.size(), 1u);
    ASSERT_EQ(run.completed[0].status, HotUpdateStatus::SUCCEED);
    EXPECT_EQ(mainScript(), "return 'v2'\n");
}

}  // namespace
}  // namespace Framework::HotUpdate::test
