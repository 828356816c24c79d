// Game-server connections for the scripts: the network manager, its sockets, and the two
// state enumerations.
#include "framework/network/network_lua.h"
#include "framework/network/network_manager.h"
#include "framework/network/network_socket.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/push.h"

namespace Framework {

namespace {

using velde::lua::Class;

// An empty tag type: it holds no data and gives Class a distinct C++ type under which to bind the
// table of constants.
struct SocketStateTable {};
struct SessionStateTable {};

void BindStates(velde::lua::State& state) {
    // The enumeration itself is the template argument, so no enumerator is listed by hand here.
    // The string is the name the scripts use.
    Class<SocketStateTable>(state, "SocketState").EnumConstants<SocketState>();
    Class<SessionStateTable>(state, "SessionState").EnumConstants<SessionState>();
}

// The quoted names are what scripts call, so a C++ member can be renamed freely while a changed
// string breaks the scripts that use it. GetSocket here is static and takes the numeric id; the
// manager's method of the same name takes the socket's name.
void BindSocket(velde::lua::State& state) {
    using S = NetworkSocket;
    Class<S>(state, "NetworkSocket")
        .Base<velde::Behaviour>()
        .Constant("defaultNetPackSize", S::defaultNetPackSize)
        .Constant("serverSignBuffSize", S::serverSignBuffSize)
        .Constant("clientVerifyBuffSize", S::clientVerifyBuffSize)
        .Constant("rc4KeyBuffSize", S::rc4KeyBuffSize)
        .Static("GetSocket", [](int32_t id) { return S::GetSocket(id); }, {"id"})
        .Property("Id", &S::Id, &S::Id)
        .Method("GetSocketState", &S::GetSocketState)
        .Method("GetSessionState", &S::GetSessionState)
        .Method("SetProtocolNameSpace", &S::SetProtocolNameSpace, {"nameSpace"})
        .Method("LoadProtocolFromPath", &S::LoadProtocolFromPath, {"assetPath"})
        .Method("LoadProtocolFromString", &S::LoadProtocolFromString, {"data"})
        .Method("Connect", &S::Connect, {"ip", "port"})
        .Method("ConnectHost", &S::ConnectHost, {"hostName", "port"})
        .Method("ConnectHostWithParseHost", &S::ConnectHostWithParseHost, {"hostName", "port"})
        .Method("Close", &S::Close)
        .Method("FastReconnect", &S::FastReconnect)
        .Method("Reconnect", &S::Reconnect, {"ip", "port"})
        .Method("ReconnectHost", &S::ReconnectHost, {"host", "port"})
        .Method("SendBytes", &S::SendBytes, {"bytes"})
        // Script events, for the stubs: methods the scripts define on the class table.
        .ScriptEvent("OnCreated", {}, "the socket was made")
        .ScriptEvent("OnConnected", {{"code", "integer"}, {"msg", "string"}}, "the transport is connected")
        .ScriptEvent("OnReady", {}, "the handshake is done; remote calls may be sent")
        .ScriptEvent("OnError", {{"code", "integer"}, {"msg", "string"}},
                     "the connection failed: refused, a failed read or write, or a stream refused at a "
                     "negative or too large length prefix (code 33, reading stops; close or reconnect)")
        .ScriptEvent("OnTimeout", {{"code", "integer"}, {"msg", "string"}}, "the connection timed out")
        .ScriptEvent("OnEOF", {{"code", "integer"}, {"msg", "string"}}, "the server closed the connection");
    // Declared as a global, not as an event on the class table, because the protocol code fetches
    // it with lua_getglobal and calls it with the function's name followed by the arguments. On
    // sending it runs after the argument count is checked and before packing, so a call that then
    // fails to pack has still been reported.
    state.DeclareGlobalEvent("OnProtocolCall", {{"name", "string"}, {"...", "any"}},
                             "every remote call sent or received, with its arguments");
}

void BindManager(velde::lua::State& state) {
    using M = NetworkManager;
    Class<M>(state, "NetworkManager")
        .Base<velde::Behaviour>()
        .Method("CreateSocket", &M::CreateSocket, {"socketName"})
        .Method("RemoveSocket", &M::RemoveSocket, {"socketName"})
        .Method("GetSocket", &M::GetSocket, {"socketName"})
        .Method("GetSocketsCount", &M::GetSocketsCount)
        // The game server's address as the deployment settings give it (keys stay native).
        .StaticProperty("serverHost",
                        [] { return velde::Settings::Current().Get<std::string>("network.serverHost", "127.0.0.1"); })
        .StaticProperty("serverPort", [] { return velde::Settings::Current().Get<int32_t>("network.serverPort", 0); });
}

}  // namespace

// The binders above are local to this file, so a newly added one reaches the scripts only once it
// is called here.
void RegisterNetworkBindings(velde::lua::State& state) {
    BindStates(state);
    BindSocket(state);
    BindManager(state);
}

}  // namespace Framework
