/*
 * Projects with one thing wrong are given to PackProject, and the tests pin how each ends: no
 * summary and an error, or a summary that counts a warning. The fixture starts every project with
 * a valid app_info.json, so the fault a test adds is the only one. LogCapture is created after the
 * project is set up and before the pack, and so holds the messages of that pack.
 */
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
             // An asset is added because a project without an Assets folder is an error of its
             // own, and the test wants the one about the project file.
             p.Add("Assets/a.txt", "a");
             p.Add("velde_pack.json", "{rules: nope}");
         },
         "Bad project file {p}/velde_pack.json: not a JSON object"},
        {"bad rule",
         [](PackedProject& p) {
             // The rule has a prefix but no bundle, which is enough to refuse the whole file.
             p.Add("Assets/a.txt", "a");
             p.Add("velde_pack.json", R"({"rules": [{"prefix": "Assets"}]})");
         },
         "each rule needs a string \"prefix\" and a non-empty string \"bundle\""},
        {"bad type mapping",
         [](PackedProject& p) {
             // ".a.b" is two extensions in a row, and a type mapping takes one.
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
             // Both files can exist only where the file system tells upper from lower case;
             // elsewhere the second write would replace the first and nothing would clash.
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
        // The temporary folder is known only at run time, so {p} is filled in here. Replacing the
        // first match is enough, as no fragment holds it twice.
        if (auto at = expected.find("{p}"); at != std::string::npos) expected.replace(at, 3, p.project.str());
        ASSERT_EQ(capture.Count(expected), 1u) << (capture.entries().empty() ? "" : capture.entries()[0].message);
        // Count matches the text without looking at the level, so the entries are walked again to
        // make sure the message is an error.
        for (const auto& e : capture.entries()) {
            if (e.message.find(expected) != std::string::npos) {
                EXPECT_EQ(e.level, LogLevel::Error);
            }
        }
    }
}

TEST(PackBadInputTest, UnreadableFileFailsThePack) {
    // Permission bits do not stop root, so for that user mode 0 would leave the file readable and
    // the pack would succeed.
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
    // The options are filled in by hand because the fixture's Pack() always writes to its own
    // folder outside the project.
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
    // The fixture's constructor wrote this file, so it has to be removed to bring the warning
    // about.
    std::filesystem::remove(p.project / "app_info.json");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 1u);
    EXPECT_EQ(capture.Count("has no app_info.json"), 1u);
}

TEST(PackBadInputTest, LuaSourcesMustCompileButAreNotRun) {
    PackedProject good;
    // Fails only when run; a ".lua" outside Assets/Lua is not a script and is not compiled.
    good.Add("Assets/Lua/Main.lua", "error('only the game runs this')\nreturn {}");
    good.Add("Assets/GameResources/Notes/todo.lua", "not lua at all");
    {
        LogCapture capture;
        auto summary = good.Pack();
        ASSERT_TRUE(summary) << (capture.entries().empty() ? "" : capture.entries()[0].message);
        EXPECT_EQ(summary->warnings, 0u);
    }

    // Lua by default shortens a source name in its messages to 60 bytes. This path has 74
    // characters, so the case shows that the error still names the whole file.
    const std::string longName = "Assets/Lua/Game/Systems/Inventory/Presentation/Widgets/ItemSlotTooltip.lua";
    struct Case {
        std::string file, source, error;  // error: the whole message after the prefix
    } cases[] = {
        {"Assets/Lua/Bad.lua", "local x = 1\nif x then\n  print(x)\n",
         "Assets/Lua/Bad.lua:4: 'end' expected (to close 'if' at line 2) near '<eof>'"},
        {"Assets/Lua/UI/Panel.lua", "local t = {\n  a = 1\n  b = 2\n}\n",
         "Assets/Lua/UI/Panel.lua:3: '}' expected (to close '{' at line 1) near 'b'"},
        {longName, "return = 1", longName + ":1: unexpected symbol near '='"},
    };
    PackedProject bad;
    bad.Add("Assets/Lua/Main.lua", "return {}");
    // All broken scripts go into one project, so a pack that stopped at the first would miss the
    // others.
    for (const auto& c : cases) bad.Add(c.file, c.source);
    LogCapture capture;
    EXPECT_FALSE(bad.Pack());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "Lua source does not compile: " + c.error));
    }
    EXPECT_EQ(capture.Count("Lua source does not compile"), std::size(cases)) << "every broken script, once";
    EXPECT_FALSE(std::filesystem::exists(bad.out / "assets")) << "nothing is written";
}

TEST(PackBadInputTest, UnreadableRootRecordsWarnAndAreCopiedAsTheyAre) {
    // The columns point at the character where parsing failed. The first record is 16 characters
    // long and breaks off, which gives column 17; in the settings record the brace after the stray
    // comma is the 14th. An array or null is valid JSON, so it gets the other message, which names
    // the kind found.
    struct Case {
        const char* file;
        const char* content;
        const char* problem;
    } cases[] = {
        {"app_info.json", R"({"app_version": )", "not valid JSON (at line 1, column 17: "},
        {"app_info.json", R"(["1.0.0"])", "not a JSON object (it is an array)"},
        {"version.json", "version 1.0.1", "not valid JSON (at line 1, column 1: "},
        {"HotUpdateConfig.json", "null", "not a JSON object (it is null)"},
        {"settings.json", R"({"screen": 1,})", "not valid JSON (at line 1, column 14: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.content);
        PackedProject p;
        p.Add("Assets/a.txt", "a");
        // When the case is app_info.json this replaces the fixture's good record; otherwise the
        // good one stays, so exactly one warning is due either way.
        p.Add(c.file, c.content);
        LogCapture capture;
        auto summary = p.Pack();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->warnings, 1u);
        std::string expected = (p.project / c.file).string() + ": " + c.problem;
        ASSERT_EQ(capture.Count(expected), 1u) << (capture.entries().empty() ? "" : capture.entries()[0].message);
        for (const auto& e : capture.entries()) {
            if (e.message.find(expected) != std::string::npos) {
                EXPECT_EQ(e.level, LogLevel::Warning);
                EXPECT_TRUE(e.message.ends_with("; it is copied as it is, but the app cannot read it")) << e.message;
            }
        }
        EXPECT_EQ(ReadFile(p.out / c.file), c.content) << "byte for byte";
    }
}

}  // namespace
}  // namespace velde::pack::test
