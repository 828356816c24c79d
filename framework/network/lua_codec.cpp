/*
 * Converts between Lua values and the bytes of a NetworkPack, walking the schema's argument and
 * property lists in order. Packing works on a value at the top of the stack and pops it; unpacking
 * pushes what it reads. Arrays travel as a 32-bit count followed by their elements, and classes as
 * their fields in schema order without names, so both sides need the same schema. Recursion
 * carries a depth that limits nesting. The stack is balanced on normal return, while an exception
 * leaves it as it stood at the throw.
 */
#include "framework/network/lua_codec.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace Framework::LuaCodec {

namespace {

using Base = NetworkProtocolBase;

// Lua numbers are doubles; out-of-range values saturate instead of converting undefined.
int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    // As a double this literal rounds up to 2^63, one past the largest int64_t, so the comparison
    // has to include equality: casting 2^63 itself would be undefined. An input of 1e19 gives the
    // maximum.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

void PackBaseType(lua_State* L, NetworkPack& pack, int32_t dataType, const std::string& dataName,
                  const Warn& warn) {
    if (dataType == Base::NetworkDataTypeString) {
        // lua_isstring also accepts numbers, so 5 is written as the text "5". lua_tolstring
        // converts the stack slot in place, which is harmless here because the slot holds a pushed
        // copy, not the caller's value.
        if (lua_isstring(L, -1)) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            pack.WriteString(std::string_view(text, length));
        } else {
            warn(fmt::format("String Argument [{0}] Not Found, Use Empty String.", dataName));
            // The empty string is still written, so the fields after it stay at the positions the
            // reader expects.
            pack.WriteString({});
        }
    } else if (dataType == Base::NetworkDataTypeInt || dataType == Base::NetworkDataTypeInt8 ||
               dataType == Base::NetworkDataTypeInt16 || dataType == Base::NetworkDataTypeInt64) {
        int64_t value = 0;
        // Numeric strings pass this test too, so "12" is packed as 12. Anything else packs as zero
        // after the warning.
        if (lua_isnumber(L, -1)) {
            value = TruncateToInt64(lua_tonumber(L, -1));
        } else {
            warn(fmt::format("Number Argument [{0}] Not Found, Use Zero.", dataName));
        }
        switch (dataType) {
            case Base::NetworkDataTypeInt: pack.WriteInt32(value); break;
            case Base::NetworkDataTypeInt8: pack.WriteInt8(value); break;
            case Base::NetworkDataTypeInt16: pack.WriteInt16(value); break;
            default: pack.WriteInt64(value); break;
        }
    }
    // Popped for every type code, including unknown ones that wrote nothing, because callers count
    // on the value being gone.
    lua_pop(L, 1);
}

void PackClass(lua_State* L, const NetworkProtocolBase& schema, NetworkPack& pack, int32_t classIndex,
               const Warn& warn, int depth) {
    // An unknown class or a value that is not a table writes no bytes and gives no warning; the
    // value is still popped.
    const CfgOfClass* cls = schema.GetClassCfgByIndex(classIndex);
    if (!cls || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (depth > kMaxClassDepth)
        throw NetworkPackError(fmt::format("Class {0} nested deeper than {1}", cls->name, kMaxClassDepth));
    if (!lua_checkstack(L, 4)) throw NetworkPackError("Lua stack exhausted while packing");
    // An absolute index is needed, since the pushes below move the top and a relative index would
    // point elsewhere.
    const int table = lua_gettop(L);
    for (const auto& prop : cls->propList) {
        lua_getfield(L, table, prop.propName.c_str());
        if (prop.IsArray()) {
            if (!lua_istable(L, -1)) {
                lua_pop(L, 1);
                break;  // the remaining fields of this class contribute no bytes
            }
            const int array = lua_gettop(L);
            const int length = static_cast<int>(lua_objlen(L, array));
            pack.WriteInt32(length);
            for (int i = 1; i <= length; ++i) {
                lua_rawgeti(L, array, i);
                // PackValue pops the element again, so the array is back on top for the next
                // round.
                PackValue(L, schema, pack, prop.propType, prop.classIndex, prop.propName, warn, depth + 1);
            }
            lua_pop(L, 1);
        } else {
            PackValue(L, schema, pack, prop.propType, prop.classIndex, prop.propName, warn, depth + 1);
        }
    }
    // Removes the class table and whatever lies above it, so the stack ends one lower whether the
    // loop ran through or stopped early.
    lua_settop(L, table - 1);
}

// Declared ahead because arrays and values unpack each other recursively.
int UnpackValue(lua_State* L, const NetworkProtocolBase& schema, NetworkPack& pack, int32_t type, int32_t classIndex,
                int depth);

// Whether one value of the type reads at least one byte: base types do, a class does when one
// of its fields does (an array field reads its count); unknown codes and missing classes read
// nothing.
bool TakesBytes(const NetworkProtocolBase& schema, int32_t type, int32_t classIndex, int depth) {
    switch (type) {
        case Base::NetworkDataTypeInt:
        case Base::NetworkDataTypeInt8:
        case Base::NetworkDataTypeInt16:
        case Base::NetworkDataTypeInt64:
        case Base::NetworkDataTypeString: return true;
        case Base::NetworkDataTypeClass: {
            const CfgOfClass* cls = schema.GetClassCfgByIndex(classIndex);
            if (!cls) return false;
            // Deeper than this the unpacker refuses the packet anyway.
            if (depth > kMaxClassDepth) return true;
            for (const auto& prop : cls->propList)
                if (prop.IsArray() || TakesBytes(schema, prop.propType, prop.classIndex, depth + 1)) return true;
            return false;
        }
        default: return false;
    }
}

void UnpackArray(lua_State* L, const NetworkProtocolBase& schema, NetworkPack& pack, int32_t type, int32_t classIndex,
                 int depth) {
    // A zero or negative count yields an empty table, so the script finds a table in either case.
    const int32_t count = pack.ReadInt32();
    if (count <= 0) {
        lua_createtable(L, 0, 0);
        return;
    }
    if (TakesBytes(schema, type, classIndex, depth)) {
        // Every element takes at least one byte, so a count beyond the rest of the packet is
        // a damaged packet, not a reason to loop or allocate that much.
        if (count > pack.GetSize() - pack.GetPos())
            throw NetworkPackError(fmt::format("Array count {0} exceeds the {1} bytes left in the packet", count,
                                               pack.GetSize() - pack.GetPos()));
    } else if (type != Base::NetworkDataTypeClass || !schema.GetClassCfgByIndex(classIndex)) {
        // Elements that read nothing and give no value: the table has no entries to fill.
        lua_createtable(L, 0, 0);
        // Returning here skips the loop, so even a count of a million costs nothing.
        return;
    } else if (count > kMaxEmptyElements) {
        throw NetworkPackError(
            fmt::format("Array count {0} of elements that take no bytes exceeds {1}", count, kMaxEmptyElements));
    }
    if (!lua_checkstack(L, 3)) throw NetworkPackError("Lua stack exhausted while unpacking");
    // The count has passed one of the limits above, so sizing the table by it is bounded.
    lua_createtable(L, count, 0);
    for (int32_t i = 1; i <= count; ++i)
        if (UnpackValue(L, schema, pack, type, classIndex, depth + 1) > 0) lua_rawseti(L, -2, i);
}

int UnpackValue(lua_State* L, const NetworkProtocolBase& schema, NetworkPack& pack, int32_t type, int32_t classIndex,
                int depth) {
    // The caller made room for this value; tables check for their own contents.
    switch (type) {
        case Base::NetworkDataTypeInt: lua_pushnumber(L, pack.ReadInt32()); return 1;
        case Base::NetworkDataTypeInt8: lua_pushnumber(L, pack.ReadInt8()); return 1;
        case Base::NetworkDataTypeInt16: lua_pushnumber(L, pack.ReadInt16()); return 1;
        // A double holds integers exactly up to 2^53; beyond that the value is rounded, so
        // 9007199254740993 reaches the script as 9007199254740992.
        case Base::NetworkDataTypeInt64: lua_pushnumber(L, static_cast<double>(pack.ReadInt64())); return 1;
        case Base::NetworkDataTypeString: {
            // Straight from the packet: Lua copies the bytes into its own string.
            const std::string_view text = pack.ReadStringView();
            // Passing the length keeps zero bytes inside the text.
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }
        case Base::NetworkDataTypeClass: {
            const CfgOfClass* cls = schema.GetClassCfgByIndex(classIndex);
            // Zero tells the caller that nothing was pushed, so it must not store a field or an
            // element.
            if (!cls) return 0;
            if (depth > kMaxClassDepth)
                throw NetworkPackError(fmt::format("Class {0} nested deeper than {1}", cls->name, kMaxClassDepth));
            if (!lua_checkstack(L, 3)) throw NetworkPackError("Lua stack exhausted while unpacking");
            lua_createtable(L, 0, static_cast<int>(cls->propList.size()));
            for (const auto& prop : cls->propList) {
                // UnpackArray pushes one table whenever it returns, so the preset 1 holds for
                // array fields; single values report their own count.
                int pushed = 1;
                if (prop.IsArray())
                    UnpackArray(L, schema, pack, prop.propType, prop.classIndex, depth);
                else
                    pushed = UnpackValue(L, schema, pack, prop.propType, prop.classIndex, depth + 1);
                if (pushed > 0) lua_setfield(L, -2, prop.propName.c_str());
            }
            return 1;
        }
        default: return 0;
    }
}

}  // namespace

void PackValue(lua_State* L, const NetworkProtocolBase& schema, NetworkPack& pack, int32_t type, int32_t classIndex,
               const std::string& name, const Warn& warn, int depth) {
    if (type == Base::NetworkDataTypeClass)
        PackClass(L, schema, pack, classIndex, warn, depth);
    else
        PackBaseType(L, pack, type, name, warn);
}

bool PackArguments(lua_State* L, const NetworkProtocolBase& schema, const CfgOfFunc& func, NetworkPack& pack,
                   int first, const Warn& warn) {
    const int top = lua_gettop(L);
    const int count = LuaArgumentCount(func);
    if (!lua_checkstack(L, 4)) throw NetworkPackError("Lua stack exhausted while packing");
    for (int k = 1; k <= count; ++k) {
        // Entry 0 of the schema list is not a Lua argument, hence the offset: with first = 3, k =
        // 2 packs argList[2] from slot 4.
        const auto& arg = func.argList[static_cast<size_t>(k)];
        const int slot = first + k - 1;
        if (arg.IsArray()) {
            if (!lua_istable(L, slot)) {
                // Arguments before this one are already in the pack when false is returned.
                lua_settop(L, top);
                return false;
            }
            const int length = static_cast<int>(lua_objlen(L, slot));
            pack.WriteInt32(length);
            for (int i = 1; i <= length; ++i) {
                lua_rawgeti(L, slot, i);
                PackValue(L, schema, pack, arg.argType, arg.classIndex, arg.argName, warn);
            }
        } else {
            // A copy is pushed because PackValue pops its value and may convert it in place; the
            // caller's argument stays untouched.
            lua_pushvalue(L, slot);
            PackValue(L, schema, pack, arg.argType, arg.classIndex, arg.argName, warn);
        }
    }
    lua_settop(L, top);
    return true;
}

int UnpackArguments(lua_State* L, const NetworkProtocolBase& schema, const CfgOfFunc& func, NetworkPack& pack,
                    bool roomMade) {
    const int top = lua_gettop(L);
    // One slot per argument, and room for the caller's call; nested tables check their own.
    if (!roomMade && !lua_checkstack(L, static_cast<int>(func.argList.size()) + 4))
        throw NetworkPackError("Lua stack exhausted while unpacking");
    // Starts at 1 to skip the first schema argument; an empty list runs no rounds.
    for (size_t k = 1; k < func.argList.size(); ++k) {
        const auto& arg = func.argList[k];
        if (arg.IsArray())
            UnpackArray(L, schema, pack, arg.argType, arg.classIndex, 0);
        else
            UnpackValue(L, schema, pack, arg.argType, arg.classIndex, 0);
    }
    // Counted from the stack, since a type without an encoding pushes nothing and later values
    // move up: int, unknown, string gives 2.
    return lua_gettop(L) - top;
}

int Traceback(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    // Level 1 starts the trace at the function that raised the error, leaving out this handler.
    luaL_traceback(L, L, message ? message : "(error object is not a string)", 1);
    return 1;
}

std::string ErrorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    // The text is copied, so the result stays valid after the caller pops the error.
    return text ? text : "(error object is not a string)";
}

}  // namespace Framework::LuaCodec
