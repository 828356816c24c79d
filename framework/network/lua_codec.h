#pragma once
// Lua values <-> remote-call arguments by the schema, shared by the client protocol and the
// reference server. Encoding errors (a full buffer, a short packet, nesting beyond
// kMaxClassDepth, an array count the packet cannot hold) throw NetworkPackError; missing
// values are reported through `warn` and take their defaults.

#include <lua.hpp>

#include <functional>
#include <string>

#include "framework/network/network_pack.h"
#include "framework/network/network_protocol_base.h"

namespace Framework::LuaCodec {

using Warn = std::function<void(const std::string&)>;

constexpr int kMaxClassDepth = 32;
// An array of class values that read no bytes (a class without fields) holds an empty table
// per element; its count cannot be checked against the packet, so it is capped here. Arrays
// of types that read nothing and give no value become empty tables whatever their count.
constexpr int32_t kMaxEmptyElements = 65536;

// Packs the value on top of the stack as one value of the type and pops it.
void PackValue(lua_State* L, const NetworkProtocolBase& schema, NetworkPack& pack, int32_t type,
               int32_t classIndex, const std::string& name, const Warn& warn, int depth = 0);

// Packs the Lua values at stack slots first .. first + argList.size() - 2 as the function's
// arguments from the second on. False (nothing more written) when an array argument is not
// a table. The stack is left as it was.
bool PackArguments(lua_State* L, const NetworkProtocolBase& schema, const CfgOfFunc& func, NetworkPack& pack,
                   int first, const Warn& warn);

// Pushes one Lua value per argument from the second on, read at the cursor; returns how
// many values were pushed (types without an encoding push none). roomMade: the caller has
// made room on the stack for one value per argument (nested tables check their own).
int UnpackArguments(lua_State* L, const NetworkProtocolBase& schema, const CfgOfFunc& func, NetworkPack& pack,
                    bool roomMade = false);

// Number of Lua arguments a call of the function takes (the first schema argument is not one).
inline int LuaArgumentCount(const CfgOfFunc& func) {
    return func.argList.empty() ? 0 : static_cast<int>(func.argList.size()) - 1;
}

// A message handler for lua_pcall: the error text with a traceback.
int Traceback(lua_State* L);
// The error text on top of the stack (for logging), without popping it.
std::string ErrorText(lua_State* L);

}  // namespace Framework::LuaCodec
