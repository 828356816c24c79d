/*
 * Carries remote calls between Lua scripts and a socket's packets. Once a schema is loaded,
 * functions whose names contain "rpc_server" are registered as Lua closures; calling one checks
 * the session, packs the arguments into the socket's sending buffer and sends it. A received body
 * is routed by its leading id to the Lua function of that name, which is called with the unpacked
 * arguments. Both directions show the call to the global OnProtocolCall hook beforehand. Cached
 * registry references belong to one main state, and a shared generation count tells each protocol
 * when to forget them.
 */
#include "framework/network/network_protocol.h"

#include <unordered_map>

#include "engine/core/log.h"
#include "framework/network/lua_codec.h"
#include "lua/stack_guard.h"

namespace Framework {

using velde::Log;

// One counter for all sockets. It is raised before each packet's arguments are checked, so a
// failed pack leaves a gap in the numbers.
uint32_t NetworkProtocol::_protocolIndex = 0;

namespace {

NetworkProtocol::LuaStateGetter& MainStateGetter() {
    static NetworkProtocol::LuaStateGetter getter;
    return getter;
}

// Changes whenever another main state is installed: references made in an earlier one are
// forgotten, never used or released in a state they do not belong to.
uint64_t& MainStateGeneration() {
    static uint64_t generation = 1;
    return generation;
}

// Senders in Lua keep a socket id and look it up here instead of holding a pointer, so a closure
// that outlives its protocol finds nothing and does nothing.
std::unordered_map<int32_t, NetworkProtocol*>& Registry() {
    static std::unordered_map<int32_t, NetworkProtocol*> registry;
    return registry;
}

const LuaCodec::Warn& WarnToLog() {
    static const LuaCodec::Warn warn = [](const std::string& message) { Log::Warning(message); };
    return warn;
}

using velde::lua::StackRestore;

// Sets the protocol's packing state for one call; cleared on every way out, a Lua error
// unwinding through the packer included.
class PackingState {
public:
    // The slot is a member of the protocol, which must outlive this object. While it is null,
    // PackNetworkPack falls back to the main state.
    PackingState(lua_State*& slot, lua_State* L) : slot_(slot) { slot_ = L; }
    ~PackingState() { slot_ = nullptr; }
    PackingState(const PackingState&) = delete;
    PackingState& operator=(const PackingState&) = delete;

private:
    lua_State*& slot_;
};

}  // namespace

void NetworkProtocol::SetMainLuaState(LuaStateGetter getter) {
    MainStateGetter() = std::move(getter);
    // Raising the count makes StateFor in every protocol drop its cached references at the next
    // use.
    ++MainStateGeneration();
}

// The getter is asked each time, so the result may change between calls, and it is null before a
// getter is installed.
lua_State* NetworkProtocol::MainLuaState() { return MainStateGetter() ? MainStateGetter()() : nullptr; }

NetworkProtocol::NetworkProtocol(SocketConnection& socket, std::function<size_t()> socketCount)
    : _networkSocket(socket), _socketCount(std::move(socketCount)) {
    // A later protocol with the same socket id replaces the earlier entry.
    Registry()[socket.id()] = this;
}

NetworkProtocol::~NetworkProtocol() {
    ReleaseAll();
    auto it = Registry().find(_networkSocket.id());
    // The entry may by now belong to a newer protocol with the same id, which must stay
    // registered.
    if (it != Registry().end() && it->second == this) Registry().erase(it);
}

NetworkProtocol* NetworkProtocol::FindBySocketId(int32_t socketId) {
    auto it = Registry().find(socketId);
    return it == Registry().end() ? nullptr : it->second;
}

void NetworkProtocol::SetNameSpace(std::string nameSpace) {
    _nameSpace = std::move(nameSpace);
    // The old references are kept until PollFor releases them on its next refill.
    _poll.valid = false;
}

NetworkProtocol::StateLookups& NetworkProtocol::StateFor(lua_State* L, lua_State* main) {
    // L may be a thread of the main state (a sender called from a coroutine); the references
    // live in the registry all its threads share.
    if (!main) main = MainLuaState();
    if (!main) main = L;
    // Registry references are plain integers, so using one in another state would fetch or free an
    // unrelated value there.
    if (_state.generation != MainStateGeneration() || _state.L != main) {
        // Made in a state that is gone (or another one): forgotten, not released.
        _state = StateLookups{};
        _poll = PollLookups{};
        _state.generation = MainStateGeneration();
        _state.L = main;
    }
    if (_state.traceback == LUA_NOREF) {
        lua_pushcfunction(L, LuaCodec::Traceback);
        _state.traceback = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return _state;
}

void NetworkProtocol::ReleasePoll(lua_State* L) {
    // LUA_NOREF stands for nothing looked up yet, LUA_REFNIL for looked up and found unusable;
    // neither has a registry slot to give back.
    for (int* ref : {&_poll.nameSpace, &_poll.hook}) {
        if (*ref != LUA_NOREF && *ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, *ref);
        *ref = LUA_NOREF;
    }
    _poll.valid = false;
}

void NetworkProtocol::ReleaseAll() {
    lua_State* L = MainLuaState();
    // References are given back only to the state they were made in. In any other case they are
    // left alone, as that state may already be closed.
    if (!L || _state.generation != MainStateGeneration() || _state.L != L) return;
    ReleasePoll(L);
    if (_state.traceback != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, _state.traceback);
    for (const auto& [id, receiver] : _state.receivers) luaL_unref(L, LUA_REGISTRYINDEX, receiver.name);
    _state = StateLookups{};
}

// Looks up the name space table and the log hook once per poll, told apart by the socket's poll
// serial. A script that replaces either during a poll is noticed from the next one. Outside a poll
// the result is null and callers look both up afresh.
const NetworkProtocol::PollLookups* NetworkProtocol::PollFor(lua_State* L, StateLookups&) {
    if (!_networkSocket.polling()) return nullptr;
    if (_poll.valid && _poll.serial == _networkSocket.pollSerial()) return &_poll;
    ReleasePoll(L);
    const std::string& nameSpace = GetNameSpace();
    _poll.globals = nameSpace.empty();
    if (!_poll.globals) {
        lua_getglobal(L, nameSpace.c_str());
        if (lua_istable(L, -1)) {
            // luaL_ref pops the table, so this branch leaves the stack as balanced as the one that
            // pops by hand.
            _poll.nameSpace = luaL_ref(L, LUA_REGISTRYINDEX);
        } else {
            lua_pop(L, 1);
            _poll.nameSpace = LUA_REFNIL;
        }
    }
    lua_getglobal(L, "OnProtocolCall");
    if (lua_isfunction(L, -1)) {
        _poll.hook = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
        lua_pop(L, 1);
        _poll.hook = LUA_REFNIL;
    }
    _poll.serial = _networkSocket.pollSerial();
    _poll.valid = true;
    return &_poll;
}

const NetworkProtocol::Receiver* NetworkProtocol::FindReceiver(lua_State* L, StateLookups& state, int32_t id) {
    // Receivers point into the schema's function records, so a new schema version makes them all
    // stale. Their name references are released before the map is cleared, and the last-found
    // pointer goes too because it points into that map.
    if (state.schemaVersion != schemaVersion()) {
        for (const auto& [key, receiver] : state.receivers) luaL_unref(L, LUA_REGISTRYINDEX, receiver.name);
        state.receivers.clear();
        state.last = nullptr;
        state.schemaVersion = schemaVersion();
    }
    // Calls of one kind often come in runs: the last one found is tried first.
    if (state.last && state.last->func->id == id) return state.last;
    auto it = state.receivers.find(id);
    if (it != state.receivers.end()) return state.last = &it->second;
    const CfgOfFunc* func = GetFuncCfgById(id);
    if (!func) return nullptr;
    // The name is kept as a Lua string in the registry, so later calls push it by reference
    // instead of building it again from its characters.
    lua_pushlstring(L, func->name.data(), func->name.size());
    const int name = luaL_ref(L, LUA_REGISTRYINDEX);
    return state.last = &state.receivers.emplace(id, Receiver{func, name}).first->second;
}

// False means the name space is not a table and nothing was left on the stack. True means that
// some value is on top, perhaps nil, so the caller must still test for a function. In the cached
// name space case the table is left beneath it as well.
bool NetworkProtocol::PushReceiver(lua_State* L, const PollLookups* poll, const Receiver& receiver) {
    if (!poll) {
        const std::string& nameSpace = GetNameSpace();
        if (nameSpace.empty()) {
            lua_getglobal(L, receiver.func->name.c_str());
            return true;
        }
        lua_getglobal(L, nameSpace.c_str());
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_getfield(L, -1, receiver.func->name.c_str());
        lua_remove(L, -2);
        return true;
    }
    if (poll->globals) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, receiver.name);
        // This replaces the name on the stack with the global of that name. The function itself is
        // not cached, so one redefined by a script takes effect at the next call.
        lua_gettable(L, LUA_GLOBALSINDEX);
        return true;
    }
    if (poll->nameSpace == LUA_REFNIL) return false;
    // The table stays below the receiver: the call takes the receiver and what follows it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, poll->nameSpace);
    lua_rawgeti(L, LUA_REGISTRYINDEX, receiver.name);
    lua_gettable(L, -2);
    return true;
}

const std::string& NetworkProtocol::GetNameSpace() {
    if (!_nameSpace) {
        // Storing an empty name makes the warning appear once. A name space set to empty on
        // purpose counts as set and gives no warning.
        _nameSpace = std::string();
        Log::Warning(
            "socket[{0}]没有设置协议函数的名字空间，将会默认使用全局名字空间_G。注意如果存在多个socket（当前{1}个），"
            "这样会导致协议函数相互覆盖。第2个socket开始应该调用SetProtocolNameSpace函数设置名字空间。",
            _networkSocket.name(), _socketCount ? _socketCount() : 1);
    }
    return *_nameSpace;
}

void NetworkProtocol::OnPtoCfgLoaded() {
    lua_State* L = MainLuaState();
    if (!L) return;
    StackRestore restore(L);
    const std::string& nameSpace = GetNameSpace();
    // Each sender is a C closure with two upvalues, the socket id and the function id, so
    // CallRpcServer serves them all. Without a name space they become globals, and a second socket
    // using the same schema would overwrite those of the first.
    for (const auto& [id, func] : funcMapById()) {
        if (func->name.find("rpc_server") == std::string::npos) continue;
        if (nameSpace.empty()) {
            lua_pushnumber(L, _networkSocket.id());
            lua_pushnumber(L, id);
            lua_pushcclosure(L, CallRpcServer, 2);
            lua_setglobal(L, func->name.c_str());
            continue;
        }
        lua_getglobal(L, nameSpace.c_str());
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            // The new table is duplicated because lua_setglobal pops one copy; the other stays for
            // the code below. The next function then finds the table already there.
            lua_pushvalue(L, -1);
            lua_setglobal(L, nameSpace.c_str());
        }
        if (!lua_istable(L, -1)) {
            Log::Error("Protocol name space [{0}] is not a table; senders not registered.", nameSpace);
            // Every sender goes to the same table, so there is no point in trying the rest; the
            // guard clears the stack.
            return;
        }
        lua_pushnumber(L, _networkSocket.id());
        lua_pushnumber(L, id);
        lua_pushcclosure(L, CallRpcServer, 2);
        lua_setfield(L, -2, func->name.c_str());
        lua_pop(L, 1);
    }
}

// The script gets no return value in any case, so a refused or failed send does not show in the
// calling code. Nothing is sent unless the session is in the Traffic state.
int NetworkProtocol::CallRpcServer(lua_State* L) {
    const auto socketId = static_cast<int32_t>(lua_tonumber(L, lua_upvalueindex(1)));
    const auto ptoId = static_cast<int32_t>(lua_tonumber(L, lua_upvalueindex(2)));
    NetworkProtocol* protocol = FindBySocketId(socketId);
    if (!protocol) return 0;
    SocketConnection& socket = protocol->_networkSocket;
    if (socket.GetSessionState() != SessionState::Traffic) {
        Log::Error(
            "发送协议失败，网络连接尚未校验通过。socket id:{0}, 协议号:{1}。请在lua脚本的Socket.OnReady回调后发送协议。",
            socketId, ptoId);
        return 0;
    }
    NetworkPack* pack = nullptr;
    {
        // The scope ends before the package is sent, so the caller's state is set only while its
        // arguments are being packed.
        PackingState packing(protocol->CurluaState, L);
        pack = protocol->PackNetworkPack(ptoId);
    }
    if (pack) {
        socket.SendPackage(*pack);
        Log::Info("socket[{0}]发送协议[{1}]，协议包大小[{2}]", socketId, ptoId, pack->GetSize());
    }
    return 0;
}

NetworkPack* NetworkProtocol::PackNetworkPack(int32_t ptoId) {
    const CfgOfFunc* func = GetFuncCfgById(ptoId);
    if (!func) return nullptr;
    lua_State* L = CurluaState ? CurluaState : MainLuaState();
    if (!L) return nullptr;
    // Taken before anything is pushed: in a call from Lua the stack then holds exactly the
    // arguments.
    const int given = lua_gettop(L);
    StackRestore restore(L);
    NetworkPack& pack = _networkSocket.NewSendingNetPack(0);
    try {
        // The body begins with the running index in bytes 0 to 3 and the function id in bytes 4 to
        // 7; the arguments follow from byte 8.
        pack.SetPos(0);
        pack.WriteInt32(static_cast<int32_t>(++_protocolIndex));
        pack.WriteInt32(ptoId);
        const int required = LuaCodec::LuaArgumentCount(*func);
        if (given != required) {
            Log::Error("调用协议函数[{0}]参数数量不对, 需要{1}个，实际{2}个", func->name, required, given);
            return nullptr;
        }
        // Base 0 because the arguments sit at stack positions 1 to given.
        LogProtocol(L, ptoId, given, 0);
        if (!LuaCodec::PackArguments(L, *this, *func, pack, 1, WarnToLog())) return nullptr;
        // Fixes the packet's size at the last byte written; until then it does not cover the new
        // contents.
        pack.SetSize(pack.GetPos());
        return &pack;
    } catch (const std::exception& e) {
        Log::Error("Catch Exception When Pack Net Package! Id:{0}, Message:{1}", ptoId, e.what());
        return nullptr;
    }
}

bool NetworkProtocol::UnpackNetworkPack(NetworkPack& netPack) {
    lua_State* L = MainLuaState();
    int32_t ptoId = 0;
    try {
        netPack.ReadBegin();
        // A received body starts directly with the function id, without the running index that a
        // sent one has in front.
        ptoId = netPack.ReadInt32();
    } catch (const std::exception& e) {
        Log::Error("Catch Exception When Unpack Net Package! Id:{0}, Message:{1}", ptoId, e.what());
        return false;
    }
    // Without a Lua state nothing can be delivered, but an unknown id is still reported.
    if (!L) {
        if (!GetFuncCfgById(ptoId)) Log::Warning("警告：协议号[{0}]不存在。", ptoId);
        return false;
    }
    StackRestore restore(L);
    StateLookups& state = StateFor(L, L);
    const Receiver* receiver = FindReceiver(L, state, ptoId);
    if (!receiver) {
        Log::Warning("警告：协议号[{0}]不存在。", ptoId);
        return false;
    }
    const CfgOfFunc& func = *receiver->func;
    try {
        const PollLookups* poll = PollFor(L, state);
        // Room for the handler, the name space, the receiver and the call's arguments.
        if (!lua_checkstack(L, static_cast<int>(func.argList.size()) + 8))
            throw NetworkPackError("Lua stack exhausted while unpacking");
        // The traceback function must lie below the function being called. From an empty stack,
        // with a cached name space, it is at 1, the table at 2, the receiver at 3 and the
        // arguments from 4, so base is 3 and handler is 1.
        lua_rawgeti(L, LUA_REGISTRYINDEX, state.traceback);
        const int handler = lua_gettop(L);
        if (!PushReceiver(L, poll, *receiver)) return false;
        const bool hasTarget = lua_isfunction(L, -1);
        if (!hasTarget) Log::Warning("警告：协议函数[{0}]不存在。", func.name);
        const int base = lua_gettop(L);
        // Unpacked even when no receiver function exists, so that the hook still sees the call.
        const int count = LuaCodec::UnpackArguments(L, *this, func, netPack, /*roomMade=*/true);
        if (poll) {
            if (poll->hook != LUA_REFNIL) {
                const int top = lua_gettop(L);
                lua_rawgeti(L, LUA_REGISTRYINDEX, poll->hook);
                CallLogHook(L, state.traceback, func.name, count, base);
                // Drops whatever the hook call left, so the receiver's arguments are on top again
                // for lua_pcall.
                lua_settop(L, top);
            }
        } else {
            LogProtocol(L, ptoId, count, base);
        }
        if (!hasTarget) return false;
        if (lua_pcall(L, count, 0, handler) != 0) {
            // The handler may have loaded another schema: the name is looked up again.
            const CfgOfFunc* called = GetFuncCfgById(ptoId);
            Log::Error("Script error on {0}, {1}", called ? called->name : std::to_string(ptoId), LuaCodec::ErrorText(L));
        }
        // True means the call was delivered, even if the script function raised an error; that
        // error is only logged.
        return true;
    } catch (const std::exception& e) {
        Log::Error("Catch Exception When Unpack Net Package! Id:{0}, Message:{1}", ptoId, e.what());
        return false;
    }
}

// Serves the sending side and calls received outside a poll. The arguments are those at baseIndex
// + 1 and up, and they stay in place.
void NetworkProtocol::LogProtocol(lua_State* L, int32_t ptoId, int argCount, int baseIndex) {
    StackRestore restore(L);
    lua_getglobal(L, "OnProtocolCall");
    if (!lua_isfunction(L, -1)) return;
    const CfgOfFunc* func = GetFuncCfgById(ptoId);
    // Kept in a local of its own because the view passed below would otherwise point to a
    // temporary that is gone.
    const std::string unnamed = func ? std::string() : std::to_string(ptoId);
    CallLogHook(L, StateFor(L).traceback, func ? std::string_view(func->name) : std::string_view(unnamed), argCount,
                baseIndex);
}

void NetworkProtocol::CallLogHook(lua_State* L, int handlerRef, std::string_view name, int argCount, int baseIndex) {
    // The hook is on top; the caller restores the stack.
    if (!lua_checkstack(L, argCount + 3)) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
    lua_insert(L, -2);
    // With the hook at 6, the traceback is pushed at 7 and moved beneath it: the traceback is then
    // at 6 and the hook at 7, so the top minus one gives 6.
    const int handler = lua_gettop(L) - 1;
    lua_pushlstring(L, name.data(), name.size());
    // Copies are pushed, because lua_pcall consumes what it is given and the originals are still
    // needed for packing or for the receiver.
    for (int i = 1; i <= argCount; ++i) lua_pushvalue(L, baseIndex + i);
    if (lua_pcall(L, argCount + 1, 0, handler) != 0) Log::Error("Log protocol error, {0}, {1}", name, LuaCodec::ErrorText(L));
}

}  // namespace Framework
