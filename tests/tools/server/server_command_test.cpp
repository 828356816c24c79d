// `velde server` as a script runs it: started on port 0, its port read back from stdout,
// a client reaching traffic and getting an answer, and unusable input refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/framework/network/protocol_lua_test.h"
#include "tests/framework/network/test_keys.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace velde::test;

const char* kSchema = R"(function_id:1,function_name:rpc_server_hello
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:1,class_index:-1,array:0,arg_name:who
function_id:2,function_name:rpc_client_hello
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:1,class_index:-1,array:0,arg_name:who
)";

// The velde binary with arguments, its stdout on a pipe and its stderr, when asked, in a file.
struct Command {
    pid_t pid = -1;
    FILE* out = nullptr;

    explicit Command(const std::vector<std::string>& args, const std::string& errorFile = "") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            if (!errorFile.empty() && !freopen(errorFile.c_str(), "w", stderr)) _exit(126);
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

using ServerCommand = ProtocolLuaTest;

TEST_F(ServerCommand, PrintsItsPortAndServesTheSession) {
    TempDir dir;
    dir.Write("schema.txt", kSchema);
    Command server(ServerArgs(dir, TestKeys('a').serverPrivatePem));
    std::string line = server.ReadLine();
    ASSERT_EQ(line.rfind("port=", 0), 0u) << line;
    const int port = std::stoi(line.substr(5));
    ASSERT_GT(port, 0);
    {
        velde::LogCapture log;
        ProtocolClient client('a', 0, "P", kSchema);
        Run("function P.rpc_client_hello(who) answer = who end");
        ASSERT_EQ(client.connection.Connect("127.0.0.1", port), 0);
        ASSERT_TRUE(client.WaitReady());
        // No handler scripts: the default echo answers.
        Run("P.rpc_server_hello('loopback')");
        ASSERT_TRUE(client.PollUntil([&] { return Eval("answer") == "loopback"; }));
        client.connection.Close();
    }
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ServerCommand, StartsWithTheDemoSchema) {
    TempDir dir;
    auto args = ServerArgs(dir, TestKeys('a').serverPrivatePem);
    args[4] = VELDE_SOURCE_DIR "/examples/demo/project/Assets/GameResources/Protocol/demo_protocol.txt";
    Command server(args);
    EXPECT_EQ(server.ReadLine().rfind("port=", 0), 0u);
}

// Clients that close without reading their replies make the server's writes fail; the
// server must serve on (SIGPIPE ignored), not die.
TEST_F(ServerCommand, ClientsClosingWithoutReadingTheirRepliesDoNotEndIt) {
    TempDir dir;
    dir.Write("schema.txt", kSchema);
    // Each call is answered with 4 MB, far more than the socket buffers hold.
    dir.Write("scripts/flood.lua", R"(
        function rpc_server_hello(session, who)
            local chunk = string.rep("x", 100000)
            for i = 1, 40 do session:Send("rpc_client_hello", chunk) end
        end)");
    auto args = ServerArgs(dir, TestKeys('a').serverPrivatePem);
    args.insert(args.end(), {"--scripts", dir.str() + "/scripts"});
    Command server(args);
    std::string line = server.ReadLine();
    ASSERT_EQ(line.rfind("port=", 0), 0u) << line;
    const int port = std::stoi(line.substr(5));
    velde::LogCapture log;
    for (int i = 0; i < 33; ++i) {
        SCOPED_TRACE(i);
        ProtocolClient client('a', 100 + i, "F", kSchema);
        ASSERT_EQ(client.connection.Connect("127.0.0.1", port), 0);
        ASSERT_TRUE(client.WaitReady());
        Run("F.rpc_server_hello('flood')");
        // The first reply is in: the rest is on its way when the client goes.
        ASSERT_TRUE(client.PollUntil([&] { return !client.packets.empty(); }));
        client.connection.Close();
    }
    // The server still serves a client to the end.
    ProtocolClient last('a', 200, "L", kSchema);
    Run("count = 0 function L.rpc_client_hello(who) count = count + 1 end");
    ASSERT_EQ(last.connection.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(last.WaitReady());
    Run("L.rpc_server_hello('last')");
    ASSERT_TRUE(last.PollUntil([&] { return Eval("count") == "40"; }));
    last.connection.Close();
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
}

// Each unusable input is refused before listening, with one error line naming the file.
TEST_F(ServerCommand, RefusesUnusableInput) {
    const auto& keys = TestKeys('a');
    TempDir dir;
    dir.Write("schema.txt", kSchema);
    dir.Write("empty.txt", " \n\n");
    dir.Write("garbage.txt", "garbage\n");
    dir.Write("classes_only.txt", "class_name:Item\nfield_type:0,class_index:-1,array:0,field_name:count\n");
    dir.Write("orphan.txt", "arg_type:0,class_index:-1,array:0,arg_name:lost\n");
    dir.Write("big_id.txt", "function_id:99999999999,function_name:rpc_server_big\n");
    dir.Write("not_a_key.pem", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n");
    dir.Write("scripts/bad.lua", "this is not lua");
    const std::string d = dir.str() + "/";
    struct Case {
        const char* name;
        int option;  // index of the value in ServerArgs; past the end adds --scripts
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {"missing schema", 4, d + "none.txt", "cannot read the schema file " + d + "none.txt"},
        {"schema is a directory", 4, d + "scripts", "cannot read the schema file " + d + "scripts"},
        {"empty schema", 4, d + "empty.txt", "schema file " + d + "empty.txt is empty"},
        {"garbage schema", 4, d + "garbage.txt", d + "garbage.txt is not usable: the schema defines no function"},
        {"schema without functions", 4, d + "classes_only.txt", d + "classes_only.txt is not usable"},
        {"argument before any function", 4, d + "orphan.txt", "arg_name:lost"},
        {"function id beyond 32 bits", 4, d + "big_id.txt", "99999999999"},
        {"missing private key", 6, d + "none.pem", "cannot read the private key file " + d + "none.pem"},
        {"broken private key", 6, d + "not_a_key.pem", d + "not_a_key.pem (--private-key) is not an RSA private key"},
        {"public half as private key", 6, keys.clientPublicPem, "(--private-key) is not an RSA private key"},
        {"missing public key", 8, d + "none.pem", "cannot read the public key file " + d + "none.pem"},
        {"empty public key", 8, d + "empty.txt", "public key file " + d + "empty.txt is empty"},
        {"missing scripts directory", 10, d + "no_scripts", "scripts directory " + d + "no_scripts does not exist"},
        {"failing script", 10, d + "scripts", "bad.lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto args = ServerArgs(dir, keys.serverPrivatePem);
        if (c.option >= static_cast<int>(args.size())) args.insert(args.end(), {"--scripts", ""});
        args[static_cast<size_t>(c.option)] = c.value;
        Command server(args, d + "stderr.txt");
        EXPECT_EQ(server.ReadLine(), "");  // never got as far as listening
        EXPECT_EQ(server.Wait(), 1);
        std::string errors = ReadFile(d + "stderr.txt");
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

}  // namespace
