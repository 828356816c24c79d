// A client killed in the middle of a download resumes from its side files on the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "tests/framework/hotupdate/update_fixture.h"

namespace Framework::HotUpdate::test {
namespace {

// A linear congruential generator with a fixed seed: every call yields the same noise, which
// compression could hardly shrink. The unsigned product wraps modulo 2^32, and the top byte is
// used because the low bits of such a generator repeat quickly. The first state is 3554416254, so
// the first byte is 0xD3.
std::string BigData(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 12345;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

// Uses a real process and SIGKILL, since no destructor or handler then gets the chance to tidy up
// the side file.
TEST(InterruptedRunTest, AKilledClientResumesFromItsSideFilesAndSucceeds) {
    velde::test::NginxServer::Options slow;
    // Limits each connection to 2 MB per second. The 6 MiB bundle then takes about three seconds,
    // which leaves time to catch it half done.
    slow.serverConfig = "location /testGame/ { limit_rate 2m; }";
    UpdateServer server(slow);
    WriteStandardProjects(server);
    // Written to the new project alone, so its bundle has to be downloaded and is not in the
    // packaged tree.
    server.WriteProjectFile("new", "Assets/GameResources/Big/big.bin", BigData(6 << 20));
    ASSERT_TRUE(server.Pack("old"));
    ASSERT_TRUE(server.Pack("new"));
    auto published = server.Publish("1.0.1");
    ASSERT_TRUE(published);
    std::string big;
    for (const auto& bundle : published->bundles)
        if (bundle.path.find("big") != std::string::npos) big = bundle.publishedPath;
    ASSERT_FALSE(big.empty());

    ClientEnvironment client;
    client.UsePackagedTree(server.packed("old"));
    client.WriteConfig(server.ConfigJson());
    fs::path side = client.local(big + ".temp");

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child replaces itself with the host program straight away. If exec fails, _exit ends it
    // there, so that it does not go on as a second copy of this test.
    if (pid == 0) {
        std::string persist = (client.dir().path() / "persist").string();
        std::string packaged = server.packed("old").string();
        ::execl(HOTUPDATE_TEST_HOST, HOTUPDATE_TEST_HOST, persist.c_str(), packaged.c_str(), nullptr);
        ::_exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    // Polls every 5 ms until the side file exceeds 524288 bytes, or until the deadline, so a
    // client that never gets there cannot hang the test.
    while (std::chrono::steady_clock::now() < deadline && !(Exists(side) && fs::file_size(side, ec) > (512u << 10)))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A client that exited by itself was not killed by a signal, and then there is no interrupted
    // download to resume.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the client finished before it could be interrupted";
    // Read after waitpid has collected the child, when no process can still be adding to the file.
    const auto onDisk = fs::file_size(side);
    ASSERT_GT(onDisk, 512u << 10);
    EXPECT_FALSE(Exists(client.local("version.json")));

    velde::LogCapture log;
    auto run = client.Run();
    ASSERT_EQ(run.completed.size(), 1u);
    EXPECT_EQ(run.completed[0].status, HotUpdateStatus::SUCCEED);
    // The big bundle continued from the bytes the killed run left behind.
    bool resumed = false;
    // Goes through the lines that report downloaded bytes and skips those that start at 0.
    for (const auto& entry : log.entries())
        if (entry.message.starts_with("[HotUpdate] 已下载：") && entry.message.find("已下载：0,") == std::string::npos) {
            // stoull reads the digits behind the prefix and stops at the comma. A count no smaller
            // than what the killed run left is taken as the sign of a resume.
            auto bytes = std::stoull(entry.message.substr(std::string("[HotUpdate] 已下载：").size()));
            resumed |= bytes >= onDisk;
        }
    EXPECT_TRUE(resumed);
    EXPECT_EQ(ReadText(client.local(big)), ReadText(server.serverFile(big)));
    EXPECT_FALSE(Exists(side));
}

// The first try fails on its first write, the side file is removed, and a later try within the
// same run completes the bundle.
TEST(InterruptedRunTest, ASideFileOnAFullDiskIsRemovedAndTheNextTryStartsOver) {
    UpdateServer server;
    WriteStandardProjects(server);
    server.WriteProjectFile("new", "Assets/GameResources/Big/big.bin", BigData(1 << 20));
    ASSERT_TRUE(server.Pack("old"));
    ASSERT_TRUE(server.Pack("new"));
    auto published = server.Publish("1.0.1");
    ASSERT_TRUE(published);
    std::string big;
    for (const auto& bundle : published->bundles)
        if (bundle.path.find("big") != std::string::npos) big = bundle.publishedPath;
    ASSERT_FALSE(big.empty());

    ClientEnvironment client;
    client.UsePackagedTree(server.packed("old"));
    client.WriteConfig(server.ConfigJson());
    // The bundle's side file sits on a full disk: every write to it fails with ENOSPC.
    fs::path side = client.local(big + ".temp");
    // The link needs an existing parent, and the run that would create the directory has not
    // started yet.
    fs::create_directories(side.parent_path());
    // Removing the side file deletes this link and not the device, so the next try creates an
    // ordinary file under the same name.
    fs::create_symlink("/dev/full", side);

    velde::LogCapture log;
    auto run = client.Run();
    ASSERT_EQ(run.completed.size(), 1u);
    EXPECT_EQ(run.completed[0].status, HotUpdateStatus::SUCCEED);
    // Exactly one removal: a second would mean that the next try had written to the full device
    // again.
    EXPECT_EQ(log.Count("the side file " + side.string() + " was removed: No space left on device"), 1u);
    EXPECT_EQ(ReadText(client.local(big)), ReadText(server.serverFile(big)));
    // symlink_status examines the name itself and does not follow it, so a leftover link is found
    // whatever it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(side)));
}

}  // namespace
}  // namespace Framework::HotUpdate::test
