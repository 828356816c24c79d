// Parses arbitrary text as a protocol schema, then decodes a small packet with every function
// it defines: no crash, no hang, and what the maps hold agrees with itself.

#include "engine/core/log.h"
#include "framework/network/lua_codec.h"
#include "framework/network/network_pack.h"
#include "framework/network/network_protocol_base.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

lua_State* State() {
    static lua_State* L = luaL_newstate();
    return L;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A body of int32 ones: every count is 1, so arrays and class fields nest as deep as the
// schema lets them.
void Decode(const Framework::NetworkProtocolBase& schema, const Framework::CfgOfFunc& func) {
    lua_State* L = State();
    Framework::NetworkPack pack(512);
    for (int32_t i = 0; i + 4 <= pack.capacity(); i += 4) {
        const uint8_t one[4] = {1, 0, 0, 0};
        std::memcpy(pack.Data() + i, one, 4);
    }
    pack.SetSize(pack.capacity());
    pack.ReadBegin();
    try {
        int pushed = Framework::LuaCodec::UnpackArguments(L, schema, func, pack);
        Check(pushed >= 0 && pushed <= Framework::LuaCodec::LuaArgumentCount(func));
        Check(pack.GetPos() <= pack.GetSize());
    } catch (const Framework::NetworkPackError&) {
    }
    lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Framework::NetworkProtocolBase schema;
    try {
        Check(schema.LoadFromString(text).size() == 32);
    } catch (const Framework::SchemaError&) {
        // What was parsed before the bad line stays; it is decoded all the same.
    }
    for (const auto& [id, func] : schema.funcMapById()) {
        Check(func->hasId && func->id == id && schema.GetFuncCfgById(id) == func.get());
    }
    size_t decoded = 0;
    for (const auto& [name, func] : schema.funcMapByName()) {
        Check(func->name == name);
        if (decoded++ < 64) Decode(schema, *func);
    }
    for (int32_t i = -1; i <= int32_t(schema.allClass().size()); ++i) {
        const Framework::CfgOfClass* cfg = schema.GetClassCfgByIndex(i);
        Check((cfg != nullptr) == (i >= 0 && size_t(i) < schema.allClass().size()));
    }
    return 0;
}
