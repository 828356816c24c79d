// Signed updates against nginx: a client holding the publisher's public key installs only what the
// publisher signed, a tampered server ends the run with nothing installed, and a transfer spoiled
// on the way is fetched again.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "framework/app/app.h"
#include "framework/app/framework_boot.h"
#include "framework/app/lua_agent.h"
#include "framework/hotupdate/update_manifest.h"
#include "tests/framework/hotupdate/update_fixture.h"
#include "tools/keygen/update_keys.h"

namespace Framework::HotUpdate::test {
namespace {

using S = HotUpdateStatus;
using velde::keygen::SigningKey;

// The parent directories are made first because callers write into client roots they have just
// removed. The temporary stream closes at the end of the statement, so the bytes are in the file
// once this returns.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// XOR with 0xFF inverts all eight bits, so the byte surely differs while the file keeps its
// length. An offset past the end records a failure and leaves this helper with the file untouched.
void FlipByte(const fs::path& path, size_t offset) {
    std::string bytes = ReadText(path);
    ASSERT_LT(offset, bytes.size()) << path;
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0xFF);
    WriteText(path, bytes);
}

// Letters that do not compress: a bundle large enough for a side file on the client.
std::string BigText(size_t size) {
    std::string text(size, 'a');
    // The fixed seed yields the same text on every call, so separately packed projects get equal
    // content.
    uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245u + 12345u;
        // The letter comes from the upper half of the state, since the low bits of such a
        // generator repeat after short cycles. The first step gives state 3554416254, shifted
        // 54236, and 54236 % 26 is 0, so the text starts with 'a'.
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

// The settings are shared by the whole process, so a key set here stays in force for later runs
// until it is replaced. Without a value the entry becomes null, which a run treats as no key set.
void UseKey(const std::optional<std::string>& publicKey) {
    if (publicKey) {
        velde::Settings::Current().Set("hotupdate.publicKey", *publicKey);
    } else {
        velde::Settings::Current().Set("hotupdate.publicKey", nullptr);
    }
}

size_t ErrorLines(const velde::LogCapture& log) {
    size_t count = 0;
    for (const auto& entry : log.entries()) count += entry.level == velde::LogLevel::Error;
    return count;
}

// Looks at messages of every level, which matters where a test demands that a key is quoted
// nowhere in the log.
bool AnyLineContains(const velde::LogCapture& log, const std::string& text) {
    for (const auto& entry : log.entries())
        if (entry.message.find(text) != std::string::npos) return true;
    return false;
}

// The size check must be fatal, because the next lines index the first completion. It ends only
// this helper, not the calling test, so loops over several cases go on and `what` tells which case
// failed.
void ExpectOneCompletion(const RunRecord& run, bool succ, HotUpdateStatus status, const std::string& what = "") {
    ASSERT_EQ(run.completed.size(), 1u) << what;
    EXPECT_EQ(run.completed[0].succ, succ) << what;
    EXPECT_EQ(run.completed[0].status, status) << what << ": " << HotUpdateStatusName(run.completed[0].status);
}

// Keys and an update server shared by the suite: the standard pair plus a bundle too big to be
// held in memory, published as "1.0.1" with a patch, signed.
class SignedUpdateTest : public ::testing::Test {
protected:
    // The order matters: the keys come first because publishing reads the private key from a file,
    // and both trees must be packed before Publish compares them. The server and its summary are
    // costly and therefore built once, so a test that changes the server has to restore it.
    static void SetUpTestSuite() {
        keys_ = new velde::test::TempDir();
        key_ = SigningKey::Generate();
        other_ = SigningKey::Generate();
        ASSERT_TRUE(key_ && other_);
        // The publisher takes the key as a path, so it is written to a directory of its own,
        // outside the tree nginx serves.
        WriteText(keys_->path() / "private.pem", key_->PrivatePem());
        server_ = new UpdateServer();
        WriteStandardProjects(*server_);
        server_->WriteProjectFile("new", "Assets/GameResources/Big/big.txt", BigText(600000));
        ASSERT_TRUE(server_->Pack("old"));
        ASSERT_TRUE(server_->Pack("new"));
        server_->signKey = keys_->path() / "private.pem";
        auto summary = server_->Publish("1.0.1", {"patch/notice.txt"});
        ASSERT_TRUE(summary);
        // Moved to the heap so that the published paths stay available to the tests until the
        // suite is torn down.
        summary_ = new velde::publish::PublishSummary(std::move(*summary));
    }
    static void TearDownTestSuite() {
        delete server_;
        delete keys_;
        delete summary_;
        server_ = nullptr;
        keys_ = nullptr;
        summary_ = nullptr;
        key_.reset();
        other_.reset();
    }
    // client_ is a plain member, so each test starts with an empty local root. It gets the shipped
    // tree as its package and the public half of the key that signed the update.
    void SetUp() override {
        client_.UsePackagedTree(server_->packed("old"));
        client_.WriteConfig(server_->ConfigJson());
        UseKey(key_->PublicKeyBase64());
    }
    // Removes the key from the shared settings so that later suites do not start verifying with
    // it.
    void TearDown() override { UseKey(std::nullopt); }

    // Finds a bundle by the start of its published path, so tests need not know the full name. The
    // first match wins; with none, the test is marked failed and the result is empty.
    static std::string PublishedPath(std::string_view prefix) {
        for (const auto& bundle : summary_->bundles)
            if (bundle.publishedPath.starts_with(prefix)) return bundle.publishedPath;
        ADD_FAILURE() << "no published bundle below " << prefix;
        return {};
    }
    // The summary's path is joined to the server root directly, not through serverFile(), which
    // would put "Android" in front of it.
    static fs::path ManifestPath() { return server_->serverDir() / summary_->manifest; }
    static fs::path SignaturePath() { return server_->serverDir() / summary_->signature; }
    fs::path ServerRoot() const { return server_->serverDir(); }

    static UpdateServer* server_;
    static velde::test::TempDir* keys_;
    static std::optional<SigningKey> key_;
    static std::optional<SigningKey> other_;
    static velde::publish::PublishSummary* summary_;
    ClientEnvironment client_;
};

UpdateServer* SignedUpdateTest::server_ = nullptr;
velde::test::TempDir* SignedUpdateTest::keys_ = nullptr;
std::optional<SigningKey> SignedUpdateTest::key_;
std::optional<SigningKey> SignedUpdateTest::other_;
velde::publish::PublishSummary* SignedUpdateTest::summary_ = nullptr;

TEST_F(SignedUpdateTest, ASignedUpdateInstallsWhatTheManifestNames) {
    auto manifest = UpdateManifest::Parse(ReadText(server_->serverFile(UpdateManifest::FileName("1.0.1"))));
    EXPECT_EQ(manifest.version, "1.0.1");
    std::vector<std::string> names;
    for (const auto& [path, entry] : manifest.files) names.push_back(path);
    std::vector<std::string> expected;
    for (const auto& bundle : summary_->bundles) expected.push_back(bundle.publishedPath);
    // Besides the bundles, the manifest has to name the versioned bundle configuration, the patch
    // and the version record.
    expected.insert(expected.end(), {"assets/cfg_bundle_ab.cfg_1.0.1", "patch/notice.txt", "version.json"});
    // Sorting both lists makes the comparison independent of their order. Equality then shows that
    // no file is missing and that no extra one is named.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    velde::LogCapture log;
    auto run = client_.Run();
    ExpectOneCompletion(run, true, S::SUCCEED);
    for (const auto& [path, entry] : manifest.files) {
        if (path == "version.json") continue;  // installed as the client writes its record
        EXPECT_TRUE(manifest.Matches(path, ReadText(client_.local(path)))) << path;
    }
    EXPECT_EQ(nlohmann::json::parse(ReadText(client_.local("version.json")))["version"], "1.0.1");
    EXPECT_EQ(log.Count("not verified"), 0u);
    EXPECT_EQ(ErrorLines(log), 0u);
    EXPECT_FALSE(AnyLineContains(log, key_->PublicKeyBase64()));
}

// Each case spoils the shared server in one way, runs a client with an empty local root, and
// restores the server before looking at the outcome.
TEST_F(SignedUpdateTest, TamperedContentEndsInFailureWithNothingInstalled) {
    const std::string lua = PublishedPath("assets/luabundle/");
    const std::string manifestText = ReadText(ManifestPath());
    // Changes the manifest and signs it again with the right key. The signature therefore
    // verifies, and the run has to fail on what the manifest says.
    auto resigned = [&](const std::function<void(UpdateManifest&)>& change) {
        auto manifest = UpdateManifest::Parse(manifestText);
        change(manifest);
        WriteText(ManifestPath(), manifest.ToText());
        WriteText(SignaturePath(), key_->Sign(manifest.ToText()));
    };
    struct Case {
        const char* what;
        std::function<void()> tamper;
        std::string logged;  // in the one error line
        std::string absent;  // the tampered file, or one the run never reached
    };
    std::vector<Case> cases = {
        {"a flipped byte in a bundle", [&] { FlipByte(server_->serverFile(lua), 100); },
         lua + " does not match its expected content", lua},
        {"a flipped byte in the version record",
         [&] {
             std::string record = ReadText(server_->serverFile("version.json"));
             size_t at = record.find("127.0.0.1");
             ASSERT_NE(at, std::string::npos);
             record[at + 8] = '2';
             WriteText(server_->serverFile("version.json"), record);
         },
         "the server version record cannot be used: it does not match its entry \"version.json\"", lua},
        {"a flipped byte in the server configuration",
         [&] { FlipByte(server_->serverFile("assets/cfg_bundle_ab.cfg_1.0.1"), 40); },
         "the server bundle configuration cannot be used", lua},
        {"a patch file whose content changed",
         [&] { WriteText(server_->serverFile("patch/notice.txt"), "notice v3"); },
         "patch/notice.txt does not match its expected content", "patch/notice.txt"},
        {"no signature", [&] { fs::remove(SignaturePath()); }, "the update manifest signature cannot be used", lua},
        {"a signature by another key", [&] { WriteText(SignaturePath(), other_->Sign(manifestText)); },
         "the update manifest cannot be used: its signature does not verify", lua},
        {"a signature that is not base64", [&] { WriteText(SignaturePath(), "%%%"); },
         "the update manifest cannot be used: its signature does not verify", lua},
        {"a manifest of another version", [&] { resigned([](UpdateManifest& m) { m.version = "1.0.0"; }); },
         "it is the manifest of version \"1.0.0\", not of \"1.0.1\"", lua},
        {"a manifest that leaves a bundle out", [&] { resigned([&](UpdateManifest& m) { m.files.Remove(lua); }); },
         "the update manifest has no entry for " + lua, lua},
    };
    // The backup lies beside the client's local root, not in it, so clearing that root for each
    // case leaves it alone.
    const fs::path backup = client_.dir().path() / "server-backup";
    fs::copy(ServerRoot(), backup, fs::copy_options::recursive);
    for (const auto& c : cases) {
        // Clearing the root keeps files of an earlier case from hiding a failure. It also deletes
        // the configuration, which is why that is written again.
        fs::remove_all(client_.localRoot());
        client_.WriteConfig(server_->ConfigJson());
        c.tamper();
        velde::LogCapture log;
        auto run = client_.Run();
        // The tree is removed before copying because fs::copy without an overwrite option fails on
        // files that exist, and because removal also drops anything a case added.
        fs::remove_all(ServerRoot());
        fs::copy(backup, ServerRoot(), fs::copy_options::recursive);

        ExpectOneCompletion(run, false, S::FAILURE, c.what);
        EXPECT_EQ(ErrorLines(log), 1u) << c.what;
        EXPECT_EQ(log.Count(c.logged), 1u) << c.what << ": " << c.logged;
        EXPECT_FALSE(Exists(client_.local("version.json"))) << c.what;
        EXPECT_FALSE(Exists(client_.local("assets/cfg_bundle_ab.cfg"))) << c.what;
        EXPECT_FALSE(Exists(client_.local(c.absent))) << c.what;
        // The side files must be gone as well, or a later run could resume from spoiled bytes.
        EXPECT_FALSE(Exists(client_.local(c.absent + ".temp"))) << c.what;
        EXPECT_FALSE(Exists(client_.local(c.absent + ".part"))) << c.what;
    }
    // With the server as published again, the same client updates.
    auto run = client_.Run();
    ExpectOneCompletion(run, true, S::SUCCEED);
}

// The last value is the private key itself, the one that must least of all reach a log.
TEST_F(SignedUpdateTest, AKeySettingThatIsNoKeyEndsTheRunWithoutQuotingIt) {
    for (std::string setting : {std::string("not a key"), std::string("c2hvcnQ="), key_->PrivatePem()}) {
        UseKey(setting);
        velde::LogCapture log;
        auto run = client_.Run();
        ExpectOneCompletion(run, false, S::FAILURE);
        EXPECT_EQ(log.Count("[HotUpdate] the setting hotupdate.publicKey cannot be used"), 1u);
        // The run has to stop on the bad setting before it gets as far as handling the server's
        // version.
        EXPECT_EQ(log.Count("OnServerVersionComplete"), 0u);
        EXPECT_FALSE(AnyLineContains(log, setting.substr(0, 16)));
    }
}

TEST_F(SignedUpdateTest, WithoutAKeyTheUpdateRunsUnverifiedAndWarnsOncePerRun) {
    UseKey(std::nullopt);
    // The second run uses the same client, finds the version the first one installed and reports
    // SAME_VERSION. Each run has its own log capture, so a count of one means one warning per run.
    for (HotUpdateStatus expected : {S::SUCCEED, S::SAME_VERSION}) {
        velde::LogCapture log;
        auto run = client_.Run();
        ExpectOneCompletion(run, true, expected);
        EXPECT_EQ(log.Count("[HotUpdate] hotupdate.publicKey is not set: downloaded content is not verified"), 1u);
        EXPECT_EQ(log.Count("OnServerManifestComplete"), 0u);
    }
}

TEST_F(SignedUpdateTest, ASpoiledTransferIsFetchedAgainAndThenSucceeds) {
    // Content through a proxy that can spoil answers; the version file and manifest from nginx.
    UpdateServer server;
    velde::test::FaultProxy proxy(server.nginx().port());
    WriteStandardProjects(server);
    server.WriteProjectFile("new", "Assets/GameResources/Big/big.txt", BigText(600000));
    ASSERT_TRUE(server.Pack("old"));
    ASSERT_TRUE(server.Pack("new"));
    server.signKey = keys_->path() / "private.pem";
    // Has to be set before Publish, which writes the content address into the published record.
    server.contentBaseUrl = proxy.Url("testGame");
    auto summary = server.Publish("1.0.1");
    ASSERT_TRUE(summary);
    std::string big;
    for (const auto& bundle : summary->bundles)
        if (bundle.path.find("big") != std::string::npos) big = bundle.publishedPath;
    ASSERT_FALSE(big.empty());
    const std::string bigBytes = ReadText(server.serverFile(big));
    // The cases below plant a side file of 300000 bytes, so the bundle must be clearly longer for
    // that to be an unfinished transfer.
    ASSERT_GT(bigBytes.size(), 400000u);

    struct Case {
        const char* what;
        std::function<void()> before;
        size_t requests;     // for the big bundle
        const char* range;   // of its first request
    };
    // An inverted byte spoils the first full transfer, so a second request follows. A side file
    // with the right 300000 bytes needs only the rest, one request from offset 300000. With wrong
    // bytes the client resumes at the same offset, the finished file does not match, and a second
    // request is needed.
    std::vector<Case> cases = {
        {"a byte inverted on the way", [&] { proxy.FlipBodyByte(1000, "big_"); }, 2, "bytes=0-"},
        {"a side file holding the first bytes", [&] { WriteText(client_.local(big + ".temp"), bigBytes.substr(0, 300000)); },
         1, "bytes=300000-"},
        {"a side file holding other bytes", [&] { WriteText(client_.local(big + ".temp"), std::string(300000, 'z')); },
         2, "bytes=300000-"},
    };
    for (const auto& c : cases) {
        fs::remove_all(client_.localRoot());
        client_.UsePackagedTree(server.packed("old"));
        client_.WriteConfig(server.ConfigJson());
        // Comes after the root is cleared, or the planted side file would be deleted with it.
        c.before();
        // The proxy keeps the heads of all cases, so only those after this mark belong to the
        // current run.
        size_t seen = proxy.requestHeads().size();
        auto run = client_.Run();
        ExpectOneCompletion(run, true, S::SUCCEED, c.what);
        EXPECT_EQ(ReadText(client_.local(big)), bigBytes) << c.what;
        EXPECT_FALSE(Exists(client_.local(big + ".temp"))) << c.what;
        std::vector<std::string> bigRequests;
        auto heads = proxy.requestHeads();
        for (size_t i = seen; i < heads.size(); ++i)
            if (heads[i].find("big_") != std::string::npos) bigRequests.push_back(heads[i]);
        ASSERT_EQ(bigRequests.size(), c.requests) << c.what;
        EXPECT_NE(bigRequests[0].find(std::string("range: ") + c.range), std::string::npos) << c.what << "\n" << bigRequests[0];
    }
}

// Main.lua of both versions reports the label of a module, so the content that runs shows.
constexpr const char* kMain = R"lua(
ContentLabel = require("Game.Label")
Completions = Completions or ""
function HotUpdateRunner:OnHotUpdateCompleted(succ, status)
    Completions = Completions .. tostring(status) .. ";"
end
function Main()
    Runner = HotUpdateRunner.Run()
end
function Report() return ContentLabel .. "|" .. Completions end
)lua";

TEST_F(SignedUpdateTest, AfterATamperedUpdateTheNextBootRunsThePreviousContent) {
    UpdateServer server;
    ASSERT_TRUE(PackScriptedPair(server, kMain, [&](const std::string& project, bool isNew) {
        server.WriteProjectFile(project, "Assets/Lua/Game/Label.lua", isNew ? "return 'v2'" : "return 'v1'");
    }));
    server.signKey = keys_->path() / "private.pem";
    auto summary = server.Publish("2");
    ASSERT_TRUE(summary);
    // With a single changed bundle, index 0 below is sure to be the Lua bundle.
    ASSERT_EQ(summary->bundles.size(), 1u);
    // A tampered Lua bundle with the same length: only its digest tells.
    FlipByte(server.serverFile(summary->bundles[0].publishedPath), 100);

    // Constructed after the fixture's client_, this one redirects the process-wide paths to its
    // own directory, so the boot below uses its files.
    ClientEnvironment client;
    client.UsePackagedTree(server.packed("old"));
    client.WriteConfig(server.ConfigJson());
    velde::LogCapture log;
    ASSERT_NE(BootFramework(), nullptr);
    // The report joins the label and the completions: "v1" comes from the shipped Label.lua, and
    // "4;" is one completion with status 4.
    ASSERT_TRUE(client.RunUntil([] { return ScriptReport() == "v1|4;"; }, 30)) << ScriptReport();
    App::Instance()->ReInitGame(false);
    // The report reads the same before and after the restart, so the second StartUpdate line is
    // needed to show that the new boot has run its own update.
    ASSERT_TRUE(client.RunUntil([&] { return log.Count("[HotUpdate] StartUpdate") == 2 && ScriptReport() == "v1|4;"; }, 30))
        << ScriptReport();
    EXPECT_FALSE(Exists(client.local("version.json")));
    EXPECT_FALSE(Exists(client.local(summary->bundles[0].publishedPath)));
}

}  // namespace
}  // namespace Framework::HotUpdate::test
