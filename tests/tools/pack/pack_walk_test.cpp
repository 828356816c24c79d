// The pack's walk of Assets: links inside the project are followed, every entry it cannot
// pack is an error or a warning, and names the bundle formats cannot carry are refused.

#include "pack_fixture.h"

#include "tools/pack/file_walk.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velde::pack::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Keys(const nlohmann::ordered_json& config) {
    std::vector<std::string> keys;
    for (const auto& [key, index] : config["paths"].items()) keys.push_back(key);
    return keys;
}

TEST(PackWalkTest, LinksThatStayInsideTheProjectArePackedUnderTheirOwnPath) {
    PackedProject p;
    p.Add("Shared/Icons/star.txt", "star");
    p.Add("Shared/Icons/Big/moon.txt", "moon");
    p.Add("Shared/banner.txt", "banner");
    p.Add("Assets/GameResources/UI/panel.txt", "panel");
    fs::create_directory_symlink("../../../Shared/Icons", p.project / "Assets/GameResources/UI/Icons");
    fs::create_symlink("../../Shared/banner.txt", p.project / "Assets/GameResources/banner.txt");
    // A link to a folder that is walked anyway: its files are packed under both paths.
    fs::create_directory_symlink("UI", p.project / "Assets/GameResources/Again");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary) << (capture.entries().empty() ? "" : capture.entries()[0].message);
    EXPECT_EQ(summary->warnings, 0u);
    EXPECT_EQ(Keys(p.Config("gamesource")),
              (std::vector<std::string>{"assets/gameresources/again/icons/big/moon.txt",
                                        "assets/gameresources/again/icons/star.txt",
                                        "assets/gameresources/again/panel.txt", "assets/gameresources/banner.txt",
                                        "assets/gameresources/ui/icons/big/moon.txt",
                                        "assets/gameresources/ui/icons/star.txt",
                                        "assets/gameresources/ui/panel.txt"}));
    auto icons = Bundle::LoadFromFile((p.out / "assets/gamesource/gameresources_ui_icons_ab").string());
    ASSERT_TRUE(icons);
    auto* star = icons->LoadAsset<TextAsset>("Assets/GameResources/UI/Icons/star.txt");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->text(), "star");
}

TEST(PackWalkTest, EveryRefusedEntryFailsThePackWithOneLineNamingIt) {
    struct Case {
        const char* what;
        std::function<void(PackedProject&, const fs::path& outside)> setup;
        std::string error;  // the whole message; {p} is the project folder, {o} the folder outside it
    } cases[] = {
        {"file link leaving the project",
         [](PackedProject& p, const fs::path& o) { fs::create_symlink(o / "real.txt", p.project / "Assets/UI/real.txt"); },
         "Assets/UI/real.txt is a link to {o}/real.txt, outside the project; only links that stay inside the "
         "project are followed"},
        {"folder link leaving the project",
         [](PackedProject& p, const fs::path& o) { fs::create_directory_symlink(o, p.project / "Assets/UI/Outside"); },
         "Assets/UI/Outside is a link to {o}, outside the project; only links that stay inside the project are "
         "followed"},
        {"broken link",
         [](PackedProject& p, const fs::path&) { fs::create_symlink("gone.png", p.project / "Assets/UI/icon.png"); },
         "Assets/UI/icon.png is a link to gone.png, which cannot be followed: No such file or directory"},
        {"link to a folder that contains it",
         [](PackedProject& p, const fs::path&) { fs::create_directory_symlink("..", p.project / "Assets/UI/Up"); },
         "Assets/UI/Up is a link to {p}/Assets, a folder that contains it; following it would never end"},
        {"file name not UTF-8", [](PackedProject& p, const fs::path&) { p.Add("Assets/UI/caf\xE9.png", "x"); },
         "Cannot pack Assets/UI/caf\\xE9.png: the name is not UTF-8, and bundles and their records carry UTF-8 "
         "names only"},
        {"overlong UTF-8", [](PackedProject& p, const fs::path&) { p.Add("Assets/UI/\xC0\xAF.png", "x"); },
         "Cannot pack Assets/UI/\\xC0\\xAF.png: the name is not UTF-8, and bundles and their records carry UTF-8 "
         "names only"},
        {"folder name not UTF-8",
         [](PackedProject& p, const fs::path&) {
             p.Add("Assets/UI/\xFF\xFE/a.png", "x");
             p.Add("Assets/UI/\xFF\xFE/b.png", "x");
         },
         "Cannot pack the folder Assets/UI/\\xFF\\xFE: the name is not UTF-8, and bundles and their records carry "
         "UTF-8 names only"},
        {"backslash", [](PackedProject& p, const fs::path&) { p.Add("Assets/UI/a\\b.png", "x"); },
         "Cannot pack Assets/UI/a\\b.png: the name holds a backslash, which asset paths read as a folder separator"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        PackedProject p;
        p.Add("Assets/UI/ok.txt", "fine");
        p.Add("Assets/Lua/Main.lua", "return {}");
        TempDir outside;
        outside.Write("real.txt", "outside");
        c.setup(p, outside.path());
        std::string expected = c.error;
        for (auto [key, value] : {std::pair<std::string, std::string>{"{p}", fs::canonical(p.project.path())},
                                  {"{o}", fs::canonical(outside.path())}})
            if (auto at = expected.find(key); at != std::string::npos) expected.replace(at, key.size(), value);
        LogCapture capture;
        EXPECT_FALSE(p.Pack());
        std::vector<std::string> errors;
        for (const auto& e : capture.entries())
            if (e.level == LogLevel::Error) errors.push_back(e.message);
        EXPECT_EQ(errors, std::vector<std::string>{expected});
        EXPECT_FALSE(fs::exists(p.out / "assets")) << "nothing is written";
    }
    // Refused names are named in plain UTF-8 where they are UTF-8.
    EXPECT_EQ(PrintablePath("Assets/UI/café\x01\x7F.png"), "Assets/UI/café\\x01\\x7F.png");
    EXPECT_EQ(AssetNameProblem("Assets/文字/\xF0\x9F\x98\x80.png"), std::nullopt);
    EXPECT_NE(AssetNameProblem("Assets/\xED\xA0\x80.png"), std::nullopt) << "a surrogate";
    EXPECT_NE(AssetNameProblem("Assets/\xF4\x90\x80\x80.png"), std::nullopt) << "beyond U+10FFFF";
}

// Folders deep down are walked on threads; what they report still comes in path order.
TEST(PackWalkTest, RefusalsFromManyFoldersComeInPathOrder) {
    PackedProject p;
    std::vector<std::string> expected;
    for (int n = 0; n < 12; ++n) {
        const std::string folder = "Assets/UI/Folder" + std::to_string(n + 10);
        p.Add(folder + "/ok.txt", "fine");
        p.Add(folder + "/Deeper/ok.txt", "fine");
        fs::create_symlink("gone.png", p.project / (folder + "/Deeper/icon.png"));
        expected.push_back(folder + "/Deeper/icon.png is a link to gone.png, which cannot be followed: No such file "
                                    "or directory");
    }
    LogCapture capture;
    EXPECT_FALSE(p.Pack());
    std::vector<std::string> errors;
    for (const auto& e : capture.entries())
        if (e.level == LogLevel::Error) errors.push_back(e.message);
    EXPECT_EQ(errors, expected);
}

TEST(PackWalkTest, EntriesThatAreNotFilesAreSkippedWithAWarning) {
    PackedProject p;
    p.Add("Assets/UI/ok.txt", "fine");
    ASSERT_EQ(::mkfifo((p.project / "Assets/UI/pipe").c_str(), 0644), 0);
    // Hidden entries and ignored files are left out as the rules say, without a word.
    p.Add("Assets/UI/.hidden/a.txt", "x");
    p.Add("Assets/UI/ok.txt.meta", "x");
    LogCapture capture;
    auto summary = p.Pack();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->warnings, 1u);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Skipped Assets/UI/pipe: it is a named pipe, not a file to pack"));
    EXPECT_EQ(Keys(p.Config("gamesource")), std::vector<std::string>{"assets/ui/ok.txt"});
}

// Root reads every folder, so the pack runs in a child process as the unprivileged user.
TEST(PackWalkTest, AFolderThatCannotBeListedFailsThePack) {
    PackedProject p;
    p.Add("Assets/UI/ok.txt", "fine");
    p.Add("Assets/UI/Secret/a.txt", "hidden from the pack");
    ::chmod((p.project / "Assets/UI/Secret").c_str(), 0);
    for (const auto& dir : {p.project.path(), p.out.path()}) ::chmod(dir.c_str(), 0777);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        LogCapture capture;
        bool packed = p.Pack().has_value();
        bool named = capture.Contains(LogLevel::Error,
                                      "Cannot list Assets/UI/Secret: Permission denied; its files would be missing "
                                      "from the pack");
        ::_exit(packed ? 1 : named ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod((p.project / "Assets/UI/Secret").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the pack went on without the folder; 2: no error naming it";
    EXPECT_FALSE(fs::exists(p.out / "assets"));
}

}  // namespace
}  // namespace velde::pack::test
