/*
 * InspectBundle is run on bundles packed by the fixture in both forms, plain and behind a prefix
 * whose length BundleOffsetForPath works out from the path. Given only a path it must find the
 * form itself; given an offset it must look there and nowhere else. Damage inside a bundle that
 * opens is counted in the report, while a file that does not open gives opened == false and one
 * logged error.
 */
#include "pack_fixture.h"

#include "tools/pack/bundle_offset.h"
#include "tools/pack/inspector.h"

namespace velde::pack::test {
namespace {

namespace fs = std::filesystem;

// Both files lie in Assets/UI and so share the bundle ui_ab. Their five bytes each make up the 10
// bytes of data the report must state, and the .png is the entry listed as Velde.Texture.
struct Packed : PackedProject {
    Packed() {
        Add("Assets/UI/a.txt", "alpha");
        Add("Assets/UI/b.png", "bravo");
    }
    std::string Bundle() const { return (out / "assets/gamesource/ui_ab").string(); }
};

TEST(InspectTest, ListsEntriesOfPlainAndOffsetBundles) {
    for (bool offsetForm : {false, true}) {
        SCOPED_TRACE(offsetForm);
        Packed p;
        ASSERT_TRUE(p.Pack(offsetForm));
        auto report = InspectBundle(p.Bundle());
        ASSERT_TRUE(report.opened);
        EXPECT_EQ(report.offsetForm, offsetForm) << "recognised without being told";
        EXPECT_EQ(report.offset, offsetForm ? uint64_t(BundleOffsetForPath(p.Bundle())) : 0u);
        EXPECT_EQ(report.entries, 2u);
        EXPECT_EQ(report.damaged, 0u);
        EXPECT_NE(report.text.find("Assets/UI/a.txt"), std::string::npos);
        EXPECT_NE(report.text.find("Velde.Texture"), std::string::npos);
        EXPECT_NE(report.text.find("10 bytes of data, all checksums good"), std::string::npos) << report.text;
    }
}

TEST(InspectTest, ReportsDamagedEntriesAndUnopenableFiles) {
    Packed p;
    ASSERT_TRUE(p.Pack());
    std::string bytes = ReadFile(p.Bundle());
    // Changing one letter keeps every length and position, so the bundle still opens and only the
    // checksum of a.txt fails.
    bytes[bytes.find("alpha")] = 'A';
    p.out.Write("assets/gamesource/ui_ab", bytes);
    auto report = InspectBundle(p.Bundle());
    ASSERT_TRUE(report.opened);
    EXPECT_EQ(report.damaged, 1u);
    EXPECT_NE(report.text.find("DAMAGED: damaged data (checksum mismatch)"), std::string::npos)
        << report.text;

    auto text = p.out.Write("notes_ab", "just some text that is long enough to be a header");
    LogCapture capture;
    EXPECT_FALSE(InspectBundle(text.string()).opened);
    // 9999 lies past the end of this short file, so the error is about its length and not about
    // its content.
    EXPECT_FALSE(InspectBundle(text.string(), 9999).opened);
    EXPECT_EQ(capture.Count("Failed to open bundle " + text.string() + ": not a bundle file"), 1u);
    EXPECT_EQ(capture.Count("shorter than its offset 9999"), 1u);
}

TEST(InspectTest, WrongOffsetSaysWhereTheBundleStarts) {
    struct Case {
        bool offsetForm;
        uint64_t offset;  // asked for; the prefix length of the offset form when kPrefix
        std::string said;
    };
    // All bits set is no offset a case would ask for, so it can stand for "the prefix length of
    // this bundle's path", known only at run time.
    constexpr uint64_t kPrefix = ~uint64_t(0);
    Packed probe;
    // The probe is never packed, it only lends its path. Each case packs into another temporary
    // folder, so the expected texts rely on the prefix length not changing with that folder.
    const std::string prefix = std::to_string(BundleOffsetForPath(probe.Bundle()));
    const Case cases[] = {
        {true, 0, "nothing opens at byte 0: this file is in the offset form; its bundle starts at byte " + prefix},
        {true, 7, "nothing opens at byte 7: this file is in the offset form; its bundle starts at byte " + prefix},
        {false, kPrefix,
         "nothing opens at byte " + prefix + ": this file is a plain bundle; it starts at byte 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        Packed p;
        ASSERT_TRUE(p.Pack(c.offsetForm));
        uint64_t offset = c.offset == kPrefix ? uint64_t(BundleOffsetForPath(p.Bundle())) : c.offset;
        LogCapture capture;
        EXPECT_FALSE(InspectBundle(p.Bundle(), offset).opened);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "Failed to open bundle " + p.Bundle() + ": " + c.said))
            << (capture.entries().empty() ? "" : capture.entries()[0].message);
        // The hint about the right start must be part of the one error, not a second message.
        EXPECT_EQ(capture.entries().size(), 1u);
    }
}

}  // namespace
}  // namespace velde::pack::test
