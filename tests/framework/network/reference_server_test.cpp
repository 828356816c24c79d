/*
 * Runs the reference GameServer on a local port and talks to it as a client. Lua clients go
 * through the connection and protocol code, and their replies land in Lua tables the tests then
 * read; raw blocking connections play the handshake packet by packet, so a test can stop or
 * misbehave at a chosen step. The order on the wire is sign block, its decrypted answer, verify
 * block, echo of the verify text and a last key packet. The server works on its own meanwhile, so
 * a test waits for a reply, a close or a log line before it checks results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "engine/core/log.h"
#include "framework/network/network_protocol.h"
#include "tests/framework/network/protocol_lua_test.h"
#include "tests/framework/network/test_keys.h"
#include "tests/framework/network/wire_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/server/game_server.h"

namespace Framework {
namespace {

using namespace velde::test;
using velde::LogCapture;
using velde::tools::GameServer;
using velde::tools::GameServerOptions;
using velde::tools::ServerLogLevel;

// Both ends load this one schema. The script values show how the numbers are used: members with
// array:-1 (skills, heroes) are passed as lists and those with array:0 singly, arg_type 10 carries
// 2^40, and class_index:0 on heroes goes with the only class here, Hero. A self line comes first
// in each function, yet the Lua calls below leave it out.
const char* kSchema = R"(class_name:Hero
field_type:1,class_index:-1,array:0,field_name:name
field_type:0,class_index:-1,array:-1,field_name:skills
function_id:1001,function_name:rpc_server_login
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:1,class_index:-1,array:0,arg_name:account
arg_type:1,class_index:-1,array:0,arg_name:password
function_id:2001,function_name:rpc_client_login
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:code
arg_type:1,class_index:-1,array:0,arg_name:message
function_id:1002,function_name:rpc_server_echo
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:a
arg_type:10,class_index:-1,array:0,arg_name:b
arg_type:2,class_index:0,array:-1,arg_name:heroes
function_id:2002,function_name:rpc_client_echo
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:a
arg_type:10,class_index:-1,array:0,arg_name:b
arg_type:2,class_index:0,array:-1,arg_name:heroes
)";

// Collects the server's log lines. Lines are added from the server's side while a test looks them
// up, so both go through the mutex.
struct ServerLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(ServerLogLevel, const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    bool Contains(const std::string& line) {
        std::lock_guard lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

GameServerOptions Options(char keys, const std::string& scriptsDir, ServerLog* log, bool der = false) {
    const auto& k = TestKeys(keys);
    GameServerOptions options;
    options.schemaText = kSchema;
    options.scriptsDir = scriptsDir;
    options.privateKeyFile = FileBytes(der ? k.serverPrivateDer : k.serverPrivatePem);
    options.publicKeyFile = FileBytes(der ? k.clientPublicDer : k.clientPublicPem);
    // The callback keeps the bare pointer, so the ServerLog must outlive the server; the tests
    // declare it first, which makes it go last.
    if (log) options.log = [log](ServerLogLevel level, const std::string& line) { log->Add(level, line); };
    return options;
}

// A client of the server's schema whose calls live in the Lua table `nameSpace`.
struct LuaClient : ProtocolClient {
    LuaClient(char keys, int32_t id, const std::string& nameSpace) : ProtocolClient(keys, id, nameSpace, kSchema) {}
};

using ReferenceServer = ProtocolLuaTest;

// login.lua handles rpc_server_login only. rpc_server_echo has no handler in it, so its answer
// through rpc_client_echo comes from the server's default, which sends the arguments back.
TEST_F(ReferenceServer, HandlerScriptsAndTheDefaultEcho) {
    TempDir scripts;
    scripts.Write("login.lua", R"(
        connected = 0
        function OnConnect(session) connected = connected + 1 end
        function rpc_server_login(session, account, password)
            if password ~= "secret" then return session:Send("rpc_client_login", 1, "bad password") end
            session:Send("rpc_client_login", 0, "welcome " .. account .. " #" .. session.id)
        end)");
    ServerLog serverLog;
    GameServer server(Options('a', scripts.str(), &serverLog));
    int port = server.Start();
    ASSERT_GT(port, 0);

    LogCapture log;
    LuaClient client('a', 61, "P");
    // Each reply appends one text to got, so the list records both content and arrival order;
    // heroes[2] proves that the second list element and its nested skills survived the trip.
    Run("got = {} function P.rpc_client_login(code, message) got[#got + 1] = code .. ' ' .. message end "
        "function P.rpc_client_echo(a, b, heroes) got[#got + 1] = a .. ' ' .. b .. ' ' .. heroes[2].name .. "
        "' ' .. table.concat(heroes[2].skills, '+') end");
    ASSERT_EQ(client.connection.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(client.WaitReady());
    // A body too short for a call header is refused by the server, which serves on.
    const uint8_t shortBody[2] = {1, 2};
    ASSERT_TRUE(client.connection.SendBytes(shortBody, sizeof shortBody));
    Run("P.rpc_server_login('ann', 'secret') P.rpc_server_login('bob', 'guess') "
        "P.rpc_server_echo(-5, 2^40, {{name = 'x', skills = {}}, {name = 'yo', skills = {1, 2, 3}}})");
    ASSERT_TRUE(client.PollUntil([&] { return Eval("#got") == "3"; }));
    EXPECT_EQ(Eval("got[1]"), "0 welcome ann #1");
    EXPECT_EQ(Eval("got[2]"), "1 bad password");
    // 2^40 is 1099511627776, too big for 32 bits, and the minus sign of -5 shows that a is carried
    // signed.
    EXPECT_EQ(Eval("got[3]"), "-5 1099511627776 yo 1+2+3");
    EXPECT_EQ(server.callsReceived(), 3);
    client.connection.Close();
    EXPECT_TRUE(serverLog.Contains("session 1: a call of 2 bytes has no header"));
}

TEST_F(ReferenceServer, ServesSeveralClientsWithDerKeys) {
    ServerLog serverLog;
    GameServer server(Options('b', "", &serverLog, true));
    int port = server.Start();
    std::vector<std::unique_ptr<LuaClient>> clients;
    for (int i = 0; i < 4; ++i) {
        std::string ns = "C" + std::to_string(i);
        clients.push_back(std::make_unique<LuaClient>('b', 70 + i, ns));
        Run(ns + ".got = '' function " + ns + ".rpc_client_echo(a, b, heroes) " + ns + ".got = a .. '/' .. #heroes end");
        ASSERT_EQ(clients.back()->connection.Connect("127.0.0.1", port), 0);
    }
    // The loop starts at 1 because client 0 is left to the PollUntil called on it; the others need
    // their own Poll each round or their handshakes would stand still.
    auto pollAll = [&](const std::function<bool()>& done) {
        return clients[0]->PollUntil([&] {
            for (size_t i = 1; i < clients.size(); ++i) clients[i]->connection.Poll();
            return done();
        });
    };
    ASSERT_TRUE(pollAll([&] {
        for (auto& c : clients)
            if (c->connection.GetSessionState() != SessionState::Traffic) return false;
        return true;
    }));
    // The values 0, 10, 20 and 30 differ per client, so a reply delivered to the wrong session
    // would show: C2 has to end with "20/0", the last 0 being the length of the empty heroes list.
    for (int i = 0; i < 4; ++i) Run("C" + std::to_string(i) + ".rpc_server_echo(" + std::to_string(i * 10) + ", 0, {})");
    ASSERT_TRUE(pollAll([&] {
        for (int i = 0; i < 4; ++i)
            if (Eval("C" + std::to_string(i) + ".got") != std::to_string(i * 10) + "/0") return false;
        return true;
    }));
    EXPECT_EQ(server.sessionsReady(), 4);
    for (auto& c : clients) c->connection.Close();
}

TEST_F(ReferenceServer, AClientWithTheWrongKeysNeverReachesTraffic) {
    ServerLog serverLog;
    GameServer server(Options('a', "", &serverLog));
    int port = server.Start();
    LogCapture log;
    // The server encrypts for key set a, so a client holding set b cannot open the sign block: it
    // reports the protocol error once and stays in Sign.
    LuaClient client('b', 80, "W");
    ASSERT_EQ(client.connection.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(client.PollUntil([&] { return log.Count("网络协议错误，请检查前后端协议是否一致！ INFO:") == 1; }));
    EXPECT_EQ(client.connection.GetSessionState(), SessionState::Sign);
    EXPECT_EQ(server.sessionsReady(), 0);
    client.connection.Close();
}

// A plain blocking connection to the server, speaking the client side by hand.
std::unique_ptr<FakeConnection> RawConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ADD_FAILURE() << "connect";
    return std::make_unique<FakeConnection>(fd);
}

// The client's part of the handshake after the sign block: answer, verify block, echo, key.
bool FinishHandshake(FakeConnection& c, const std::string& signBlock, char keys) {
    const SocketConfigTexts texts = ClientKeys(keys);
    RSACryptoService client(texts.rsaPrivateKey, texts.rsaPublicKey);
    auto plain = client.Decrypt(reinterpret_cast<const uint8_t*>(signBlock.data()), signBlock.size());
    const std::string verify = "12345678";
    auto block = client.Encrypt(reinterpret_cast<const uint8_t*>(verify.data()), verify.size());
    // The && chain keeps the wire order and stops at the first failure. A read that yields nothing
    // is an empty optional, which never equals the verify text; the last packet only has to
    // arrive, its content is not looked at.
    return c.SendPacket(std::string(plain.begin(), plain.end())) &&
           c.SendPacket(std::string(block.begin(), block.end())) && c.ReadPacket() == verify &&
           c.ReadPacket().has_value();
}

// Handshake packets have fixed sizes: a longer length closes the session at once, in either
// phase, instead of the server holding its body.
TEST(ReferenceServerHandshake, RefusesLongLengthsBeforeTraffic) {
    ServerLog serverLog;
    GameServer server(Options('a', "", &serverLog));
    const int port = server.Start();
    const SocketConfigTexts texts = ClientKeys('a');
    RSACryptoService client(texts.rsaPrivateKey, texts.rsaPublicKey);
    struct Case {
        const char* name;
        bool answerSign;
        std::string expected;
    };
    // 15 * 1024 * 1024 is 15728640, far above either limit; the second case answers the sign block
    // first and so meets the limit of the next phase.
    const Case cases[] = {
        {"sign answer", false, "closed: bad packet length 15728640 in the handshake (at most 64)"},
        {"verify block", true, "closed: bad packet length 15728640 in the handshake (at most 128)"},
    };
    int session = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = RawConnect(port);
        ++session;
        auto sign = conn->ReadPacket();
        ASSERT_TRUE(sign.has_value());
        if (c.answerSign) {
            auto plain = client.Decrypt(reinterpret_cast<const uint8_t*>(sign->data()), sign->size());
            ASSERT_TRUE(conn->SendPacket(std::string(plain.begin(), plain.end())));
        }
        // Announces 15 MB while only 60000 bytes follow, so a server waiting for the whole body
        // would not close here.
        ASSERT_TRUE(conn->SendLength(15 * 1024 * 1024));
        conn->Send(std::string(60000, 'b'));  // the start of the body the server must not keep
        EXPECT_TRUE(conn->WaitForClose());
        EXPECT_TRUE(serverLog.Contains("session " + std::to_string(session) + " " + c.expected));
    }
    EXPECT_EQ(server.sessionsReady(), 0);
}

TEST(ReferenceServerHandshake, ClosesSessionsThatStayInTheHandshake) {
    ServerLog serverLog;
    // The server reads this clock while the test moves it, hence the atomic; the lambda shares
    // ownership, so the clock lasts as long as the options holding it.
    auto now = std::make_shared<std::atomic<double>>(0.0);
    GameServerOptions options = Options('a', "", &serverLog);
    options.clock = [now] { return now->load(); };
    GameServer server(std::move(options));
    const int port = server.Start();
    auto early = RawConnect(port);
    ASSERT_TRUE(early->ReadPacket().has_value());  // accepted at 0 s
    *now = 20;
    auto late = RawConnect(port);
    auto lateSign = late->ReadPacket();  // accepted at 20 s
    ASSERT_TRUE(lateSign.has_value());
    *now = 31;
    // 31 s in the handshake is over the default 30; 11 s is not.
    EXPECT_TRUE(early->WaitForClose());
    EXPECT_TRUE(serverLog.Contains("session 1 closed: no handshake within 30 s"));
    ASSERT_TRUE(FinishHandshake(*late, *lateSign, 'a'));
    EXPECT_EQ(server.sessionsReady(), 1);
    // In traffic the time-out no longer applies: the sweep that closes a later idle session
    // keeps the one in traffic.
    *now = 1000;
    auto probe = RawConnect(port);
    ASSERT_TRUE(probe->ReadPacket().has_value());  // accepted at 1000 s
    *now = 1040;
    // The probe is 40 s old and gets closed; session 2, accepted at 20, is 1020 s old and stays
    // because it finished its handshake.
    EXPECT_TRUE(probe->WaitForClose());
    EXPECT_TRUE(serverLog.Contains("session 3 closed: no handshake within 30 s"));
    EXPECT_FALSE(serverLog.Contains("session 2 closed: no handshake within 30 s"));
}

TEST(ReferenceServerSetup, RefusesUnusableInput) {
    GameServerOptions noKeys;
    // Braces are needed: GameServer(noKeys) as a statement would declare a variable named noKeys
    // instead of building a server.
    EXPECT_THROW(GameServer{noKeys}, std::runtime_error);
    TempDir scripts;
    scripts.Write("broken.lua", "function (");
    EXPECT_THROW(GameServer(Options('a', scripts.str(), nullptr)), std::runtime_error);
    auto badSchema = Options('a', "", nullptr);
    // A field line with no class_name line before it has nothing to belong to.
    badSchema.schemaText = "field_type:0,class_index:-1,array:0,field_name:orphan\n";
    EXPECT_THROW(GameServer{badSchema}, std::runtime_error);
}

}  // namespace
}  // namespace Framework
