#pragma once
// The schema turned into Lua functions for one socket. After a schema load, every function
// whose name contains "rpc_server" becomes a Lua sender in the socket's name-space table;
// a received traffic packet calls the Lua function named like its schema function there.
// Both directions are reported to the global Lua function "OnProtocolCall" when it exists.
//
// Receiving inside a socket poll looks up per poll, not per packet: the name-space table and
// "OnProtocolCall" are resolved at the first packet of a poll and held until the poll ends
// (so a handler that replaces the name-space global or the hook takes effect from the next
// poll), and each function's name is a Lua string made once per schema function. The
// receiver itself is read from the table for every packet, so a script that replaces a
// handler function reaches the very next packet. Calls outside a poll look everything up.

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

    void SetNameSpace(std::string nameSpace);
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
    // What one poll resolved once (registry references in the main state).
    struct PollLookups {
        uint64_t serial = 0;
        bool valid = false;
        bool globals = false;         // the empty name space: the globals table
        int nameSpace = LUA_NOREF;    // the name-space table, or LUA_REFNIL when it is not one
        int hook = LUA_NOREF;         // "OnProtocolCall", or LUA_REFNIL when it is not a function
    };
    // References made once per main state: the traceback handler and each function's name.
    struct Receiver {
        const CfgOfFunc* func;
        int name;  // the function's name as a Lua string
    };
    struct StateLookups {
        uint64_t generation = 0;
        lua_State* L = nullptr;
        int traceback = LUA_NOREF;
        uint64_t schemaVersion = 0;
        std::unordered_map<int32_t, Receiver> receivers;
        const Receiver* last = nullptr;
    };

    // L is the main state or one of its threads; main the main state when the caller has it.
    StateLookups& StateFor(lua_State* L, lua_State* main = nullptr);
    // The schema function of the id with its name string, or null when the schema has none.
    const Receiver* FindReceiver(lua_State* L, StateLookups& state, int32_t id);
    const PollLookups* PollFor(lua_State* L, StateLookups& state);
    void ReleasePoll(lua_State* L);
    void ReleaseAll();
    // Pushes the receiver (or whatever the name space holds under the function's name);
    // false, with nothing pushed, when the name space is not a table.
    bool PushReceiver(lua_State* L, const PollLookups* poll, const Receiver& receiver);
    // Calls the hook on top of the stack with the name and argCount values after baseIndex;
    // what is left above them is the caller's to clear.
    void CallLogHook(lua_State* L, int handlerRef, std::string_view name, int argCount, int baseIndex);

    SocketConnection& _networkSocket;
    std::optional<std::string> _nameSpace;
    std::function<size_t()> _socketCount;
    static uint32_t _protocolIndex;
    PollLookups _poll;
    StateLookups _state;
};

}  // namespace Framework
