// `velde server` as a script runs it: started on port 0, its port read back from stdout,
// a client reaching traffic and getting an answer, and unusable input refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "framework/network/network_protocol.h"
#include "tests/framework/network/socket_client.h"
#include "tests/framework/network/test_keys.h"
#include "tests/support/temp_dir.h"

namespace {

using velde::test::TempDir;
using velde::test::TestKeys;

const char* kSchema = R"(function_id:1,function_name:rpc_server_hello
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:1,class_index:-1,array:0,arg_name:who
function_id:2,function_name:rpc_client_hello
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:1,class_index:-1,array:0,arg_name:who
)";

// The velde binary with arguments, its stdout on a pipe.
struct Command {
    pid_t pid = -1;
    FILE* out = nullptr;

    explicit Command(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            std::string binary = VELDE_BINARY_DIR "/velde";
            argv.push_back(binary.data());
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fdopen(fds[0], "r");
    }
    ~Command() {
        if (pid > 0 && !exited) {
            kill(pid, SIGTERM);
            Wait();
        }
        if (out) fclose(out);
    }
    std::string ReadLine() {
        char line[256];
        return out && fgets(line, sizeof line, out) ? std::string(line) : std::string();
    }
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool exited = false;
};

std::vector<std::string> ServerArgs(const TempDir& dir, const std::string& privateKey) {
    const auto& keys = TestKeys('a');
    return {"server", "--port", "0", "--schema", (dir / "schema.txt").string(),
            "--private-key", privateKey, "--public-key", keys.clientPublicPem};
}

TEST(ServerCommand, PrintsItsPortAndServesTheSession) {
    TempDir dir;
    dir.Write("schema.txt", kSchema);
    Command server(ServerArgs(dir, TestKeys('a').serverPrivatePem));
    std::string line = server.ReadLine();
    ASSERT_EQ(line.rfind("port=", 0), 0u) << line;
    const int port = std::stoi(line.substr(5));
    ASSERT_GT(port, 0);

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    Framework::NetworkProtocol::SetMainLuaState([L] { return L; });
    {
        velde::LogCapture log;
        velde::test::SocketClient client;
        Framework::NetworkProtocol protocol(client.connection);
        client.onPacket = [&](Framework::NetworkPack& pack) { protocol.UnpackNetworkPack(pack); };
        protocol.SetNameSpace("P");
        protocol.LoadFromString(kSchema);
        ASSERT_EQ(luaL_dostring(L, "function P.rpc_client_hello(who) answer = who end"), 0);
        ASSERT_EQ(client.connection.Connect("127.0.0.1", port), 0);
        ASSERT_TRUE(client.WaitReady());
        // No handler scripts: the default echo answers.
        ASSERT_EQ(luaL_dostring(L, "P.rpc_server_hello('loopback')"), 0);
        ASSERT_TRUE(client.PollUntil([&] {
            lua_getglobal(L, "answer");
            bool got = lua_isstring(L, -1);
            lua_pop(L, 1);
            return got;
        }));
        lua_getglobal(L, "answer");
        EXPECT_STREQ(lua_tostring(L, -1), "loopback");
        lua_pop(L, 1);
        client.connection.Close();
    }
    Framework::NetworkProtocol::SetMainLuaState(nullptr);
    lua_close(L);
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerCommand, RefusesUnusableInput) {
    TempDir dir;
    dir.Write("schema.txt", kSchema);
    dir.Write("not_a_key.pem", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n");
    Command badKey(ServerArgs(dir, (dir / "not_a_key.pem").string()));
    EXPECT_EQ(badKey.Wait(), 1);
    Command noFile(ServerArgs(dir, (dir / "missing.pem").string()));
    EXPECT_EQ(noFile.Wait(), 1);
    auto args = ServerArgs(dir, TestKeys('a').serverPrivatePem);
    args[4] = (dir / "no_schema.txt").string();
    Command noSchema(args);
    EXPECT_EQ(noSchema.Wait(), 1);
}

}  // namespace
