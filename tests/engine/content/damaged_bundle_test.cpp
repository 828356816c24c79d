// Bundles that are damaged, truncated, foreign or misplaced fail with one clear error line
// and never hand out wrong data.

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/content/checksum.h"
#include "engine/core/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace velde {
namespace {

using test::TempDir;

// Two entries with known data. LoadsOnlyCorrectData compares against the same literals, so the two
// have to change together, and the damaged entry test finds alpha as plain bytes in the packed
// result.
std::string SmallBundle() {
    BundleWriter w;
    w.Add("Assets/A.txt", TextAsset::kTypeName, "alpha");
    w.Add("Assets/B.asset", DataAsset::kTypeName, R"({"name":"B"})");
    return w.Build();
}

// Opens bytes and loads everything; true when every load that succeeded gave the right data.
bool LoadsOnlyCorrectData(const std::string& bytes) {
    auto b = Bundle::LoadFromMemory(bytes, "x");
    // Refusing to open counts as correct, and so does a load that returns null below; only wrong
    // data fails.
    if (!b) return true;
    for (const auto& name : b->GetAllAssetNames()) {
        auto* asset = dynamic_cast<Asset*>(b->LoadAsset(name));
        if (!asset) continue;
        if (name == "assets/a.txt" && asset->data() != "alpha") return false;
        if (name == "assets/b.asset" && asset->data() != R"({"name":"B"})") return false;
    }
    return true;
}

TEST(DamagedBundleTest, OpenFailuresNameTheFileAndTheReason) {
    TempDir dir;
    std::string good = SmallBundle();
    auto truncated = dir.Write("truncated_ab", good.substr(0, good.size() - 3));
    auto text = dir.Write("text_ab", "this is not a bundle, just a long enough line of text");
    auto empty = dir.Write("empty_ab", "");
    // With 40 bytes, offset 41 lies past the end, while offset 40 is allowed but leaves nothing to
    // read; the two give different reasons.
    auto shortOffset = dir.Write("short_ab", std::string(40, 'x'));
    std::string badHeader = good;
    // The header checksum is left as it was, so the change shows up as a mismatch.
    badHeader[12] ^= 1;  // entry count
    auto badHeaderFile = dir.Write("bad_header_ab", badHeader);
    // What a newer tool might write, with a consistent header checksum.
    auto fromNewerTool = [&](size_t at, char value, const std::string& name) {
        std::string bytes = good;
        bytes[at] = value;
        // The checksum covers bytes 0 to 27 and is stored low byte first in bytes 28 to 31, so
        // 0x11223344 would become 44 33 22 11. With it renewed, the header counts as intact and
        // the changed field itself is the reason reported.
        uint32_t crc = Crc32(std::string_view(bytes).substr(0, 28));
        for (int i = 0; i < 4; ++i) bytes[28 + i] = char((crc >> (8 * i)) & 0xFF);
        return dir.Write(name, bytes);
    };
    auto newerFile = fromNewerTool(4, 9, "newer_ab");     // format version
    auto flagsFile = fromNewerTool(6, 2, "flags_ab");     // header flags

    struct Case {
        std::string path;
        uint64_t offset;
        std::string reason;
    } cases[] = {
        {(dir / "missing_ab").string(), 0, "file not found"},
        {dir.str(), 0, "not a regular file"},
        {empty.string(), 0, "empty file"},
        {text.string(), 0, "not a bundle file"},
        {shortOffset.string(), 41, "file of 40 bytes is shorter than its offset 41"},
        {shortOffset.string(), 40, "empty file"},
        {truncated.string(), 0, fmt::format("truncated (needs {0} bytes, has {1})", good.size(), good.size() - 3)},
        {badHeaderFile.string(), 0, "damaged header (checksum mismatch)"},
        {newerFile.string(), 0, "unsupported format version 9 (this build reads 1)"},
        {flagsFile.string(), 0, "uses a layout this build cannot read (header flags 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new capture per case makes the count cover its own lines only: one open, one error.
        LogCapture capture;
        EXPECT_EQ(Bundle::LoadFromFile(c.path, c.offset), nullptr);
        ASSERT_EQ(capture.entries().size(), 1u);
        EXPECT_EQ(capture.entries()[0].level, LogLevel::Error);
        EXPECT_EQ(capture.entries()[0].message, fmt::format("Failed to open bundle {0}: {1}", c.path, c.reason));
    }
}

TEST(DamagedBundleTest, EveryTruncationFailsCleanly) {
    std::string good = SmallBundle();
    LogCapture capture;
    // Runs from 0 bytes to one short of the full size; the full bundle itself would open.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Bundle::LoadFromMemory(good.substr(0, n)), nullptr);
    }
}

TEST(DamagedBundleTest, NoSingleByteFlipYieldsWrongData) {
    std::string good = SmallBundle();
    LogCapture capture;
    for (size_t i = 0; i < good.size(); ++i) {
        // The masks flip the lowest bit, the highest bit, and all 8 bits: 'a' (0x61) becomes 0x60,
        // 0xE1 and 0x9E.
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[i] = char(bad[i] ^ mask);
            SCOPED_TRACE(testing::Message() << "byte " << i << " mask " << int(mask));
            EXPECT_TRUE(LoadsOnlyCorrectData(bad));
        }
    }
}

TEST(DamagedBundleTest, DamagedEntryFailsOnLoadOthersStillLoad) {
    std::string bytes = SmallBundle();
    // Neither packed path contains alpha, so the match is the entry's data, and the table stays
    // intact.
    size_t at = bytes.find("alpha");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'A';
    auto b = Bundle::LoadFromMemory(bytes, "damaged_ab");
    ASSERT_TRUE(b) << "entry data is verified on load, not on open";
    LogCapture capture;
    EXPECT_EQ(b->LoadAsset("assets/a.txt"), nullptr);
    // Asked for in lower case, the entry is still named in the message by its packed path.
    EXPECT_TRUE(capture.Contains(LogLevel::Error,
                                 "Failed to load Assets/A.txt from bundle damaged_ab: damaged data (checksum mismatch)"));
    EXPECT_NE(b->LoadAsset("assets/b.asset"), nullptr);
    // The damaged entry is left out of the list rather than appearing as null, so only B.asset
    // counts.
    EXPECT_EQ(b->LoadAllAssets().size(), 1u);
}

TEST(DamagedBundleTest, FileCutAfterOpenFailsTheLoad) {
    TempDir dir;
    std::string good = SmallBundle();
    auto path = dir.Write("cut_ab", good);
    auto b = Bundle::LoadFromFile(path.string());
    ASSERT_TRUE(b);
    // The table was read at open, so the names are still listed; entry data is read at load and
    // now runs past the end of the file.
    std::filesystem::resize_file(path, good.size() - 20);
    LogCapture capture;
    for (const auto& name : b->GetAllAssetNames()) b->LoadAsset(name);
    EXPECT_GE(capture.Count("cannot read its data"), 1u);
}

TEST(DamagedBundleTest, OpeningAnOffsetFileWithoutItsOffsetGivesNoData) {
    TempDir dir;
    BundleWriter w;
    w.Add("Assets/A.txt", TextAsset::kTypeName, "alpha");
    w.WriteToFile((dir / "o_ab").string(), 100);
    LogCapture capture;
    auto b = Bundle::LoadFromFile((dir / "o_ab").string(), 0);
    // The prefix repeats the bundle's first bytes, so the table may read; the data then cannot.
    if (b) {
        EXPECT_EQ(b->LoadAsset("assets/a.txt"), nullptr);
    }
    // Holds on either path: a refused open logs its reason, and a failed load logs one as well.
    EXPECT_FALSE(capture.entries().empty());
}

}  // namespace
}  // namespace velde
