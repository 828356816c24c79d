// The update configuration and the version records: defaults, the need-update rule, the
// version-file URL and saving the server record.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/core/log.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/version_manager.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

// The fixture gives each test its own client environment whose configuration file holds a single
// key, so any other setting a test sees comes from the defaults.
class VersionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { client_.WriteConfig(R"({"CheckUpdate": true})"); }
    // Writes the installed record as raw text. The stream is a temporary, so the file is flushed
    // and closed when the statement ends. Call it before constructing a VersionManager, which
    // reads the base record only at construction.
    void InstallRecord(const std::string& json) { std::ofstream(client_.local("version.json")) << json; }
    ClientEnvironment client_;
};

TEST_F(VersionManagerTest, AConfigurationWithOneKeyKeepsEveryOtherDefault) {
    HotUpdateConfig* config = HotUpdateConfig::Instance();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->CheckUpdate);
    EXPECT_EQ(config->BundleConfig, "cfg_bundle_ab.cfg");
    EXPECT_EQ(config->VersionFile, "version.json");
    EXPECT_EQ(config->HotFixViewPack, "HotFix");
    EXPECT_EQ(config->HotFixViewPrefab, "Assets/HotFix/HotFixPanel.prefab");
    EXPECT_EQ(config->ExpireDay, 30);
    EXPECT_TRUE(config->extreaData.is_null());

    // Without a file every call tries again and counts; a value of the wrong kind counts as none.
    for (const char* text : {"", R"({"CheckUpdate": "yes"})"}) {
        fs::remove(client_.local("HotUpdateConfig.json"));
        if (*text) client_.WriteConfig(text);
        // Drops the cached configuration after the file has changed; without this, Instance()
        // would hand back the one loaded earlier.
        HotUpdateConfig::Dispose();
        int32_t before = HotUpdateConfig::Version();
        velde::LogCapture log;
        EXPECT_EQ(HotUpdateConfig::Instance(), nullptr) << text;
        EXPECT_EQ(HotUpdateConfig::Instance(), nullptr) << text;
        // Two failed calls raise the counter by two, so a failure is not remembered and a file
        // that appears later can still be loaded.
        EXPECT_EQ(HotUpdateConfig::Version(), before + 2) << text;
    }
}

TEST_F(VersionManagerTest, NeedUpdateComparesLabelsAsText) {
    struct Case {
        const char* base;    // installed record, nullptr for none
        const char* server;  // server text
        bool expected;
    };
    // The rule is inequality, not order: a server at 1.0.2 still updates a client at 1.0.3, and
    // 1.0.a differs from 1.0.A. With equal labels only force asks for an update. A missing base
    // asks for one, while an empty server text leaves nothing to compare and asks for none.
    const Case cases[] = {
        {R"({"version": "1.0.2"})", R"({"version": "1.0.2"})", false},
        {R"({"version": "1.0.2"})", R"({"version": "1.0.2", "force": true})", true},
        {R"({"version": "1.0.3"})", R"({"version": "1.0.2"})", true},
        {R"({"version": "1.0.a"})", R"({"version": "1.0.A"})", true},
        {nullptr, R"({"version": "1.0.2"})", true},
        {R"({"version": "1.0.2"})", "", false},
    };
    for (const auto& c : cases) {
        fs::remove(client_.local("version.json"));
        if (c.base) InstallRecord(c.base);
        VersionManager manager;
        manager.LoadServerVersion(std::string(c.server));
        EXPECT_EQ(manager.IsNeedUpdate(), c.expected) << (c.base ? c.base : "no base") << " / " << c.server;
    }
    VersionManager manager;
    EXPECT_THROW(manager.LoadServerVersion(std::string("{not json")), std::exception);
    EXPECT_EQ(manager.serverVersion(), nullptr);
}

TEST_F(VersionManagerTest, VersionUrlAndSavedRecord) {
    VersionManager manager;
    // regex_match must cover the whole address, so nothing may follow the two to five digits of
    // the t parameter.
    EXPECT_TRUE(std::regex_match(manager.ServerVersionUrl(),
                                 std::regex(R"(http://127\.0\.0\.1/testGame/Android/version\.json\?t=\d{2,5})")))
        << manager.ServerVersionUrl();
    EXPECT_EQ(manager.ServerVersion(), "");
    manager.LoadServerVersion(std::string(R"({"version": "1.0.7", "content": "notes", "extreaData": {"k": 1}})"));
    ASSERT_TRUE(manager.SaveServerVersion());
    std::string saved = ReadText(client_.local("version.json"));
    auto record = nlohmann::ordered_json::parse(saved);
    // Parsing into ordered_json keeps the key order of the file, so dumping it again with an
    // indent of four must give the same bytes.
    EXPECT_EQ(saved, record.dump(4));
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    // The loaded text had only version, content and extreaData; the other keys are written too, in
    // this fixed order.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "content", "force", "updatUrl", "temporaryFixItems",
                                              "extreaData"}));
    EXPECT_EQ(manager.baseVersion(), nullptr) << "the in-memory base stays until the next construction";
    VersionManager next;
    ASSERT_NE(next.baseVersion(), nullptr);
    EXPECT_EQ(next.baseVersion()->version, "1.0.7");
}

}  // namespace
}  // namespace Framework::HotUpdate::test
