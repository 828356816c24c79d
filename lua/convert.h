/*
 * Picks, at compile time, how each C++ type crosses the Lua stack, by choosing a Convert
 * specialization. Get reads an argument or raises, Push is expected to leave exactly one value,
 * and the container conversions count on that when they store elements. Vectors, maps and
 * optionals recurse into the Convert of their element, so nested types work without extra code.
 * Class instances travel as proxies instead: pushing goes through PushPointer or PushShared,
 * reading through CheckObject, and both look the class up in the State that owns L. The free Push
 * at the end chooses the right path for a value.
 */
#pragma once
// Conversions between Lua values and C++ values for bound functions.
//
// Convert<T> has Get(L, idx) (throws ArgError with a "bad argument" message), Push(L, v)
// and Name(state), the type name the annotation stubs print. Only binding .cpp files
// include this header.

#include "engine/core/object.h"
#include "lua/error.h"
#include "lua/proxy.h"
#include "lua/refs.h"
#include "lua/state.h"
#include "lua/value_types.h"

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace velde::lua {

// Matched only when no specialization fits. The unnamed second parameter is the slot the
// enable_if_t specializations below use to select whole families of types.
template <class T, class = void>
struct Convert {
    // Convertible tests for this name, so a specialization that declared it would count as
    // unsupported.
    static constexpr bool kUndefined = true;
};

// Lets Push tell a type with its own conversion from a plain class that has to go out as a proxy.
template <class T>
concept Convertible = !requires { Convert<T>::kUndefined; };

template <class T>
std::string TypeName(const State& state) {
    // An unsupported T fails to compile here, because the primary template has no Name.
    return Convert<T>::Name(state);
}

// ---------------------------------------------------------------- declared classes

// The declared class of T in the state running L; misuse (an undeclared class) is raised.
template <class T>
const ClassInfo* ClassOf(lua_State* L) {
    const ClassInfo* cls = State::From(L).FindClass(typeid(T));
    // A logic_error and not an ArgError: the vector conversion rewrites only ArgError, so this
    // message passes through it unchanged.
    if (!cls) throw std::logic_error(std::string("no script class declared for ") + typeid(T).name());
    return cls;
}

template <class T>
std::string DeclaredName(const State& state) {
    const ClassInfo* cls = state.FindClass(typeid(T));
    // Unlike ClassOf, an undeclared class is no error here; the stub shows "any" instead.
    return cls ? cls->name : "any";
}

// Pushes the object as its most derived declared class. A shared_ptr<Base> holding a Derived goes
// out as Derived if that class is declared with fromComplete, otherwise as Base.
template <class T>
void PushShared(lua_State* L, const std::shared_ptr<T>& object) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    using U = std::remove_const_t<T>;
    // Classes are looked up by their non-const type, so const and non-const pointers share one
    // script class.
    U* raw = const_cast<U*>(object.get());
    const ClassInfo* cls = nullptr;
    void* ptr = raw;
    const void* identity = raw;
    if constexpr (std::is_polymorphic_v<U>) {
        // Gives the address of the complete object. With multiple inheritance two base pointers to
        // one object can differ, but this identity is the same for both.
        identity = dynamic_cast<const void*>(raw);
        // For a polymorphic type, typeid of the dereferenced pointer is the runtime type, not U.
        if (const ClassInfo* exact = State::From(L).FindClass(typeid(*raw)); exact && exact->fromComplete) {
            cls = exact;
            // ptr has to match cls: fromComplete turns the complete object's address into one of
            // the exact class.
            ptr = exact->fromComplete(const_cast<void*>(identity));
        }
    }
    // ptr still equals raw on this path, which is the right address for U. Throws if U is
    // undeclared too.
    if (!cls) cls = ClassOf<U>(L);
    PushSharedObject(L, cls, ptr, std::const_pointer_cast<U>(object), identity);
}

// Sorts raw pointers by how their lifetime can be tracked: engine objects, then types that can
// produce their own shared_ptr. Other types are refused at compile time.
template <class T>
void PushPointer(lua_State* L, T* object) {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_base_of_v<velde::Object, U>) {
        // Null objects and a null class are both passed on as they are; neither is tested here.
        PushEngineObject(L, const_cast<U*>(object), State::From(L).FindClass(typeid(U)));
    } else if constexpr (requires(U* u) { u->shared_from_this(); }) {
        // The null test must come first, since shared_from_this is called on the object itself.
        if (!object) {
            lua_pushnil(L);
            return;
        }
        // The object must already be owned by a shared_ptr, or shared_from_this throws
        // bad_weak_ptr. The cast is needed when a base class supplies shared_from_this and returns
        // the base type.
        PushShared(L, std::static_pointer_cast<U>(const_cast<U*>(object)->shared_from_this()));
    } else {
        // Always false in this branch, but dependent on T, so it fires only when such a type is
        // really used.
        static_assert(std::is_base_of_v<velde::Object, U>,
                      "a raw pointer can reach Lua only for engine objects or shared_from_this types");
    }
}

// is_class keeps const char* and pointers to scalars out of this specialization.
template <class T>
struct Convert<T*, std::enable_if_t<std::is_class_v<T>>> {
    using U = std::remove_const_t<T>;
    // The cast from void* is right only for an address already adjusted to U, which is why U's own
    // class is passed to the check.
    static T* Get(lua_State* L, int idx) { return static_cast<U*>(CheckObject(L, idx, ClassOf<U>(L), true)); }
    static void Push(lua_State* L, T* object) { PushPointer(L, object); }
    static std::string Name(const State& state) { return DeclaredName<U>(state) + "|nil"; }
};

template <class T>
struct Convert<std::shared_ptr<T>> {
    using U = std::remove_const_t<T>;
    static std::shared_ptr<T> Get(lua_State* L, int idx) {
        auto* ptr = static_cast<U*>(CheckObject(L, idx, ClassOf<U>(L), true));
        // Must precede the next line: without an object there is no proxy to read keep from.
        if (!ptr) return nullptr;
        // The aliasing constructor shares ownership with the proxy's keep but points at ptr, so
        // the object outlives the proxy for as long as the caller holds the result.
        return std::shared_ptr<T>(ToProxy(L, idx)->keep, ptr);
    }
    static void Push(lua_State* L, const std::shared_ptr<T>& object) { PushShared(L, object); }
    static std::string Name(const State& state) { return DeclaredName<U>(state) + "|nil"; }
};

template <class T>
struct Convert<velde::Ref<T>> {
    // Goes through the raw pointer conversion, so it accepts and rejects the same arguments.
    static velde::Ref<T> Get(lua_State* L, int idx) { return velde::Ref<T>(Convert<T*>::Get(L, idx)); }
    static void Push(lua_State* L, const velde::Ref<T>& ref) { PushPointer(L, ref.get()); }
    static std::string Name(const State& state) { return DeclaredName<T>(state) + "|nil"; }
};

// ---------------------------------------------------------------- scalars and strings

template <>
struct Convert<bool> {
    static bool Get(lua_State* L, int idx) {
        if (lua_isboolean(L, idx)) return lua_toboolean(L, idx) != 0;
        // Nil or a missing argument counts as false, but Lua truthiness is not applied: the number
        // 1 or a string raises.
        if (lua_isnoneornil(L, idx)) return false;
        ThrowArgError(L, idx, "boolean");
    }
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static std::string Name(const State&) { return "boolean"; }
};

// One API call in the common case: lua_tonumber gives 0 for a non-number, and only then
// is the type asked.
inline lua_Number CheckNumber(lua_State* L, int idx) {
    lua_Number n = lua_tonumber(L, idx);
    // A real 0 or the string "0" passes the second test; nil or "abc" also reads as 0 but raises.
    if (n == 0 && !lua_isnumber(L, idx)) ThrowArgError(L, idx, "number");
    return n;
}

template <class T>
struct Convert<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    // Drops the fraction, then narrows without a range check: 3.9 gives 3, and 300 read as uint8_t
    // gives 44. The int64_t step makes -1 wrap to 4294967295 for uint32_t, where a direct
    // conversion from a negative double would be undefined.
    static T Get(lua_State* L, int idx) { return static_cast<T>(static_cast<int64_t>(CheckNumber(L, idx))); }
    // With a double as lua_Number, integers are exact only up to 2^53 in magnitude; larger ones
    // may be rounded.
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Name(const State&) { return "integer"; }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_enum_v<T>>> {
    static T Get(lua_State* L, int idx) {
        if (!lua_isnumber(L, idx)) ThrowArgError(L, idx, "number");
        // The number is not compared with the declared enumerators, so the caller can receive a
        // value that none of them has.
        return static_cast<T>(static_cast<int64_t>(lua_tonumber(L, idx)));
    }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Name(const State&) { return "integer"; }
};

template <class T>
struct Convert<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static T Get(lua_State* L, int idx) { return static_cast<T>(CheckNumber(L, idx)); }
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Name(const State&) { return "number"; }
};

// Numbers are accepted where strings are expected, as Lua's own library does.
inline std::string_view CheckString(lua_State* L, int idx) {
    int type = lua_type(L, idx);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) ThrowArgError(L, idx, "string");
    size_t length = 0;
    // lua_tolstring turns a number into a string in its own stack slot. A slot that lua_next still
    // needs as its key must therefore not be read this way.
    const char* text = lua_tolstring(L, idx, &length);
    return {text, length};
}

template <>
struct Convert<std::string> {
    static std::string Get(lua_State* L, int idx) { return std::string(CheckString(L, idx)); }
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Name(const State&) { return "string"; }
};

// A view into the Lua string, valid while the argument stays on the stack (the call).
template <>
struct Convert<std::string_view> {
    static std::string_view Get(lua_State* L, int idx) { return CheckString(L, idx); }
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Name(const State&) { return "string"; }
};

template <>
struct Convert<const char*> {
    // Lua ends its strings with a zero byte, so data() works as a C string, though a zero inside
    // the text ends it early. Nil raises here, even though Push writes nil for null.
    static const char* Get(lua_State* L, int idx) { return CheckString(L, idx).data(); }
    static void Push(lua_State* L, const char* v) {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
    static std::string Name(const State&) { return "string"; }
};

// Byte arrays are Lua strings.
template <>
struct Convert<std::vector<uint8_t>> {
    static std::vector<uint8_t> Get(lua_State* L, int idx) {
        std::string_view bytes = CheckString(L, idx);
        return {bytes.begin(), bytes.end()};
    }
    static void Push(lua_State* L, const std::vector<uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static std::string Name(const State&) { return "string"; }
};

// Arrays are Lua sequences.
template <class T>
struct Convert<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static std::vector<T> Get(lua_State* L, int idx) {
        if (!lua_istable(L, idx)) ThrowArgError(L, idx, "table");
        // Elements are pushed while reading, which would shift a relative index. With three values
        // on the stack, -1 becomes 3.
        idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        std::vector<T> out;
        size_t n = lua_objlen(L, idx);
        out.reserve(n);
        for (size_t i = 1; i <= n; ++i) {
            // Raw access: an __index metamethod on the table is not consulted.
            lua_rawgeti(L, idx, static_cast<int>(i));
            int top = lua_gettop(L);
            try {
                out.push_back(Convert<T>::Get(L, top));
            } catch (const ArgError&) {
                // Describe the element before popping it. For {1, {}} read as integers, the error
                // names element #2 and says integer was expected.
                std::string got = DescribeValue(L, top);
                lua_pop(L, 1);
                throw ArgError("bad element #" + std::to_string(i) + " (" + Convert<T>::Name(State::From(L)) +
                               " expected, got " + got + ")");
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            Convert<T>::Push(L, v[i]);
            // The element is on top and the table below it; index 0 in C++ becomes 1 in Lua.
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    }
    static std::string Name(const State& state) { return Convert<T>::Name(state) + "[]"; }
};

// String-keyed maps are Lua tables.
template <class V>
struct Convert<std::map<std::string, V>> {
    static std::map<std::string, V> Get(lua_State* L, int idx) {
        if (!lua_istable(L, idx)) ThrowArgError(L, idx, "table");
        idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
        std::map<std::string, V> out;
        lua_pushnil(L);
        while (lua_next(L, idx)) {
            // Entries with other key types are skipped. The test also protects the walk:
            // lua_tostring on a number key would change it in place and confuse lua_next.
            if (lua_type(L, -2) == LUA_TSTRING) {
                int top = lua_gettop(L);
                out.emplace(lua_tostring(L, -2), Convert<V>::Get(L, top));
            }
            // Removes the value only; the key stays for the next lua_next call.
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::map<std::string, V>& v) {
        lua_createtable(L, 0, static_cast<int>(v.size()));
        for (auto& [key, value] : v) {
            lua_pushlstring(L, key.data(), key.size());
            Convert<V>::Push(L, value);
            lua_rawset(L, -3);
        }
    }
    static std::string Name(const State& state) { return "table<string, " + Convert<V>::Name(state) + ">"; }
};

template <class T>
struct Convert<std::optional<T>> {
    static std::optional<T> Get(lua_State* L, int idx) {
        // Tested before the inner conversion, which may reject nil. It also keeps nil apart from
        // false for optional<bool>, where a plain bool reads both as false.
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return Convert<T>::Get(L, idx);
    }
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v)
            Convert<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
    static std::string Name(const State& state) { return Convert<T>::Name(state) + "|nil"; }
};

// ---------------------------------------------------------------- references

template <>
struct Convert<FunctionRef> {
    static FunctionRef Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return {};
        if (!lua_isfunction(L, idx)) ThrowArgError(L, idx, "function");
        return FunctionRef::FromStack(L, idx);
    }
    static void Push(lua_State* L, const FunctionRef& ref) {
        // An empty reference still has to fill its slot, or the values after it would move down
        // one place.
        if (!ref.Push(L)) lua_pushnil(L);
    }
    static std::string Name(const State&) { return "function"; }
};

template <>
struct Convert<TableRef> {
    static TableRef Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return {};
        if (!lua_istable(L, idx)) ThrowArgError(L, idx, "table");
        return TableRef::FromStack(L, idx);
    }
    static void Push(lua_State* L, const TableRef& ref) {
        if (!ref.Push(L)) lua_pushnil(L);
    }
    static std::string Name(const State&) { return "table"; }
};

// ---------------------------------------------------------------- value types

template <class T>
concept ValueType = requires { ValueTraits<T>::kName; };

// Covers types that have ValueTraits. Any table is accepted on reading, with or without the
// metatable.
template <ValueType T>
struct Convert<T> {
    static T Get(lua_State* L, int idx) {
        if (!lua_istable(L, idx)) ThrowArgError(L, idx, ValueTraits<T>::kName);
        T value{};
        for (const auto& field : ValueTraits<T>::kFields) {
            lua_getfield(L, idx, field.name);
            // A missing or non-numeric field becomes 0, so a table with only x set gives 0 for the
            // rest.
            value.*field.member = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        return value;
    }
    static void Push(lua_State* L, const T& value) {
        lua_createtable(L, 0, static_cast<int>(ValueTraits<T>::kFields.size()));
        for (const auto& field : ValueTraits<T>::kFields) {
            lua_pushnumber(L, value.*field.member);
            lua_setfield(L, -2, field.name);
        }
        int meta = State::From(L).valueTypeRef(ValueTraits<T>::kName);
        // Without a registered metatable the value goes out as a plain table: Get still reads it,
        // but it has no methods or operators.
        if (meta != LUA_NOREF) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, meta);
            lua_setmetatable(L, -2);
        }
    }
    static std::string Name(const State&) { return ValueTraits<T>::kName; }
};

// ---------------------------------------------------------------- pushing any value

template <class T>
void Push(lua_State* L, const T& value) {
    // The order matters. Object pointers come first; a string literal deduces as an array and is
    // sent as const char*; anything left without a conversion goes out by address, so it must be a
    // type PushPointer accepts.
    if constexpr (std::is_pointer_v<T> && !std::is_same_v<std::decay_t<T>, const char*>)
        Convert<T>::Push(L, value);
    else if constexpr (std::is_array_v<T>)
        Convert<const char*>::Push(L, value);
    else if constexpr (Convertible<T>)
        Convert<T>::Push(L, value);
    else
        PushPointer(L, &value);  // a declared class passed by reference
}

// The comma fold runs left to right, so the first value ends up deepest, in argument order.
template <class... A>
void PushAll(lua_State* L, const A&... values) {
    (Push(L, values), ...);
}

}  // namespace velde::lua
