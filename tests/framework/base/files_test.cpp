/*
 * Tests the helpers that find, read and write an app's files, with one temporary directory as the
 * packaged root and another as the local, writable one. The fixture points Application at both and
 * resets PathHelper, so the lookups of a test lead to its own directories. Asset and JSON lookups
 * prefer the local copy and fall back to the packaged one, while the packaged helper stays inside
 * its own root. Failed saves, renames and walks show as false or empty results with a warning,
 * which the log capture checks; the MD5 sum throws instead.
 */
#include "framework/base/android_helper.h"
#include "framework/base/app_info.h"
#include "framework/base/json_helper.h"
#include "framework/base/packaged_asset_helper.h"
#include "framework/base/path_helper.h"
#include "framework/base/util.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace velde::test {
namespace {

using Framework::Util;
namespace fs = std::filesystem;

class FilesTest : public testing::Test {
protected:
    FilesTest() {
        Application::SetStreamingAssetsPath(packaged_.str());
        Application::SetPersistentDataPath(persistent_.str());
        // Reset comes after both setters, so that PathHelper does not go on with the directories
        // of an earlier test.
        Framework::PathHelper::Reset();
    }
    TempDir packaged_, persistent_;
    LogCapture log_;
};

TEST_F(FilesTest, PathLayout) {
    EXPECT_EQ(Framework::PathHelper::localRootPath(), persistent_.str() + "/resources");
    EXPECT_EQ(Framework::PathHelper::localAssetPath(), persistent_.str() + "/resources/assets/");
    EXPECT_EQ(Framework::PathHelper::localGamesourcePath(), persistent_.str() + "/resources/assets/gamesource");
    // Whichever root the path lies under, the result starts at assets/, so a local and a packaged
    // copy have the same relative form.
    EXPECT_EQ(Util::GetRelativePathOfAssetsPath(persistent_.str() + "/resources/assets/x_ab"), "assets/x_ab");
    EXPECT_EQ(Util::GetRelativePathOfAssetsPath(packaged_.str() + "/assets/y_ab"), "assets/y_ab");
}

TEST_F(FilesTest, LocalCopyWinsOverThePackagedOne) {
    packaged_.Write("assets/a_ab", "p");
    // With only the packaged copy there, that one is found. Once a local copy exists the same call
    // switches to it, while GetPackagedAssetsPathByFile still gives the packaged path.
    EXPECT_EQ(Util::GetRealAssetsPathByFile("assets/a_ab"), packaged_.str() + "/assets/a_ab");
    persistent_.Write("resources/assets/a_ab", "l");
    EXPECT_EQ(Util::GetRealAssetsPathByFile("assets/a_ab"), persistent_.str() + "/resources/assets/a_ab");
    EXPECT_EQ(Util::GetPackagedAssetsPathByFile("assets/a_ab"), packaged_.str() + "/assets/a_ab");
}

TEST_F(FilesTest, SaveReplacesWholeFilesAndFailsCleanly) {
    std::string target = (persistent_ / "record.json").string();
    ASSERT_TRUE(Util::SavePersidentPathFile(target, "old"));
    ASSERT_TRUE(Util::SavePersidentPathFile(target, "new"));
    EXPECT_EQ(Util::ReadPersidentPathRawText(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(persistent_.path()), fs::directory_iterator()), 1)
        << "nothing is left beside the target";

    // The save does not create missing parent directories: it returns false with a warning, and
    // reading the same path gives an empty string.
    std::string nowhere = (persistent_ / "missing/dir/x.json").string();
    EXPECT_FALSE(Util::SavePersidentPathFile(nowhere, "x"));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning,
                              "SavePersidentPathFile, Error:" + nowhere + ": No such file or directory"));
    EXPECT_EQ(Util::ReadPersidentPathRawText(nowhere), "");
}

TEST_F(FilesTest, RemoveAndRenameWarnAndReturnFalse) {
    std::string a = persistent_.Write("a.txt", "a").string();
    std::string b = persistent_.Write("b.txt", "b").string();
    EXPECT_FALSE(Util::RenamePersidentPathFile(a, b)) << "the target must not exist";
    EXPECT_EQ(Util::ReadPersidentPathRawText(b), "b");
    EXPECT_TRUE(Util::RemovePersidentPathFile(b));
    EXPECT_TRUE(Util::RenamePersidentPathFile(a, b));
    EXPECT_FALSE(Util::CheckPersidentPathFileExist(a));
    // By now a has been renamed to b, so both calls fail on a missing source, and each logs a
    // warning of its own.
    EXPECT_FALSE(Util::RemovePersidentPathFile(a));
    EXPECT_FALSE(Util::RenamePersidentPathFile(a, b));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "RemovePersidentPathFile, Not exist:" + a));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "RenamePersidentPathFile, Not exist:" + a));
}

TEST_F(FilesTest, WalkIsBreadthFirstAndTheFirstNameWins) {
    persistent_.Write("root/z/deep/same.txt", "deep");
    persistent_.Write("root/a/same.txt", "a");
    persistent_.Write("root/b/same.txt", "b");
    persistent_.Write("root/top.txt", "t");
    // The result maps a bare file name to a path, so the three same.txt files share one entry and
    // four files give 2. The walk reaches a/ and b/ before the deeper z/deep/, and a/ before b/,
    // which makes the copy in a/ the first.
    auto files = Util::WalkPersidentPathFiles(persistent_.str() + "/root");
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files["same.txt"], persistent_.str() + "/root/a/same.txt");
    EXPECT_EQ(files["top.txt"], persistent_.str() + "/root/top.txt");
    EXPECT_TRUE(Util::WalkPersidentPathFiles(persistent_.str() + "/none").empty());
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "WalkPersidentPathFiles not exist " + persistent_.str() + "/none"));
}

TEST_F(FilesTest, Md5SumFile) {
    // This is the known MD5 of empty input, so an empty file is hashed like others and is not an
    // error.
    EXPECT_EQ(Util::MD5SumFile(persistent_.Write("empty", "").string()), "d41d8cd98f00b204e9800998ecf8427e");
    try {
        Util::MD5SumFile(persistent_.str() + "/nope");
        ADD_FAILURE() << "a missing file raises";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("MD5SumFile() Fail, Error:")) << e.what();
    }
}

TEST_F(FilesTest, PackagedFilesAreReadRelativeToThePackagedRootOnly) {
    packaged_.Write("app_info.json", "{}");
    persistent_.Write("secret.txt", "s");
    EXPECT_TRUE(Framework::PackagedAssetHelper::IsAssetExists(packaged_.str() + "/app_info.json"));
    EXPECT_EQ(Framework::PackagedAssetHelper::GetAssetString("app_info.json"), "{}");
    // The packaged root is cut out wherever it occurs, not only at the front: root/x/ followed by
    // root/y becomes x/y.
    EXPECT_EQ(Framework::AndroidHelper::ToAssetRelativePath(packaged_.str() + "/x/" + packaged_.str() + "/y"), "x/y");
    EXPECT_EQ(Framework::PackagedAssetHelper::GetAssetBytes("missing.bin"), std::nullopt);
    // Both paths are meant to reach the secret.txt written above, one as an absolute path and one
    // through "..", and both must be refused because it lies outside the packaged root.
    for (std::string outside : {persistent_.str() + "/secret.txt", "../" + persistent_.path().filename().string() + "/secret.txt"})
        EXPECT_FALSE(Framework::PackagedAssetHelper::IsAssetExists(outside)) << outside;
}

// The batch check reads each directory once; it must answer exactly as the one-by-one check.
TEST_F(FilesTest, PackagedBatchCheckAgreesWithTheSingleCheck) {
    packaged_.Write("assets/a_ab", "a");
    packaged_.Write("assets/sub/b_ab", "b");
    fs::create_directories(packaged_ / "assets/dir_ab");
    // A link counts by what it points to: the one to a file exists, the one to a missing target
    // does not. The directory dir_ab is no asset either.
    fs::create_symlink(packaged_ / "assets/a_ab", packaged_ / "assets/link_ab");
    fs::create_symlink(packaged_ / "assets/gone", packaged_ / "assets/dangling_ab");
    persistent_.Write("secret.txt", "s");
    // Among the less plain cases, assets/a_ab/x uses a file as a directory and gives false, while
    // assets/sub/../a_ab still leads to a file inside the root and gives true.
    const std::vector<std::string> paths = {"assets/a_ab",
                                            "assets/sub/b_ab",
                                            "assets/dir_ab",
                                            "assets/link_ab",
                                            "assets/dangling_ab",
                                            "assets/missing_ab",
                                            "nodir/x_ab",
                                            "assets/a_ab/x",
                                            "assets/",
                                            "assets/sub/../a_ab",
                                            packaged_.str() + "/assets/a_ab",
                                            "../" + persistent_.path().filename().string() + "/secret.txt"};
    std::vector<bool> batch = Framework::PackagedAssetHelper::AreAssetsExist(paths);
    ASSERT_EQ(batch.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(batch[i], Framework::PackagedAssetHelper::IsAssetExists(paths[i])) << paths[i];
    // The fixed list is needed besides the comparison above, which would also hold if both checks
    // gave the same wrong answer.
    EXPECT_EQ(batch, (std::vector<bool>{true, true, false, true, false, false, false, false, false, true,
                                        true, false}));
}

TEST_F(FilesTest, LoadJsonFromFilePrefersTheLocalCopy) {
    packaged_.Write("app_info.json", R"({"app_version":"1.0","sub_channel_id":3})");
    auto packaged = Framework::JsonHelper::LoadJsonFromFile<Framework::AppInfo>("app_info.json");
    ASSERT_TRUE(packaged);
    EXPECT_EQ(packaged->app_version, "1.0");
    EXPECT_EQ(packaged->sub_channel_id, 3);
    persistent_.Write("resources/app_info.json", R"({"app_version":"2.0","channel_name":7})");
    auto local = Framework::JsonHelper::LoadJsonFromFile<Framework::AppInfo>("app_info.json");
    EXPECT_EQ(local->app_version, "2.0");
    EXPECT_EQ(local->channel_name, "") << "a value of the wrong type leaves the field empty";
    EXPECT_FALSE(Framework::JsonHelper::LoadJsonFromFile<Framework::AppInfo>("none.json"));
}

// Values the record cannot hold are refused with a warning naming the key, never wrapped or
// cut; good values beside them still read.
TEST_F(FilesTest, AppRecordValuesThatDoNotFitWarnAndKeepTheDefault) {
    // The cases go to the edge of int32_t: -2147483648 still fits and is read, while -2147483649
    // and 99999999999 are refused and leave 0. The fraction 3.7 and the string "5" are refused as
    // well and not converted. A null counts as not given and brings no warning.
    struct Case {
        const char* json;
        int32_t subChannel;
        const char* version;
        const char* warning;  // empty: none
    };
    // The warning names the record and the key.
    const Case cases[] = {
        {R"({"app_version": "1.0", "sub_channel_id": 3.7})", 0, "1.0", "\"sub_channel_id\""},
        {R"({"sub_channel_id": 99999999999})", 0, "", "\"sub_channel_id\""},
        {R"({"sub_channel_id": -2147483649})", 0, "", "\"sub_channel_id\""},
        {R"({"sub_channel_id": "5"})", 0, "", "\"sub_channel_id\""},
        {R"({"sub_channel_id": -2147483648, "app_version": null})", INT32_MIN, "", ""},
        {R"({"app_version": 1.2})", 0, "", "\"app_version\""},
        {R"({"app_version": {"major": 1}})", 0, "", "\"app_version\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A new capture for each case starts empty, so the count of one entry below covers this
        // case alone.
        LogCapture log;
        auto info = Framework::JsonHelper::FromJson<Framework::AppInfo>(c.json);
        EXPECT_EQ(info.sub_channel_id, c.subChannel);
        EXPECT_EQ(info.app_version, c.version);
        // An empty warning string means that the log must stay silent. The streamed entries()[0]
        // is evaluated only when the check fails, that is when an entry exists, since gtest skips
        // the message of a check that passes.
        if (*c.warning == 0) {
            EXPECT_TRUE(log.entries().empty()) << log.entries()[0].message;
            continue;
        }
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
        EXPECT_TRUE(log.entries()[0].message.starts_with("app_info.json: ")) << log.entries()[0].message;
        EXPECT_NE(log.entries()[0].message.find(c.warning), std::string::npos) << log.entries()[0].message;
    }
}

TEST_F(FilesTest, ADirectoryThatCannotBeCreatedIsAWarning) {
    persistent_.Write("plain.txt", "a file where a directory should go");
    // One target lies below a plain file and the other is the plain file itself, so a directory
    // can be made at neither.
    std::vector<std::string> targets = {persistent_.str() + "/plain.txt/sub", persistent_.str() + "/plain.txt"};
    // Refused even to root, who writes through permission bits.
    if (fs::is_directory("/proc")) targets.push_back("/proc/velde-dir");
    for (const std::string& target : targets) {
        LogCapture log;
        Util::CreatePersidentPathDir(target);
        ASSERT_EQ(log.entries().size(), 1u) << target;
        EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
        EXPECT_TRUE(log.entries()[0].message.starts_with("CreatePersidentPathDir, Error:" + target + ": "))
            << log.entries()[0].message;
    }
    LogCapture quiet;
    // The first call also creates the missing parent directory, and the second finds everything in
    // place, which is no error and logs nothing.
    Util::CreatePersidentPathDir(persistent_.str() + "/new/deeper");
    Util::CreatePersidentPathDir(persistent_.str() + "/new/deeper");
    EXPECT_TRUE(fs::is_directory(persistent_.path() / "new/deeper"));
    EXPECT_TRUE(quiet.entries().empty());
}

}  // namespace
}  // namespace velde::test
