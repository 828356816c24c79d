#include "pack_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velde::pack::test {
namespace {

TEST(PackBadInputTest, EachFailureHasOneClearError) {
    struct Case {
        const char* what;
        std::function<void(PackedProject&)> setup;
        std::string error;  // fragment of the error line; {p} is the project folder
    } cases[] = {
        {"no project", [](PackedProject& p) { std::filesystem::remove_all(p.project.path()); },
         "Content project not found: {p}"},
        {"no Assets", [](PackedProject&) {}, "Content project {p} has no Assets folder"},
        {"bad project file",
         [](PackedProject& p) {
             p.Add("Assets/a.txt", "a");
             p.Add("velde_pack.json", "{rules: nope}");
         },
         "Bad project file {p}/velde_pack.json: not a JSON object"},
        {"bad rule",
         [](PackedProject& p) {
             p.Add("Assets/a.txt", "a");
             p.Add("velde_pack.json", R"({"rules": [{"prefix": "Assets"}]})");
         },
         "each rule needs a string \"prefix\" and a non-empty string \"bundle\""},
        {"bad type mapping",
         [](PackedProject& p) {
             p.Add("Assets/a.txt", "a");
             p.Add("velde_pack.json", R"({"types": {".a.b": "Velde.X"}})");
         },
         "\"types\": \".a.b\" needs one extension and a non-empty type name"},
        {"template not JSON",
         [](PackedProject& p) { p.Add("Assets/UI/a.prefab", "{\"name\": "); },
         "Assets/UI/a.prefab: not valid JSON"},
        {"reference not a string",
         [](PackedProject& p) { p.Add("Assets/UI/a.velde", R"({"x": {"$asset": 12}})"); },
         "Assets/UI/a.velde: an \"$asset\" reference must be a non-empty string"},
        {"paths clash in letter case",
         [](PackedProject& p) {
             p.Add("Assets/UI/Icon.png", "a");
             p.Add("Assets/UI/icon.png", "b");
         },
         "Assets/UI/Icon.png and Assets/UI/icon.png would be the same asset path assets/ui/icon.png"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackedProject p;
        c.setup(p);
        LogCapture capture;
        EXPECT_FALSE(p.Pack());
        std::string expected = c.error;
        if (auto at = expected.find("{p}"); at != std::string::npos) expected.replace(at, 3, p.project.str());
        ASSERT_EQ(capture.Count(expected), 1u) << (capture.entries().empty() ? "" : capture.entries()[0].message);
        for (const auto& e : capture.entries()) {
            if (e.message.find(expected) != std::string::npos) {
                EXPECT_EQ(e.level, LogLevel::Error);
            }
        }
    }
}

TEST(PackBadInputTest, UnreadableFileFailsThePack) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    PackedProject p;
    auto file = p.project.Write("Assets/UI/secret.png", "x");
    ::chmod(file.c_str(), 0);
    LogCapture capture;
    EXPECT_FALSE(p.Pack());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot read " + file.string()));
}

TEST(PackBadInputTest, OutputInsideAssetsIsRefused) {
    PackedProject p;
    p.Add("Assets/a.txt", "a");
    PackOptions options;
    options.project = p.project.path();
    options.out = p.project / "Assets/Out";
    LogCapture capture;
    EXPECT_FALSE(PackProject(options));
    EXPECT_EQ(capture.Count("lies inside the project's Assets folder"), 1u);
}

TEST(PackBadInputTest, MissingAppInfoWarns) {
    PackedProject p;
    p.Add("Assets/a.txt", "a");
    std::filesystem::remove(p.project / "app_info.json");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 1u);
    EXPECT_EQ(capture.Count("has no app_info.json"), 1u);
}

}  // namespace
}  // namespace velde::pack::test
