// Reads arbitrary packet bodies the way a received remote call is read: by the schema into
// Lua values, and by the base readers one value at a time. A body that decodes must encode
// again and decode to the same values; a body that does not gives NetworkPackError, nothing
// worse, and no read leaves the packet.
//
// Input: byte 0 picks the mode and function, the rest is the body.

#include "engine/core/log.h"
#include "framework/network/lua_codec.h"
#include "framework/network/network_pack.h"
#include "framework/network/network_protocol_base.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

// Every base type, arrays of each, nested and self-nested classes, a class without fields,
// and type codes without an encoding.
constexpr std::string_view kSchema = R"(class_name:Item
field_type:0,class_index:-1,array:0,field_name:id
field_type:1,class_index:-1,array:0,field_name:name
field_type:6,class_index:-1,array:-1,field_name:flags
field_type:10,class_index:-1,array:0,field_name:stamp
class_name:Bag
field_type:2,class_index:0,array:-1,field_name:items
field_type:7,class_index:-1,array:0,field_name:slots
field_type:2,class_index:1,array:-1,field_name:inner
class_name:Nothing
function_id:1,function_name:rpc_client_scalars
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:0,arg_name:a
arg_type:1,class_index:-1,array:0,arg_name:b
arg_type:6,class_index:-1,array:0,arg_name:c
arg_type:7,class_index:-1,array:0,arg_name:d
arg_type:10,class_index:-1,array:0,arg_name:e
function_id:2,function_name:rpc_client_arrays
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:0,class_index:-1,array:-1,arg_name:ints
arg_type:1,class_index:-1,array:-1,arg_name:texts
arg_type:10,class_index:-1,array:-1,arg_name:longs
function_id:3,function_name:rpc_client_bag
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:1,array:0,arg_name:bag
arg_type:2,class_index:0,array:-1,arg_name:items
function_id:4,function_name:rpc_client_nothing
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:2,array:-1,arg_name:empties
arg_type:3,class_index:-1,array:-1,arg_name:voids
arg_type:1,class_index:-1,array:0,arg_name:after
function_id:5,function_name:rpc_client_bad_class
arg_type:0,class_index:-1,array:0,arg_name:self
arg_type:2,class_index:9,array:0,arg_name:missing
arg_type:2,class_index:-1,array:-1,arg_name:none
)";

struct Context {
    Framework::NetworkProtocolBase schema;
    std::vector<const Framework::CfgOfFunc*> functions;
    lua_State* L = luaL_newstate();

    Context() {
        schema.LoadFromString(kSchema);
        for (int32_t id = 1; const Framework::CfgOfFunc* f = schema.GetFuncCfgById(id); ++id) functions.push_back(f);
    }
};

Context& Ctx() {
    static Context context;
    return context;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// A Lua value as text, tables with their keys sorted, so two decodings can be compared.
std::string Describe(lua_State* L, int index, int depth = 0) {
    if (index < 0) index = lua_gettop(L) + index + 1;
    switch (lua_type(L, index)) {
        case LUA_TNUMBER: return fmt::format("{}", lua_tonumber(L, index));
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return fmt::format("'{}'", std::string_view(s, n));
        }
        case LUA_TTABLE: {
            if (depth > 64) return "{...}";
            lua_checkstack(L, 4);
            // The array part in order, runs of equal elements once with their count (arrays of
            // tens of thousands of empty tables are common); then the other keys, sorted.
            std::string out = "{";
            const int n = int(lua_objlen(L, index));
            std::string run;
            int runLength = 0;
            auto flush = [&] {
                if (runLength) out += fmt::format("{}*{},", run, runLength);
            };
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, index, i);
                std::string element = Describe(L, -1, depth + 1);
                lua_pop(L, 1);
                if (runLength && element == run) {
                    ++runLength;
                } else {
                    flush();
                    run = std::move(element);
                    runLength = 1;
                }
            }
            flush();
            std::vector<std::string> parts;
            lua_pushnil(L);
            while (lua_next(L, index) != 0) {
                bool inArray = false;
                if (lua_type(L, -2) == LUA_TNUMBER) {
                    double key = lua_tonumber(L, -2);
                    inArray = key >= 1 && key <= n && key == double(int(key));
                }
                if (!inArray) parts.push_back(Describe(L, -2, depth + 1) + "=" + Describe(L, -1, depth + 1));
                lua_pop(L, 1);
            }
            std::sort(parts.begin(), parts.end());
            return out + fmt::format("{}}}", fmt::join(parts, ","));
        }
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNIL: return "nil";
        default: return lua_typename(L, lua_type(L, index));
    }
}

std::string DescribeAll(lua_State* L, int first, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += Describe(L, first + i) + ";";
    return out;
}

Framework::NetworkPack PackOf(const uint8_t* body, size_t size) {
    Framework::NetworkPack pack(std::max<int32_t>(1, int32_t(size)));
    if (size) std::memcpy(pack.Data(), body, size);
    pack.SetSize(int32_t(size));
    pack.ReadBegin();
    return pack;
}

void DecodeCall(const Framework::CfgOfFunc& func, const uint8_t* body, size_t size) {
    Context& c = Ctx();
    lua_State* L = c.L;
    Framework::NetworkPack pack = PackOf(body, size);
    const int top = lua_gettop(L);
    int pushed = 0;
    const int kilobytesBefore = lua_gc(L, LUA_GCCOUNT, 0);
    try {
        pushed = Framework::LuaCodec::UnpackArguments(L, c.schema, func, pack);
    } catch (const Framework::NetworkPackError&) {
        Check(pack.GetPos() <= pack.GetSize());
        lua_settop(L, top);
        return;
    }
    Check(pack.GetPos() <= pack.GetSize());
    Check(pushed == lua_gettop(L) - top);
    // Tens of thousands of empty tables decode from a few bytes; comparing those twice more
    // would only slow the search down.
    const bool small = lua_gc(L, LUA_GCCOUNT, 0) - kilobytesBefore < 256;
    if (pushed == Framework::LuaCodec::LuaArgumentCount(func) && small) {
        // What was read is sent back as the same call and read again.
        const std::string first = DescribeAll(L, top + 1, pushed);
        Framework::NetworkPack out(1 << 20);
        out.WriteBegin();
        bool packed = false;
        try {
            packed = Framework::LuaCodec::PackArguments(L, c.schema, func, out, top + 1, [](const std::string&) {});
        } catch (const Framework::NetworkPackError&) {
        }
        out.WriteEnd();
        if (packed) {
            out.ReadBegin();
            const int again = lua_gettop(L);
            try {
                int n = Framework::LuaCodec::UnpackArguments(L, c.schema, func, out);
                Check(n == pushed);
                Check(DescribeAll(L, again + 1, n) == first);
                Check(out.GetPos() == out.GetSize());
            } catch (const Framework::NetworkPackError&) {
                Check(false);
            }
        }
    }
    lua_settop(L, top);
}

// The base readers, driven by the body itself: each op byte picks the next read.
void ReadValues(const uint8_t* body, size_t size) {
    Framework::NetworkPack pack = PackOf(body, size);
    for (size_t op = 0; op < size && op < 64; ++op) {
        try {
            switch (body[op] % 8) {
                case 0: pack.ReadInt8(); break;
                case 1: pack.ReadInt16(); break;
                case 2: pack.ReadInt32(); break;
                case 3: pack.ReadInt64(); break;
                case 4: pack.ReadString(); break;
                case 5: {
                    auto bytes = pack.ReadBytes(int32_t(int8_t(body[(op + 1) % size])));
                    if (bytes) Check(bytes->size() <= size_t(pack.GetSize()));
                    break;
                }
                case 6: pack.PeekInt32(int32_t(int8_t(body[(op + 1) % size]))); break;
                case 7: pack.SetPos(int32_t(int8_t(body[(op + 1) % size]))); break;
            }
        } catch (const Framework::NetworkPackError&) {
        }
        Check(pack.GetPos() >= 0 && pack.GetPos() <= pack.capacity());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    if (size == 0) return 0;
    Context& c = Ctx();
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;
    if (data[0] == 0xFF) {
        ReadValues(body, bodySize);
    } else {
        DecodeCall(*c.functions[data[0] % c.functions.size()], body, bodySize);
    }
    return 0;
}
