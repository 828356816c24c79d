#pragma once
// The schema turned into Lua functions for one socket. After a schema load, every function
// whose name contains "rpc_server" becomes a Lua sender in the socket's name-space table;
// a received traffic packet calls the Lua function named like its schema function there.
// Both directions are reported to the global Lua function "OnProtocolCall" when it exists.

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/network/network_pack.h"
#include "framework/network/network_protocol_base.h"
#include "framework/network/socket_connection.h"

namespace Framework {

class NetworkProtocol : public NetworkProtocolBase {
public:
    // The main Lua state (null while there is none); installed with the script bindings.
    using LuaStateGetter = std::function<lua_State*()>;
    static void SetMainLuaState(LuaStateGetter getter);
    static lua_State* MainLuaState();

    // socketCount tells the name-space warning how many sockets exist.
    NetworkProtocol(SocketConnection& socket, std::function<size_t()> socketCount = {});
    ~NetworkProtocol() override;
    NetworkProtocol(const NetworkProtocol&) = delete;
    NetworkProtocol& operator=(const NetworkProtocol&) = delete;

    void SetNameSpace(std::string nameSpace) { _nameSpace = std::move(nameSpace); }
    // The name space, or "" (the globals) with a warning when none was set.
    const std::string& GetNameSpace();

    // Packs a call of the function from the Lua arguments of CurluaState (else the main
    // state) into the socket's sending buffer; null when nothing may be sent.
    NetworkPack* PackNetworkPack(int32_t ptoId);
    // Unpacks a received call and runs its Lua function; false when it was not handled.
    bool UnpackNetworkPack(NetworkPack& netPack);
    // Calls "OnProtocolCall" with the function's name and argCount values above baseIndex.
    void LogProtocol(lua_State* L, int32_t ptoId, int argCount, int baseIndex);

    // The native function behind every sender (upvalues: socket id, function id).
    static int CallRpcServer(lua_State* L);
    // The protocol of a live socket by id, or null.
    static NetworkProtocol* FindBySocketId(int32_t socketId);

    lua_State* CurluaState = nullptr;

protected:
    void OnPtoCfgLoaded() override;

private:
    SocketConnection& _networkSocket;
    std::optional<std::string> _nameSpace;
    std::function<size_t()> _socketCount;
    static uint32_t _protocolIndex;
};

}  // namespace Framework
