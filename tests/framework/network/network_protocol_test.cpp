/*
 * Checks the schema-driven bridge between Lua calls and network packets. Loading a schema puts a
 * sender for the rpc_server_ functions into the socket's name space. A sender packs its Lua
 * arguments by declared type behind a sequence number and an id, and a received packet is decoded
 * the same way and passed to the rpc_client_ function of that name space. Some tests call the
 * packer and the unpacker directly, others run against a fake server over an enciphered
 * connection. The sequence number is shared by all sockets of the process, so tests compare
 * differences, not fixed values.
 */
#include "framework/network/network_protocol.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/core/log.h"
#include "tests/framework/network/fake_server.h"
#include "tests/framework/network/protocol_lua_test.h"
#include "tests/framework/network/wire_bytes.h"

namespace Framework {
namespace {

using namespace velde::test;
using velde::LogCapture;
using velde::LogLevel;

// Class indexes follow the order of the lines: Pos 0, Unit 1, Node 2, Empty 3. Node's child has
// index 2 and so refers to Node itself, and Empty has no fields. Ids from 101 up are received
// calls, and the nocode and nothings arguments have a type that takes no bytes.
const char* kSchema = R"(class_name:Pos
field_type:0,class_index:-1,array:0,field_name:x
field_type:7,class_index:-1,array:0,field_name:y
class_name:Unit
field_type:1,class_index:-1,array:0,field_name:name
field_type:2,class_index:0,array:-1,field_name:path
field_type:0,class_index:-1,array:-1,field_name:hp
class_name:Node
field_type:0,class_index:-1,array:0,field_name:v
field_type:2,class_index:2,array:0,field_name:child
class_name:Empty
function_id:1,function_name:rpc_server_three
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:a
arg_type:1,class_index:-1,array:0,arg_name:b
function_id:2,function_name:rpc_server_types
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:6,class_index:-1,array:0,arg_name:i8
arg_type:7,class_index:-1,array:0,arg_name:i16
arg_type:10,class_index:-1,array:0,arg_name:i64
arg_type:1,class_index:-1,array:0,arg_name:s
function_id:3,function_name:rpc_server_unit
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:1,array:0,arg_name:unit
arg_type:0,class_index:-1,array:-1,arg_name:list
function_id:4,function_name:rpc_server_node
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:2,array:0,arg_name:node
function_id:101,function_name:rpc_client_three
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:a
arg_type:1,class_index:-1,array:0,arg_name:b
function_id:103,function_name:rpc_client_unit
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:1,array:0,arg_name:unit
arg_type:0,class_index:-1,array:-1,arg_name:list
arg_type:3,class_index:-1,array:0,arg_name:nocode
function_id:104,function_name:rpc_client_node
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:2,array:0,arg_name:node
function_id:105,function_name:rpc_client_missing
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:a
function_id:106,function_name:rpc_client_empty
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:3,class_index:-1,array:-1,arg_name:nothings
arg_type:2,class_index:3,array:-1,arg_name:empties
arg_type:0,class_index:-1,array:0,arg_name:after
)";

// Every call in both directions is counted in `calls`, as "name/argument count".
class LuaFixture : public ProtocolLuaTest {
protected:
    // The base setup comes first, because Run needs its Lua state. select('#', ...) also counts
    // nil arguments, which the length of a table built from them would not do reliably.
    void SetUp() override {
        ProtocolLuaTest::SetUp();
        Run("calls = {} function OnProtocolCall(name, ...) calls[#calls + 1] = name .. '/' .. select('#', ...) end");
    }
    // Packs a call with the Lua arguments `args` (an expression list); the body after the
    // sequence number and id, or "null".
    std::string Pack(NetworkProtocol& protocol, int32_t id, const std::string& args, int32_t* sequence = nullptr) {
        // Evaluating a return statement puts the arguments on the Lua stack just as a script's
        // call would. An empty list needs the bare keyword to give zero values.
        std::string code = "return " + args;
        if (args.empty()) code = "return";
        EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
        // LUA_MULTRET keeps all the results, so a wrong number of arguments reaches the packer
        // unchanged.
        lua_call(L, 0, LUA_MULTRET);
        const int top = lua_gettop(L);
        NetworkPack* pack = protocol.PackNetworkPack(id);
        EXPECT_EQ(lua_gettop(L), top) << "the packer leaves the arguments as they were";
        lua_settop(L, 0);
        if (!pack) return "null";
        // The sequence number is at offset 0 and the id at 4, so the body starts at offset 8.
        if (sequence) *sequence = pack->PeekInt32(0);
        EXPECT_EQ(pack->PeekInt32(4), id);
        return std::string(reinterpret_cast<const char*>(pack->Data()) + 8, static_cast<size_t>(pack->GetSize() - 8));
    }
};

using NetworkProtocolPacking = LuaFixture;

TEST_F(NetworkProtocolPacking, ValuesByDeclaredType) {
    SocketClient client;
    NetworkProtocol protocol(client.connection);
    protocol.SetNameSpace("");
    protocol.LoadFromString(kSchema);
    struct Case {
        int32_t id;
        std::string args, body, warning;
    };
    // An array is written as an int32 count followed by its elements, and a class as its fields in
    // schema order with no marker of its own. A class argument that is not a table therefore adds
    // nothing, and the zero in that row is the count of the following list. -7.9 is cut toward
    // zero to -7.
    const std::vector<Case> cases = {
        {1, "1, 'x'", Int32Bytes(1) + Text("x"), ""},
        {1, "nil, nil", Int32Bytes(0) + Text(""), "Number Argument [a] Not Found, Use Zero."},
        {1, "nil, {}", Int32Bytes(0) + Text(""), "String Argument [b] Not Found, Use Empty String."},
        {1, "'12', 5", Int32Bytes(12) + Text("5"), ""},
        {1, "-7.9, 2.5", Int32Bytes(-7) + Text("2.5"), ""},
        {1, "2^40, 'big'", Int32Bytes(0) + Text("big"), ""},  // low 32 bits of 2^40
        {2, "300, -2, 2^40, 'abc'", std::string("\x2C\xFE\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 11) + Text("abc"), ""},
        {3, "{name='u', path={{x=1, y=2}, {x=3, y=-1}}, hp={5, 6}}, {7}",
         Text("u") + Int32Bytes(2) + Int32Bytes(1) + std::string("\x02\x00", 2) + Int32Bytes(3) +
             std::string("\xFF\xFF", 2) + Int32Bytes(2) + Int32Bytes(5) + Int32Bytes(6) + Int32Bytes(1) + Int32Bytes(7),
         ""},
        // A non-table array field ends its class: the fields after it contribute no bytes.
        {3, "{name='u', path=5, hp={1}}, {}", Text("u") + Int32Bytes(0), ""},
        {3, "'not a table', {}", Int32Bytes(0), ""},
        {3, "{}, {}", Text("") + Int32Bytes(0), "String Argument [name] Not Found, Use Empty String."},
        {4, "{v=1, child={v=2}}", Int32Bytes(1) + Int32Bytes(2), ""},
    };
    // A capture per case keeps the warning of one case from satisfying the next.
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(Pack(protocol, c.id, c.args), c.body) << c.args;
        if (!c.warning.empty()) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.args;
        }
    }
}

// A refused call gives no packet at all, not a shortened one. Which failures are logged differs by
// kind, so the log is checked along with the result.
TEST_F(NetworkProtocolPacking, FailuresSendNothing) {
    SocketClient client;
    NetworkProtocol protocol(client.connection);
    protocol.SetNameSpace("");
    protocol.LoadFromString(kSchema);
    int32_t before = 0, after = 0;
    Pack(protocol, 1, "1, 'a'", &before);
    LogCapture log;
    EXPECT_EQ(Pack(protocol, 1, "1"), "null");
    // The message counts without self: the schema lists three arguments, so the script must pass
    // two.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "调用协议函数[rpc_server_three]参数数量不对, 需要2个，实际1个"));
    EXPECT_EQ(Pack(protocol, 1, "1, 'a', 3"), "null");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "调用协议函数[rpc_server_three]参数数量不对, 需要2个，实际3个"));
    // With the first call numbered n, the two refused ones took n + 1 and n + 2, which leaves n +
    // 3 for this one.
    Pack(protocol, 1, "1, 'a'", &after);
    EXPECT_EQ(after, before + 3);  // the refused calls used their sequence numbers

    // A top-level array argument that is not a table: dropped without a message.
    log.Clear();
    EXPECT_EQ(Pack(protocol, 3, "{}, 5"), "null");
    EXPECT_EQ(log.Count("Catch Exception"), 0u);
    EXPECT_EQ(Pack(protocol, 999, "1"), "null");

    // A call beyond the packet limit, and a table that contains itself.
    SocketClient small('a', 65536, 44);
    // The limit of 65536 bytes applies to the whole packet, header included.
    NetworkProtocol limited(small.connection);
    limited.SetNameSpace("Small");
    limited.LoadFromString(kSchema);
    EXPECT_EQ(Pack(limited, 1, "1, string.rep('x', 65536)"), "null");
    EXPECT_EQ(log.Count("Catch Exception When Pack Net Package! Id:1, Message:"), 1u);
    // 8 header bytes, 4 for the number, 4 for the text count and 65520 of text make exactly 65536.
    // The helper returns the body without the header, hence 8 + 65520 here.
    EXPECT_EQ(Pack(limited, 1, "1, string.rep('x', 65520)").size(), 8u + 65520) << "the largest call that fits";
    // Packing follows child into the same table again and again, so it can end only by running
    // into a limit. That has to surface as a caught, logged error and not as endless recursion.
    Run("loop = {v = 1} loop.child = loop");
    EXPECT_EQ(Pack(protocol, 4, "loop"), "null");
    EXPECT_EQ(log.Count("Catch Exception When Pack Net Package! Id:4, Message:"), 1u);
    EXPECT_EQ(lua_gettop(L), 0);
}

// A call larger than the usual 32 KiB sending buffer goes out whole, enciphered like any
// other, and the calls after it go on in the same keystream.
TEST_F(NetworkProtocolPacking, CallsBeyondTheUsualBufferAreSent) {
    auto keys = ServerKeys('a');
    FakeServer server;
    std::vector<std::string> bodies;
    // The server side fills bodies and the test waits on this atomic counter. It is raised after
    // the body has been stored, so a count of 3 means that all three are there.
    std::atomic<int> received{0};
    server.Serve([&](FakeConnection& c) {
        if (!c.Handshake(*keys)) return;
        for (int i = 0; i < 3; ++i) {
            bodies.push_back(c.ReadTrafficPacket().value_or(""));
            ++received;
        }
        c.WaitForClose();
    });
    ProtocolClient client('a', 45, "Big", kSchema);
    ASSERT_TRUE(client.ConnectTo(server));
    ASSERT_TRUE(client.WaitReady());
    LogCapture log;
    // The small call sits between two oversized ones, to show that a change of buffer neither
    // reorders the calls nor disturbs the keystream.
    Run("Big.rpc_server_three(1, string.rep('x', 40000)) Big.rpc_server_three(2, 'small') "
        "Big.rpc_server_three(3, string.rep('y', 3000000))");
    EXPECT_EQ(log.Count("Catch Exception"), 0u);
    ASSERT_TRUE(client.PollUntil([&] { return received == 3; }));
    // The server side waits for the connection to close, so closing has to come before Join, or
    // Join would not return.
    client.connection.Close();
    server.Join();
    ASSERT_EQ(bodies.size(), 3u);
    // The first four bytes are the sequence number, which depends on what was packed earlier in
    // the process, so they are left out. Comparing inside EXPECT_TRUE keeps a mismatch from
    // printing the whole text.
    EXPECT_TRUE(bodies[0].substr(4) == Int32Bytes(1) + Int32Bytes(1) + Text(std::string(40000, 'x')));
    EXPECT_EQ(bodies[1].substr(4), Int32Bytes(1) + Int32Bytes(2) + Text("small"));
    EXPECT_TRUE(bodies[2].substr(4) == Int32Bytes(1) + Int32Bytes(3) + Text(std::string(3000000, 'y')));
    // The sending buffer is back to its usual size for the next call.
    EXPECT_EQ(client.connection.NewSendingNetPack(0).capacity(), SocketConnection::defaultNetPackSize);
}

TEST_F(NetworkProtocolPacking, SendersGoIntoTheNameSpace) {
    SocketClient a('a', 1 << 24, 41), b('a', 1 << 24, 42), c('a', 1 << 24, 43);
    // The third protocol gets a callback that reports 3 sockets, the number quoted in the warning
    // below, and is given no name space.
    NetworkProtocol pa(a.connection), pb(b.connection), pc(c.connection, [] { return size_t(3); });
    pa.SetNameSpace("ProtoA");
    pb.SetNameSpace("ProtoB");
    // Made before the schema is loaded, to show that senders are added to an existing table
    // without replacing it.
    Run("ProtoB = {keep = true}");
    pa.LoadFromString(kSchema);
    pb.LoadFromString(kSchema);
    EXPECT_EQ(Eval("type(ProtoA.rpc_server_three)"), "function");
    // Only the rpc_server_ functions get senders. The rpc_client_ names are left for the scripts
    // to define.
    EXPECT_EQ(Eval("type(ProtoA.rpc_client_three)"), "nil");
    EXPECT_EQ(Eval("tostring(ProtoB.keep) .. type(ProtoB.rpc_server_unit)"), "truefunction");
    EXPECT_EQ(Eval("tostring(ProtoA.rpc_server_three ~= ProtoB.rpc_server_three)"), "true");
    // Has to be checked before the third protocol loads, since that one writes its senders into
    // the global table.
    EXPECT_EQ(Eval("type(rpc_server_three)"), "nil");
    LogCapture log;
    pc.LoadFromString(kSchema);
    EXPECT_EQ(Eval("type(rpc_server_three)"), "function");
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "socket[test]没有设置协议函数的名字空间，将会默认使用全局名字空间_G。注意如果存在多个socket"
                             "（当前3个），这样会导致协议函数相互覆盖。第2个socket开始应该调用SetProtocolNameSpace函数设置名字空间。"));
    // Not in traffic: the sender refuses.
    Run("ProtoA.rpc_server_three(1, 'x')");
    // The function exists as soon as the schema is loaded, but a call before the session is in
    // traffic is logged and dropped.
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "发送协议失败，网络连接尚未校验通过。socket id:41, 协议号:1。请在lua脚本的Socket.OnReady回调后发送协议。"));
}

using NetworkProtocolDispatch = LuaFixture;

TEST_F(NetworkProtocolDispatch, ReceivedCallsReachTheirLuaFunctions) {
    SocketClient client;
    NetworkProtocol protocol(client.connection);
    protocol.SetNameSpace("Game");
    protocol.LoadFromString(kSchema);
    Run(R"(function Game.rpc_client_unit(unit, list, extra)
             got = unit.name .. ':' .. #unit.path .. ':' .. unit.path[2].y .. ':' .. table.concat(unit.hp, ',') ..
                   ':' .. #list .. ':' .. tostring(extra)
           end
           function Game.rpc_client_three(a, b) error('boom ' .. b) end
           function Game.rpc_client_node(node) got = node.v .. '/' .. tostring(node.child) end)");
    // A received packet begins with the id and, unlike a sent one, has no sequence number. The
    // block is exactly as large as the body, and the returned owner lives until the end of the
    // full expression, so *packet(...) can be passed straight to the call.
    auto packet = [](const std::string& body) {
        auto pack = std::make_unique<NetworkPack>(static_cast<int32_t>(body.size()));
        pack->WriteBytes(body.data(), body.size());
        pack->WriteEnd();
        return pack;
    };
    LogCapture log;
    // Read in schema order: name "u", two path points (1, 2) and (3, -1), hp with count -4, then
    // list with count 0. The negative count gives an empty table, and the trailing bytes are
    // ignored.
    auto unit = packet(Int32Bytes(103) + Text("u") + Int32Bytes(2) + Int32Bytes(1) + std::string("\x02\x00", 2) +
                       Int32Bytes(3) + std::string("\xFF\xFF", 2) + Int32Bytes(-4) + Int32Bytes(0) + "trailing");
    EXPECT_TRUE(protocol.UnpackNetworkPack(*unit));
    EXPECT_EQ(Eval("got"), "u:2:-1::0:nil");
    // The argument without an encoding is not passed on, not even as nil, so the function gets two
    // arguments and extra is nil.
    EXPECT_EQ(Eval("calls[#calls]"), "rpc_client_unit/2");

    // An error inside the script's function is logged under that function's name, and the packet
    // still counts as handled.
    EXPECT_TRUE(protocol.UnpackNetworkPack(*packet(Int32Bytes(101) + Int32Bytes(5) + Text("bad"))));
    bool scriptError = false;
    for (const auto& e : log.entries())
        scriptError |= e.message.rfind("Script error on rpc_client_three, ", 0) == 0 && e.message.find("boom bad") != std::string::npos;
    EXPECT_TRUE(scriptError);

    struct Case {
        std::string body, message;
    };
    // In order: an unknown id, a function no script defined, a text count of 100 with two bytes
    // left, an array count far beyond the packet, and a packet too short to hold an id, which is
    // reported as id 0.
    const std::vector<Case> failures = {
        {Int32Bytes(999), "警告：协议号[999]不存在。"},
        {Int32Bytes(105) + Int32Bytes(1), "警告：协议函数[rpc_client_missing]不存在。"},
        {Int32Bytes(101) + Int32Bytes(5) + Int32Bytes(100) + "ab", "Catch Exception When Unpack Net Package! Id:101, Message:"},
        {Int32Bytes(103) + Text("u") + Int32Bytes(0x7FFFFFFF), "Catch Exception When Unpack Net Package! Id:103, Message:"},
        {"ab", "Catch Exception When Unpack Net Package! Id:0, Message:"},
    };
    for (const auto& f : failures) {
        log.Clear();
        EXPECT_FALSE(protocol.UnpackNetworkPack(*packet(f.body))) << f.message;
        EXPECT_EQ(log.Count(f.message), 1u) << f.message;
        // Each failure must leave the Lua stack empty. Leftover values would pile up with every
        // bad packet.
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // The call to a missing function is still reported.
    EXPECT_EQ(Eval("calls[#calls]"), "rpc_client_missing/1");

    // Arrays of elements that read no bytes: a type without an encoding gives a table with
    // no entries, a class without fields an empty table per element; the count is not held
    // against the bytes left.
    Run("function Game.rpc_client_empty(nothings, empties, after) "
        "got = type(nothings) .. #nothings .. ',' .. #empties .. ',' .. type(empties[5]) .. ',' .. after end");
    log.Clear();
    // After the id come the two counts and the last number with nothing between them, since
    // neither kind of element takes bytes. The closing 7 shows that the reader stayed aligned.
    EXPECT_TRUE(protocol.UnpackNetworkPack(*packet(Int32Bytes(106) + Int32Bytes(5) + Int32Bytes(5) + Int32Bytes(7))));
    EXPECT_EQ(Eval("got"), "table0,5,table,7");
    // The huge count is harmless for nothings, because its elements add no table entries.
    EXPECT_TRUE(protocol.UnpackNetworkPack(*packet(Int32Bytes(106) + Int32Bytes(0x7FFFFFFF) + Int32Bytes(0) + Int32Bytes(8))));
    EXPECT_EQ(Eval("got"), "table0,0,nil,8");
    EXPECT_EQ(log.Count("Catch Exception"), 0u);
    // Empty tables cost memory: their count has a cap of its own.
    EXPECT_FALSE(protocol.UnpackNetworkPack(*packet(Int32Bytes(106) + Int32Bytes(0) + Int32Bytes(0x7FFFFFFF) + Int32Bytes(9))));
    EXPECT_EQ(log.Count("Catch Exception When Unpack Net Package! Id:106, Message:Array count 2147483647 of elements "
                        "that take no bytes exceeds 65536"),
              1u);

    // A class that contains itself nests only as deep as the packet: deeper is refused.
    std::string deep = Int32Bytes(104);
    // Each level reads a number and then always a child, so the data has no way to end the
    // nesting. After the hundredth number the next read finds the packet empty.
    for (int i = 0; i < 100; ++i) deep += Int32Bytes(i);
    EXPECT_FALSE(protocol.UnpackNetworkPack(*packet(deep)));
    EXPECT_EQ(lua_gettop(L), 0);

    // A failing OnProtocolCall is logged; the call still reaches its function.
    Run("function OnProtocolCall(name) error('log fault') end function Game.rpc_client_three(a, b) got = a .. b end");
    log.Clear();
    EXPECT_TRUE(protocol.UnpackNetworkPack(*packet(Int32Bytes(101) + Int32Bytes(9) + Text("ok"))));
    EXPECT_EQ(Eval("got"), "9ok");
    EXPECT_EQ(log.Count("Log protocol error, rpc_client_three, "), 1u);

    // With a number where the name space table should be, the call is refused without a log entry,
    // so the caller learns of it only from the result.
    Run("Game = 5");
    log.Clear();
    EXPECT_FALSE(protocol.UnpackNetworkPack(*packet(Int32Bytes(101) + Int32Bytes(5) + Text("x"))));
    EXPECT_EQ(log.entries().size(), 0u);
}

TEST_F(NetworkProtocolDispatch, TwoSocketsWithTheirOwnNameSpacesAndKeys) {
    auto keysA = ServerKeys('a'), keysB = ServerKeys('b');
    FakeServer serverA, serverB;
    std::string bodyA, bodyB;
    // Builds the handler for one server. The keys and the body are captured by reference and must
    // outlive the server, which holds because Join is called before the test ends. The reply is
    // copied, since the parameter is gone once this returns.
    auto serve = [](const RSACryptoService& keys, std::string& body, int32_t key, const std::string& reply) {
        return [&keys, &body, key, reply](FakeConnection& c) {
            if (!c.Handshake(keys, key)) return;
            // The reply is sent only after a call has been read, so each client must have sent its
            // own before it can receive.
            body = c.ReadTrafficPacket().value_or("");
            c.SendPacket(reply);
            c.WaitForClose();
        };
    };
    serverA.Serve(serve(*keysA, bodyA, 0x0A0A0A0A, Int32Bytes(101) + Int32Bytes(11) + Text("from A")));
    serverB.Serve(serve(*keysB, bodyB, 0x0B0B0B0B, Int32Bytes(101) + Int32Bytes(22) + Text("from B")));
    ProtocolClient a('a', 51, "A", kSchema), b('b', 52, "B", kSchema);
    Run("got = {} function A.rpc_client_three(n, s) got[#got + 1] = 'A' .. n .. s end "
        "function B.rpc_client_three(n, s) got[#got + 1] = 'B' .. n .. s end");
    ASSERT_TRUE(a.ConnectTo(serverA));
    ASSERT_TRUE(b.ConnectTo(serverB));
    // PollUntil drives the first connection only, so the second is polled inside the condition.
    // Without that, it would never finish its handshake.
    auto both = [&](const std::function<bool()>& done) {
        return a.PollUntil([&] {
            b.connection.Poll();
            return done();
        });
    };
    // Both sessions must be in traffic before the senders are used, because a sender refuses until
    // then.
    ASSERT_TRUE(both([&] {
        return a.connection.GetSessionState() == SessionState::Traffic &&
               b.connection.GetSessionState() == SessionState::Traffic;
    }));
    Run("A.rpc_server_three(1, 'to A') B.rpc_server_three(2, 'to B')");
    ASSERT_TRUE(both([&] { return Eval("#got") == "2"; }));
    // The sockets are independent, so either answer may arrive first. What matters is that each
    // one reached the function in its own name space.
    EXPECT_EQ(Eval("table.concat(got, ',')") == "A11from A,B22from B" || Eval("table.concat(got, ',')") == "B22from B,A11from A", true);
    a.connection.Close();
    b.connection.Close();
    serverA.Join();
    serverB.Join();
    // 8 header bytes, 4 for the number, and a count of 4 plus the 4 characters of "to A".
    ASSERT_EQ(bodyA.size(), 8u + 4 + 8);
    EXPECT_EQ(bodyA.substr(4), Int32Bytes(1) + Int32Bytes(1) + Text("to A"));
    EXPECT_EQ(bodyB.substr(4), Int32Bytes(1) + Int32Bytes(2) + Text("to B"));
    // One process-wide sequence: B's call came right after A's.
    EXPECT_EQ(static_cast<uint8_t>(bodyB[0]), static_cast<uint8_t>(bodyA[0]) + 1);
}

}  // namespace
}  // namespace Framework
