/*
 * Converts between Lua values and nlohmann::json and gives scripts both directions through one
 * global class. Decoding parses the text into a JSON tree and pushes that tree recursively;
 * encoding walks a Lua value into a JSON tree and dumps it. Two static chars matter only for their
 * addresses: one is the null value, the other the registry key of the metatable that marks arrays,
 * so both directions recognise the same marks. Registration stores that metatable and must run
 * before the functions are used. Errors caught here reach the script as nil and a message.
 */
#include "framework/base/json_lua.h"

#include "lua/binding.h"
#include "lua/state.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace Framework {

namespace {

using Json = nlohmann::json;

// Deeper text is refused rather than recursed into (the C stack is not the limit's to find).
constexpr int kMaxDepth = 512;

// The class the scripts see as "Json": statics only.
struct JsonModule {};

// Json.null: one light userdata, equal to itself only.
char kNullSentinel;
// The registry key of the array metatable.
char kArrayMetaKey;

// Leaves exactly one value on the stack: the marker table, or nil in a state where
// RegisterJsonBindings has not stored it.
void PushArrayMeta(lua_State* L) {
    lua_pushlightuserdata(L, &kArrayMetaKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

bool IsNull(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L, index) == &kNullSentinel;
}

// ---------------------------------------------------------------- decoding

void Push(lua_State* L, const Json& value, int depth) {
    // The outermost value has depth 0, so a value at depth 512 still passes and one at 513 throws;
    // Decode turns the throw into its error result.
    if (depth > kMaxDepth) throw std::runtime_error(fmt::format("nested deeper than {0} levels", kMaxDepth));
    // An open object keeps its table and the pending key on the stack while the child is pushed,
    // so deep nesting needs far more than the 20 slots Lua guarantees a C function.
    luaL_checkstack(L, 4, "Json.Decode");
    switch (value.type()) {
        case Json::value_t::null: lua_pushlightuserdata(L, &kNullSentinel); break;
        case Json::value_t::boolean: lua_pushboolean(L, value.get<bool>()); break;
        case Json::value_t::number_integer: lua_pushnumber(L, double(value.get<int64_t>())); break;
        case Json::value_t::number_unsigned: lua_pushnumber(L, double(value.get<uint64_t>())); break;
        case Json::value_t::number_float: lua_pushnumber(L, value.get<double>()); break;
        case Json::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            lua_pushlstring(L, s.data(), s.size());
            break;
        }
        case Json::value_t::array: {
            lua_createtable(L, int(value.size()), 0);
            int n = 0;
            for (const auto& element : value) {
                Push(L, element, depth + 1);
                // The counter rises before the store, so [10, 20] gives t[1] = 10 and t[2] = 20. A
                // null element arrives as the sentinel, not nil, and therefore leaves no hole in
                // the sequence.
                lua_rawseti(L, -2, ++n);
            }
            PushArrayMeta(L);
            lua_setmetatable(L, -2);
            break;
        }
        case Json::value_t::object: {
            lua_createtable(L, 0, int(value.size()));
            for (const auto& [key, element] : value.items()) {
                lua_pushlstring(L, key.data(), key.size());
                Push(L, element, depth + 1);
                lua_rawset(L, -3);
            }
            break;
        }
        default: lua_pushnil(L); break;  // binary values never come from text
    }
}

// "[json.exception.parse_error.101] parse error at line 1, column 9: syntax error ..." ->
// "line 1, column 9 (byte 9): syntax error ..."
std::string ParseErrorText(const Json::parse_error& e) {
    std::string what = e.what();
    constexpr std::string_view kAt = "parse error at ";
    size_t at = what.find(kAt);
    if (at == std::string::npos) return fmt::format("byte {0}: {1}", e.byte, what);
    std::string rest = what.substr(at + kAt.size());
    size_t colon = rest.find(": ");
    if (colon == std::string::npos) return rest;
    // The position text has no colon of its own, so the first ": " ends it. The tail is cut from
    // that colon on and brings its own separator.
    return fmt::format("{0} (byte {1}){2}", rest.substr(0, colon), e.byte, rest.substr(colon));
}

// Returns the number of results, as Lua expects: one value on success, nil and a message on
// failure. An error string that is still empty is what tells that parsing worked.
int Decode(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    std::string error;
    {
        Json value;
        try {
            value = Json::parse(text, text + length);
        } catch (const Json::parse_error& e) {
            error = ParseErrorText(e);
        }
        if (error.empty()) {
            try {
                Push(L, value, 0);
                return 1;
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
        }
    }
    // A Push that threw halfway leaves its unfinished tables on the stack. Returning 2 hands over
    // only the top two values, so they need no popping.
    lua_pushnil(L);
    lua_pushlstring(L, error.data(), error.size());
    return 2;
}

// ---------------------------------------------------------------- encoding

class Encoder {
public:
    explicit Encoder(lua_State* L) : L_(L) {}

    // Converts one stack value and, unless it throws, leaves the stack as it was. The where
    // argument is the path used in error texts and grows with each level, for example
    // "value.items[3]". The index is made absolute first because nested calls push values, which
    // would shift a relative one.
    Json Value(int index, const std::string& where) {
        index = AbsIndex(index);
        switch (lua_type(L_, index)) {
            case LUA_TNIL: return nullptr;
            case LUA_TBOOLEAN: return lua_toboolean(L_, index) != 0;
            case LUA_TNUMBER: return Number(lua_tonumber(L_, index), where);
            case LUA_TSTRING: {
                size_t n = 0;
                const char* s = lua_tolstring(L_, index, &n);
                return std::string(s, n);
            }
            case LUA_TTABLE: return Table(index, where);
            // The null sentinel is the one light userdata with a JSON form; others fall through to
            // the refusal.
            case LUA_TLIGHTUSERDATA:
                if (IsNull(L_, index)) return nullptr;
                [[fallthrough]];
            default:
                throw std::runtime_error(fmt::format("{0}: a {1} has no JSON form", Where(where),
                                                     lua_typename(L_, lua_type(L_, index))));
        }
    }

private:
    // Positive indices and pseudo-indices such as the registry pass unchanged. With five values on
    // the stack, -1 becomes 5 - 1 + 1 = 5.
    int AbsIndex(int index) const { return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L_) + index + 1; }

    static const std::string& Where(const std::string& where) { return where; }

    static Json Number(double v, const std::string& where) {
        // The library would dump NaN and infinities as null, so they are refused here instead of
        // being silently lost.
        if (!std::isfinite(v))
            throw std::runtime_error(fmt::format("{0}: {1} has no JSON form", Where(where), std::isnan(v) ? "NaN" : "an infinity"));
        // Whole values become integers so that 3.0 is written as 3, not 3.0. The bound lies just
        // under 2^63 (about 9.223e18), past which the cast to int64_t would be undefined; 1e19
        // therefore stays a double, as 2.5 does.
        if (v == std::floor(v) && std::fabs(v) < 9.2e18) return int64_t(v);
        return v;
    }

    // A table counts as an array if it carries the marker metatable, or if its keys are exactly
    // 1..n. Keys are distinct, so n positive whole keys whose maximum is n leave no gap: keys 1,
    // 2, 3 pass, while 1, 2, 4 give count 3 and maximum 4 and make an object. An empty table
    // without the marker is an object.
    bool IsArray(int index, size_t& length) {
        if (lua_getmetatable(L_, index)) {
            PushArrayMeta(L_);
            bool marked = lua_rawequal(L_, -1, -2);
            lua_pop(L_, 2);
            if (marked) {
                // The mark decides alone: other keys are not looked at, and a nil inside this
                // length is encoded as null.
                length = lua_objlen(L_, index);
                return true;
            }
        }
        size_t count = 0;
        double max = 0;
        bool positiveIntegers = true;
        lua_pushnil(L_);
        while (lua_next(L_, index)) {
            // Only the value is popped; lua_next needs the key left on top to find the next entry.
            lua_pop(L_, 1);
            ++count;
            if (positiveIntegers) {
                double k = lua_type(L_, -1) == LUA_TNUMBER ? lua_tonumber(L_, -1) : 0;
                if (k >= 1 && k == std::floor(k))
                    max = std::max(max, k);
                else
                    positiveIntegers = false;
            }
        }
        length = count;
        return count > 0 && positiveIntegers && max == double(count);
    }

    // Compares the table with those still open above it, not with all seen so far. A table that
    // two fields share is thus encoded twice, and only a real cycle is refused.
    Json Table(int index, const std::string& where) {
        const void* self = lua_topointer(L_, index);
        for (const void* open : path_)
            if (open == self) throw std::runtime_error(fmt::format("{0}: the table contains itself", Where(where)));
        if (path_.size() >= size_t(kMaxDepth))
            throw std::runtime_error(fmt::format("{0}: nested deeper than {1} levels", Where(where), kMaxDepth));
        luaL_checkstack(L_, 4, "Json.Encode");
        // Paired with the pop at the end. A throw skips that pop, which does no harm because
        // Encode makes a new Encoder for each call.
        path_.push_back(self);
        size_t length = 0;
        Json out;
        if (IsArray(index, length)) {
            out = Json::array();
            for (size_t i = 1; i <= length; ++i) {
                lua_rawgeti(L_, index, int(i));
                out.push_back(Value(-1, fmt::format("{0}[{1}]", where, i)));
                lua_pop(L_, 1);
            }
        } else {
            out = Json::object();
            lua_pushnil(L_);
            while (lua_next(L_, index)) {
                std::string key;
                if (lua_type(L_, -2) == LUA_TSTRING) {
                    size_t n = 0;
                    const char* s = lua_tolstring(L_, -2, &n);
                    key.assign(s, n);
                } else if (lua_type(L_, -2) == LUA_TNUMBER) {
                    // The key is read with lua_tonumber because lua_tolstring would turn it into a
                    // string in place and confuse lua_next. Key 1 becomes "1" and 2.5 becomes
                    // "2.5"; if the table also has the string key "1", both write the same field
                    // and the one visited later stays.
                    key = Number(lua_tonumber(L_, -2), where).dump();
                } else {
                    throw std::runtime_error(fmt::format("{0}: a {1} key cannot name a JSON object field", Where(where),
                                                         lua_typename(L_, lua_type(L_, -2))));
                }
                out[key] = Value(-1, where + "." + key);
                lua_pop(L_, 1);
            }
        }
        path_.pop_back();
        return out;
    }

    lua_State* L_;
    std::vector<const void*> path_;  // the tables being encoded, outermost first
};

int Encode(lua_State* L) {
    const bool pretty = lua_toboolean(L, 2) != 0;
    // The flag has been read, so the stack can be cut to the value alone. A call without arguments
    // gets a nil here and encodes as null.
    lua_settop(L, 1);
    std::string text, error;
    // The library's type_error does not derive from std::runtime_error, so it needs a handler of
    // its own beside the one for the Encoder's refusals.
    try {
        Json value = Encoder(L).Value(1, "value");
        text = value.dump(pretty ? 2 : -1);
    } catch (const Json::type_error&) {
        error = "text that is not UTF-8 cannot be written as JSON";  // the one type error dump raises
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    if (!error.empty()) {
        lua_pushnil(L);
        lua_pushlstring(L, error.data(), error.size());
        return 2;
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Json.Array(t): marks t as an array (so an empty one encodes as []) and returns it.
int MarkArray(lua_State* L) {
    // The mark is set on the caller's own table, not on a copy, and replaces a metatable it
    // already had.
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    PushArrayMeta(L);
    lua_setmetatable(L, 1);
    return 1;
}

}  // namespace

void RegisterJsonBindings(velde::lua::State& state) {
    lua_State* L = state.L();
    // The metatable has to be in the registry before PushArrayMeta is called further down, or the
    // ArrayMeta constant would be set to nil.
    lua_pushlightuserdata(L, &kArrayMetaKey);
    lua_newtable(L);
    lua_pushliteral(L, "JsonArray");
    lua_setfield(L, -2, "__name");
    lua_rawset(L, LUA_REGISTRYINDEX);

    velde::lua::Class<JsonModule>(state, "Json")
        .Raw("Decode", Decode, false, {{"text", "string"}}, "any, string?")
        .Raw("Encode", Encode, false, {{"value", "any"}, {"pretty", "boolean?"}}, "string?, string?")
        .Raw("Array", MarkArray, false, {{"t", "table"}}, "table")
        .Constant("null", 0)
        .Constant("ArrayMeta", 0);
    // The two constants are values no conversion makes: set them over the placeholders.
    lua_getglobal(L, "Json");
    lua_pushliteral(L, "null");
    lua_pushlightuserdata(L, &kNullSentinel);
    lua_rawset(L, -3);
    lua_pushliteral(L, "ArrayMeta");
    PushArrayMeta(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // The member records still describe the placeholder zeros, so their result types are replaced
    // to match the values now in the table.
    if (velde::lua::ClassInfo* info = state.FindClass("Json"))
        for (auto& member : info->members) {
            if (member.name == "null") member.result = nullptr, member.resultText = "lightuserdata";
            if (member.name == "ArrayMeta") member.result = nullptr, member.resultText = "table";
        }
}

}  // namespace Framework
