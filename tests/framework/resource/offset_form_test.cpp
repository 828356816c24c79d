// The offset form: offsets from file names, the writing step, and reading through the manager.
#include "framework/resource/asset_bundle_io_handler.h"
#include "tests/framework/resource/resource_fixture.h"

#include "engine/content/asset.h"
#include "engine/content/bundle_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <utility>

namespace velde::test {
namespace {

using Framework::Resource::AssetBundleDisturbByOffset;
using Framework::Resource::AssetBundleIOHandler;

TEST(OffsetTest, DependsOnTheLowerCasedBaseNameOnly) {
    // "ui_ab": h = 1; h = h*c + c over 'u','i','_','a','b'; (5 * h) & 0x7F, + 32.
    uint32_t h = 1;
    // Just the low seven bits of h reach the result. For "ui_ab" they run 106, 99, 28, 125, 60;
    // then 5 * 60 = 300, whose low seven bits are 44, and adding 32 gives 76.
    for (char c : std::string("ui_ab")) h = h * static_cast<uint32_t>(c) + static_cast<uint32_t>(c);
    int32_t expected = static_cast<int32_t>((5u * h) & 0x7F) + 32;
    EXPECT_EQ(AssetBundleDisturbByOffset::CalcOffset("/data/assets/gamesource/ui_ab"), expected);
    // Backslashes separate directories too, case is ignored, and a trailing slash in the next
    // check does not hide the base name.
    EXPECT_EQ(AssetBundleDisturbByOffset::CalcOffset("C:\\pkg\\UI_AB"), expected);
    EXPECT_EQ(AssetBundleDisturbByOffset::CalcOffset("other/dir/Ui_Ab/"), expected);
    // Worked by hand, so a wrong width or character count shows: 16-bit units are counted.
    EXPECT_EQ(AssetBundleDisturbByOffset::CalcOffset("x/ui_ab"), 76);
    EXPECT_EQ(AssetBundleDisturbByOffset::CalcOffset("x/lua_ab"), 68);
    // The two characters count as the units 0x754C and 0x9762, not as six UTF-8 bytes. The low
    // seven bits run 24, 18, 13, 78, 62, and 5 * 62 = 310 leaves 54, so the offset is 86.
    EXPECT_EQ(AssetBundleDisturbByOffset::CalcOffset("深/界面_ab"), 86);
    // Two dots: no base name, so the whole path is hashed and the directory counts.
    EXPECT_NE(AssetBundleDisturbByOffset::CalcOffset("a/x.y.z"), AssetBundleDisturbByOffset::CalcOffset("bb/x.y.z"));
    // Seven bits span 0 to 127, so adding 32 bounds each offset to 32 through 159, even for an
    // empty path or a bare slash.
    for (const char* path : {"a", "a/b", "x.y.z", "深/界面_ab", "", "/"}) {
        int32_t offset = AssetBundleDisturbByOffset::CalcOffset(path);
        EXPECT_GE(offset, 32) << path;
        EXPECT_LE(offset, 159) << path;
    }
}

TEST(OffsetTest, CreateChoosesTheStrategy) {
    EXPECT_TRUE(dynamic_cast<AssetBundleDisturbByOffset*>(AssetBundleIOHandler::Create(1).get()));
    // Of the numbers tried, 1 alone selects the offset strategy; zero, a higher number and a
    // negative one do not.
    for (int t : {0, 2, -1})
        EXPECT_FALSE(dynamic_cast<AssetBundleDisturbByOffset*>(AssetBundleIOHandler::Create(t).get())) << t;
}

TEST(OffsetTest, EncryptWritesAPrefixThatTheOffsetStrategyReadsPast) {
    TempDir dir;
    LogCapture log;
    BundleWriter writer;
    writer.Add("assets/a.txt", TextAsset::kTypeName, "alpha");
    writer.Add("assets/padding.bin", RawAsset::kTypeName, std::string(300, 'p'));  // longer than any offset
    std::string file = (dir / "a_ab").string();
    ASSERT_TRUE(writer.WriteToFile(file));
    // Encrypt rewrites the file in place, so the plain bytes have to be read beforehand for the
    // comparison.
    std::string plain = ReadFile(file);

    AssetBundleDisturbByOffset offsetForm;
    ASSERT_TRUE(offsetForm.Encrypt(file));
    int32_t offset = AssetBundleDisturbByOffset::CalcOffset(file);
    std::string scrambled = ReadFile(file);
    // The prefix is a copy of the file's own beginning, followed by the whole plain file. For
    // "a_ab" the offset is 118, so the file grows by 118 bytes and the real bundle starts at byte
    // 118.
    EXPECT_EQ(scrambled, plain.substr(0, static_cast<size_t>(offset)) + plain);
    EXPECT_TRUE(log.Contains(LogLevel::Info, fmt::format("Bundle:{0}, Offset:{1}", file, offset)));

    auto bundle = offsetForm.Load(file);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("assets/a.txt")->text(), "alpha");
    EXPECT_FALSE(offsetForm.Encrypt((dir / "missing_ab").string()));
    // The base handler reports success without touching the file, so code can call Encrypt
    // whichever strategy is in use.
    EXPECT_TRUE(AssetBundleIOHandler().Encrypt(file)) << "plain files are left as they are";
    EXPECT_EQ(ReadFile(file), scrambled);
}

TEST(OffsetTest, FilesShorterThanTheirOffset) {
    TempDir dir;
    LogCapture log;
    // The offset for "s_ab" is 142, far beyond the 4 bytes written, so loading has nothing to
    // open. Encrypting repeats the text until 142 bytes are filled and then appends the file,
    // giving 146 bytes.
    std::string file = dir.Write("s_ab", "tiny").string();
    AssetBundleDisturbByOffset offsetForm;
    EXPECT_FALSE(offsetForm.Load(file)) << "opening past the end fails cleanly";
    ASSERT_TRUE(offsetForm.Encrypt(file)) << "the start is repeated to fill the prefix";
    EXPECT_EQ(ReadFile(file).size(), 4u + static_cast<size_t>(AssetBundleDisturbByOffset::CalcOffset(file)));
}

TEST_F(ResourceTest, TheManagerReadsOffsetBundlesButTheConfigurationBundleStaysPlain) {
    // The bundle type is set before bundles are added and the manager is booted, so the whole
    // content is prepared for the offset form.
    content_.SetBundleType(1);
    content_.AddBundle("assets/gamesource", "dep_ab", {{"assets/gamesource/dep.txt", "dep"}});
    content_.AddBundle("assets/gamesource", "a_ab", {{"assets/gamesource/a.txt", "scrambled"}}, {0});
    auto* mgr = Boot();
    ASSERT_EQ(mgr->GetBundleType(""), 1);
    // Finding an asset by path needs the configuration to have been read, so this covers the plain
    // configuration bundle as well as the offset one holding the text.
    auto handle = mgr->LoadAssetByPath("assets/gamesource/a.txt", TextAsset::kTypeName);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->ToText(), "scrambled");
    // The waitable path has to skip the prefix as well, so it is checked separately from the
    // immediate one.
    auto request = mgr->LoadAssetByPathAsync("assets/gamesource/dep.txt", TextAsset::kTypeName);
    ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
    ASSERT_TRUE(request->assetWrap());
    EXPECT_EQ(request->assetWrap()->ToText(), "dep");
}

// A plain open marks a local bundle as used by its access time only, for the update's
// clean-up; the packaged tree and the local records the clean-up passes over keep their times.
TEST_F(ContentEngineTest, PlainOpensMarkOnlyLocalBundlesAndOnlyTheirAccessTime) {
    BundleWriter writer;
    writer.Add("assets/a.txt", TextAsset::kTypeName, "alpha");
    const std::string packaged = (packaged_ / "assets/gamesource/a_ab").string();
    const std::string local = (persistent_ / "resources/assets/gamesource/a_ab").string();
    const std::string localRecord = (persistent_ / "resources/assets/cfg_bundle_ab.cfg").string();
    // The three files hold the same bundle, so any difference in their times afterwards comes from
    // where they lie and what they are called.
    for (const std::string& file : {packaged, local, localRecord}) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        ASSERT_TRUE(writer.WriteToFile(file));
    }
    // Ten days ago, for both times.
    const time_t old = ::time(nullptr) - 10 * 86400;
    // Index 0 is the access time and index 1 the modification time, in the order utimensat
    // expects. Setting both 864000 seconds back makes any later touch easy to see.
    const struct timespec past[2] = {{old, 0}, {old, 0}};
    for (const std::string& file : {packaged, local, localRecord})
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0) << file;
    auto times = [](const std::string& file) {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
        return std::pair{info.st_atime, info.st_mtime};
    };

    for (const std::string& file : {packaged, local, localRecord}) EXPECT_TRUE(AssetBundleIOHandler::LoadFromFile(file)) << file;
    // The local bundle is opened a second time through the waitable call, which must likewise
    // leave its modification time alone.
    auto request = AssetBundleIOHandler::LoadFromFileAsync(local);
    ASSERT_TRUE(RunFramesUntil([&] { return request->isDone(); }, 0));

    // For this file and the local record just the modification time is compared, because the file
    // system itself may move the access time when a file is read.
    EXPECT_EQ(times(packaged).second, old) << "the packaged tree is never rewritten";
    EXPECT_EQ(times(localRecord).second, old);
    const auto [accessed, modified] = times(local);
    EXPECT_EQ(modified, old) << "tools comparing modification times see no change";
    // The minute of slack absorbs a slow run and coarse clocks, and is still far from the ten days
    // set above.
    EXPECT_GE(accessed, ::time(nullptr) - 60) << "the clean-up sees the bundle as just used";
    EXPECT_FALSE(log_.Contains(LogLevel::Warning, "Cannot mark"));
}

}  // namespace
}  // namespace velde::test
