// The scripts' view of the game-server connection: the App's network manager, sockets made
// and driven from Lua, and the reference server on loopback answering them.
#include "framework/network/network_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "framework/app/app.h"
#include "framework/app/bindings.h"
#include "framework/app/lua_agent.h"
#include "framework/base/path_helper.h"
#include "framework/network/network_socket.h"
#include "tests/framework/network/test_keys.h"
#include "tests/framework/network/fake_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tools/server/game_server.h"
#include "lua/state.h"
#include "lua/stubs.h"

namespace Framework {
namespace {

using velde::LogCapture;
using velde::LogLevel;
using velde::test::TempDir;
using velde::test::FileBytes;
using velde::test::TestKeys;

// Each arg_type line belongs to the function_id line above it. The leading self is declared but
// not passed by scripts: login lists three arguments and Game.rpc_server_login("hero", 12)
// supplies two. The names separate the directions: rpc_server_ functions are called by the client,
// rpc_client_ ones by the server.
const char* kSchema = R"(function_id:1001,function_name:rpc_server_login
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:1,class_index:-1,array:0,arg_name:account
arg_type:0,class_index:-1,array:0,arg_name:level
function_id:2001,function_name:rpc_client_login
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:code
arg_type:1,class_index:-1,array:0,arg_name:message
function_id:1002,function_name:rpc_server_ping
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:6,class_index:-1,array:0,arg_name:n
function_id:2002,function_name:rpc_client_ping
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:6,class_index:-1,array:0,arg_name:n
)";

// Answers a login through the session by function name, in the argument order of the schema: code,
// then message. rpc_server_ping deliberately has no function here, because the first test relies
// on the server's default echo for it.
const char* kServerScript = R"(
function rpc_server_login(session, account, level)
    session:Send("rpc_client_login", 0, "welcome " .. account .. " " .. level)
end
)";

// An App with its managers and script bridge on an engine with a manual clock, the client
// keys of set 'a' in the settings, and a reference server on loopback.
class NetworkManagerLua : public ::testing::Test {
protected:
    // The order matters: paths and keys are in place before the App starts, and the server is
    // listening before its port is handed to the scripts. A failed ASSERT here ends the setup, and
    // the test body is then skipped.
    void SetUp() override {
        velde::Application::SetStreamingAssetsPath(packaged_.str());
        velde::Application::SetPersistentDataPath(persistent_.str());
        PathHelper::Reset();
        const auto& keys = TestKeys('a');
        auto& settings = velde::Settings::Current();
        settings.Clear();
        // The client holds the server's public key and its own private key. The server options
        // below take the opposite halves of the same two pairs, so changing one side alone breaks
        // the handshake.
        settings.Set("network.rsaPublicKey", keys.serverPublicKeyText);
        settings.Set("network.rsaPrivateKey", keys.clientPrivateKeyText);

        scripts_.Write("login.lua", kServerScript);
        velde::tools::GameServerOptions options;
        options.schemaText = kSchema;
        options.scriptsDir = scripts_.str();
        options.privateKeyFile = FileBytes(keys.serverPrivatePem);
        options.publicKeyFile = FileBytes(keys.clientPublicPem);
        server_ = std::make_unique<velde::tools::GameServer>(std::move(options));
        // The port is known only once the server has started, so it is kept for the scripts and
        // for the expected log texts.
        port_ = server_->Start();

        velde::SceneObject* go = velde::SceneObject::Create("App");
        app_ = go->AddComponent<App>();
        // Started by hand, so that the script agent and the network manager exist for the checks
        // that follow without a frame having run.
        app_->startScript();
        ASSERT_NE(app_->luaAgent(), nullptr);
        ASSERT_NE(app_->networkManager(), nullptr);
        // A Lua long bracket takes the schema's line breaks without escaping. This works as long
        // as the schema text does not contain two closing square brackets in a row.
        Run("schema = [[" + std::string(kSchema) + "]] port = " + std::to_string(port_));
    }
    // The engine goes down first, while the server it may still be connected to exists. The
    // settings are shared through Settings::Current(), so they are cleared to keep the keys out of
    // the next test.
    void TearDown() override {
        engine_.Shutdown();
        server_.reset();
        velde::Settings::Current().Clear();
    }

    // Turns a script exception into a non-fatal test failure, so the checks after it still run and
    // show what state the script reached.
    void Run(const std::string& code) {
        try {
            app_->luaAgent()->luaState()->DoString(code, "test");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Wrapping the expression in tostring lets nil, booleans and numbers all be compared as text:
    // a missing global gives "nil". A script error comes back as "error: ..." instead of failing
    // here, so the comparison at the call site shows the message.
    std::string Eval(const std::string& expression) {
        lua_State* L = app_->luaAgent()->luaState()->L();
        if (luaL_dostring(L, ("return tostring(" + expression + ")").c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + error;
        }
        // The text is copied before the stack is cleared, because Lua may free the string once
        // nothing refers to it.
        std::string out = lua_tostring(L, -1);
        lua_settop(L, 0);
        return out;
    }
    // Runs frames (a 60th of a second of game time each) until the condition holds.
    bool RunUntil(const std::function<bool()>& done) {
        // The limit is 15 seconds of real time, while game time moves only through the manual
        // clock. The condition is tested before the first frame, so one that already holds runs no
        // frame at all.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            clock_->Advance(1.0 / 60);
            engine_.RunFrame();
            // The short real sleep lets the server and the sockets make progress. Without it, game
            // time would race ahead of the network.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The engine takes ownership through the unique_ptr in the next member, and this pointer stays
    // only to advance the time. It must be declared before engine_, since members are initialised
    // in declaration order.
    velde::ManualClock* clock_ = new velde::ManualClock();
    velde::Engine engine_{std::unique_ptr<velde::Clock>(clock_)};
    TempDir packaged_, persistent_, scripts_;
    std::unique_ptr<velde::tools::GameServer> server_;
    int port_ = 0;
    App* app_ = nullptr;
};

// Follows one login from socket creation to the server's answer. The Lua callbacks append to one
// events list, so the order across all of them can be checked as a single string.
TEST_F(NetworkManagerLua, ScriptsConnectLogInAndReceiveTheAnswer) {
    LogCapture log;
    Run(R"(
        events = {}
        local function add(e) events[#events + 1] = e end
        function NetworkSocket:OnCreated() add("created " .. self.Id) end
        function NetworkSocket:OnConnected(code, msg) add("connected " .. code .. " [" .. msg .. "]") end
        function NetworkSocket:OnReady()
            add("ready " .. self:GetSessionState())
            Game.rpc_server_login("hero", 12)
        end
        function OnProtocolCall(name, ...) add("call " .. name .. " " .. table.concat({...}, ",")) end
        manager = App.Instance.networkManager
        socket = manager:CreateSocket("game")
        socket:SetProtocolNameSpace("Game")
        md5 = socket:LoadProtocolFromString(schema)
        function Game.rpc_client_login(code, message) add("login " .. code .. " " .. message) end
        started = socket:Connect("127.0.0.1", port)
        state = socket:GetSocketState()
    )");
    // Zero means only that the attempt has started. The state was read in the same script run,
    // before any frame, which is why it is still Connecting.
    EXPECT_EQ(Eval("started"), "0");
    EXPECT_EQ(Eval("state == SocketState.Connecting"), "true");
    // LoadProtocolFromString returns the MD5 of the schema as hex text, 32 characters for 16
    // bytes.
    EXPECT_EQ(Eval("#md5"), "32");
    EXPECT_EQ(Eval("manager:GetSocketsCount()"), "1");
    EXPECT_EQ(Eval("manager:GetSocket('game') == socket and NetworkSocket.GetSocket(socket.Id) == socket"), "true");
    EXPECT_EQ(Eval("manager:GetSocket('other')"), "nil");
    // A second socket of the same name is refused to the caller.
    EXPECT_EQ(Eval("select(2, pcall(manager.CreateSocket, manager, 'game')):match('already exists') ~= nil"), "true");
    EXPECT_EQ(Eval("manager:GetSocketsCount()"), "1");

    // The login entry is the last link of the chain, so once it is there the earlier events have
    // been recorded too.
    ASSERT_TRUE(RunUntil([&] { return Eval("events[#events]") == "login 0 welcome hero 12"; }));
    const std::string id = Eval("socket.Id");
    // OnProtocolCall reports both directions, and for a received call it runs before the script's
    // own function: "call rpc_client_login" stands ahead of "login 0".
    EXPECT_EQ(Eval("table.concat(events, '|')"),
              "created " + id + "|connected 128 []|ready 4|call rpc_server_login hero,12|call rpc_client_login 0,welcome hero 12|"
              "login 0 welcome hero 12");
    EXPECT_EQ(Eval("socket:GetSocketState() == SocketState.Connected"), "true");
    EXPECT_EQ(Eval("socket:GetSessionState() == SessionState.Traffic"), "true");
    // The 20 bytes are 4 for the sequence number, 4 for the id, 4 + 4 for the counted text "hero"
    // and 4 for the level.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "socket[" + id + "]发送协议[1001]，协议包大小[20]"));

    // A call without a handler on the server comes back through its default echo.
    Run("function Game.rpc_client_ping(n) pinged = n end Game.rpc_server_ping(300)");
    ASSERT_TRUE(RunUntil([&] { return Eval("pinged") != "nil"; }));
    EXPECT_EQ(Eval("pinged"), "44");  // int8: 300 keeps its low byte

    // Removing the socket closes and destroys it; its senders then do nothing.
    Run("id = socket.Id manager:RemoveSocket('game') manager:RemoveSocket('never made')");
    // The count drops at once, and removing a name that was never created is ignored. A Lua error
    // from it would have failed the Run above.
    EXPECT_EQ(Eval("manager:GetSocketsCount()"), "0");
    // Destruction completes in a later frame, so it has to be awaited before the lookup by id can
    // give nil.
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "Socket [game] OnDestroy"); }));
    EXPECT_EQ(Eval("NetworkSocket.GetSocket(id)"), "nil");
    log.Clear();
    Run("Game.rpc_server_login('late', 1)");
    // The refusal message also begins with this text, so a count of zero rules out both a sent
    // packet and a logged refusal.
    EXPECT_EQ(log.Count("发送协议"), 0u);
}

// Covers three refusals that must not raise a Lua error, since the one script has to run through
// to its last line: sending before the connection is ready, connecting twice, and an address that
// cannot be parsed.
TEST_F(NetworkManagerLua, SendingBeforeReadyAndConnectingTwiceAreRefused) {
    LogCapture log;
    Run(R"(
        function NetworkSocket:OnConnected() error("handler fault") end
        manager = App.Instance.networkManager
        early = manager:CreateSocket("early")
        early:SetProtocolNameSpace("Early")
        early:LoadProtocolFromString(schema)
        Early.rpc_server_login("too soon", 1)
        first = early:Connect("127.0.0.1", port)
        second = early:Connect("127.0.0.1", port)
        v6 = manager:CreateSocket("v6"):Connect("::1", port)
    )");
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "发送协议失败，网络连接尚未校验通过。socket id:" + Eval("early.Id") +
                                 ", 协议号:1001。请在lua脚本的Socket.OnReady回调后发送协议。"));
    EXPECT_EQ(Eval("first"), "0");
    // The first attempt is still under way when the second is made, so the second returns -1 with
    // a warning and leaves the first untouched.
    EXPECT_EQ(Eval("second"), "-1");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "socket 正在连接中，请耐心等待。"));
    EXPECT_EQ(Eval("v6 < 0"), "true");
    // The address is joined to the port with a plain colon, so "addr:" followed by "::1" and
    // ":port" gives the run of three colons.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "evutil_parse_sockaddr_port failed! addr:::1:" + std::to_string(port_)));
    // A script error in a socket event is logged; the connection goes on.
    ASSERT_TRUE(RunUntil([&] { return Eval("early:GetSessionState() == SessionState.Traffic") == "true"; }));
    bool logged = false;
    // rfind with position 0 is a prefix test. The part between the prefix and the script's own
    // text is left open, so the check does not depend on the chunk name or line.
    for (const auto& e : log.entries())
        logged |= e.level == LogLevel::Error && e.message.rfind("Script error on OnConnected, ", 0) == 0 &&
                  e.message.find("handler fault") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Scripts often keep only the socket's name: its events and the fields they stored on it
// must survive a full collection between creation and connection.
TEST_F(NetworkManagerLua, ASocketNoScriptHoldsSurvivesACollection) {
    // The local s goes out of scope at the end of the block, so no script variable refers to the
    // socket when the collection runs. The label exists only on the Lua object: if that were
    // collected and made anew, OnReady would see nil.
    Run(R"(
        function NetworkSocket:OnConnected(code) connected = code end
        function NetworkSocket:OnReady() ready = self.label end
        manager = App.Instance.networkManager
        do
            local s = manager:CreateSocket("unheld")
            s.label = "kept"
            s:SetProtocolNameSpace("Unheld")
            s:LoadProtocolFromString(schema)
        end
        collectgarbage("collect")
        manager:GetSocket("unheld"):Connect("127.0.0.1", port)
        collectgarbage("collect")
    )");
    ASSERT_TRUE(RunUntil([&] { return Eval("ready") != "nil"; }));
    EXPECT_EQ(Eval("connected"), "128");
    EXPECT_EQ(Eval("ready"), "kept");
    // Once removed, the socket no longer keeps its script side alive.
    Run("weak = setmetatable({}, {__mode = 'v'}) weak[1] = manager:GetSocket('unheld') "
        "manager:RemoveSocket('unheld')");
    // The socket's scene object carries the socket's name. It must be gone before the collection,
    // because until then it may still hold the Lua object.
    ASSERT_TRUE(RunUntil([&] { return velde::SceneObject::Find("unheld") == nullptr; }));
    // The weak table observes the object without keeping it alive, so after a full collection nil
    // shows that no strong reference was left.
    Run("collectgarbage('collect')");
    EXPECT_EQ(Eval("weak[1]"), "nil");
}

TEST_F(NetworkManagerLua, MalformedKeySettingsRefuseTheSocket) {
    // Replaced after the fixture's setup, so the App and the server start normally and the bad key
    // is met only when a socket is created.
    velde::Settings::Current().Set("network.rsaPrivateKey", "TUlJQmFk");
    Run(R"(
        manager = App.Instance.networkManager
        ok, message = pcall(manager.CreateSocket, manager, "broken")
    )");
    EXPECT_EQ(Eval("ok"), "false");
    EXPECT_EQ(Eval("message:match('Unexpected value read binr.ReadUInt16') ~= nil"), "true") << Eval("message");
    // The failed creation leaves nothing behind: the name is neither counted nor found.
    EXPECT_EQ(Eval("manager:GetSocketsCount()"), "0");
    EXPECT_EQ(Eval("manager:GetSocket('broken')"), "nil");
    // The key text never reaches the message.
    EXPECT_EQ(Eval("message:find('TUlJQmFk', 1, true)"), "nil");
}

// Runs one request that succeeds and one that is refused, each with both callbacks, to show that
// just the matching callback is called.
TEST_F(NetworkManagerLua, OpenHttpRequestAnswersThroughItsCallbacks) {
    LogCapture log;
    TempDir files;
    files.Write("motd.txt", "server is up");
    velde::test::NginxServer nginx(files.path());
    // A port nobody listens on makes the second request fail quickly without depending on an
    // outside host.
    Run("url = '" + nginx.Url("motd.txt") + "' refused = 'http://127.0.0.1:" +
        std::to_string(velde::test::ClosedPort()) + "/x'");
    Run(R"(
        manager = App.Instance.networkManager
        manager:OpenHttpRequest("GET", url, function(text) answer = text end, function() failed = "no" end)
        manager:OpenHttpRequest("GET", refused, function(text) answer2 = text end, function() failed = "yes" end)
    )");
    // The two requests may finish in either order, so the wait covers both results.
    ASSERT_TRUE(RunUntil([&] { return Eval("answer") != "nil" && Eval("failed") != "nil"; }));
    EXPECT_EQ(Eval("answer"), "server is up");
    EXPECT_EQ(Eval("failed"), "yes");
    EXPECT_EQ(Eval("answer2"), "nil");
    // Each request removes its own scene object once answered.
    ASSERT_TRUE(RunUntil([&] { return velde::SceneObject::Find("HttpRequest") == nullptr; }));
}

// A length prefix the stream cannot be cut past (negative or above network.maxPacketSize)
// ends reading and is reported as a read error, "OnError" with code 33, so the scripts take
// their usual reconnect path (socket_connection_test covers the event); the script authors'
// stubs say so.
TEST(NetworkSocketStubs, OnErrorNamesTheRefusedStream) {
    // Needs neither an engine nor an App: a bare Lua state with the bindings registered is enough
    // to produce the stub text.
    velde::lua::State state;
    RegisterAllBindings(state);
    const velde::lua::ClassInfo* socket = state.FindClass("NetworkSocket");
    ASSERT_NE(socket, nullptr);
    const std::string stub = velde::lua::ClassStub(state, *socket);
    const size_t at = stub.find("OnError");
    ASSERT_NE(at, std::string::npos) << stub;
    // Takes up to 600 characters around the name, so the comment above the declaration is
    // included. The guard keeps the unsigned subtraction from wrapping: a match at 120 starts at
    // 0, one at 1000 starts at 700.
    const std::string around = stub.substr(at > 300 ? at - 300 : 0, 600);
    EXPECT_NE(around.find("length prefix"), std::string::npos) << around;
    EXPECT_NE(around.find("33"), std::string::npos) << around;
}

}  // namespace
}  // namespace Framework
