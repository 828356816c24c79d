#pragma once
// What a State knows about one class declared for the scripts: its script name, its
// base, how its instances are held, the Lua tables made for it, and the member
// signatures the stub writer prints.

#include <lua.hpp>

#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace velde {
class Object;
}

namespace velde::lua {

class State;

// Type names for annotation stubs are resolved when the stubs are written, so a
// signature may name a class that is declared later.
using TypeNameFn = std::string (*)(const State&);

struct ParamInfo {
    std::string name;
    TypeNameFn type = nullptr;
    std::string typeText;  // used when type is null (raw functions)
};

// Event: a function the scripts may define on the class table and the native side calls
// (with the object first); declared for the stubs only, nothing is bound for it.
enum class MemberKind { Method, Static, Property, StaticProperty, Constant, Enum, Event };

struct MemberInfo {
    MemberKind kind = MemberKind::Method;
    std::string name;
    std::vector<ParamInfo> params;
    TypeNameFn result = nullptr;  // methods and statics: null when nothing is returned
    std::string resultText;       // used when result is null (raw functions, constants)
    bool writable = false;        // properties
    bool variadic = false;        // raw functions that read the stack themselves
    std::vector<std::pair<std::string, int>> values;  // enums
    std::string doc;                                  // events: when the call comes
};

// How instances of a class live while Lua holds them.
enum class Holding {
    Engine,  // velde::Object: held weakly through its liveness record
    Shared,  // held by std::shared_ptr while Lua holds the proxy
};

struct ClassInfo {
    std::string name;  // as the scripts see it; dots make namespace tables ("Framework.App")
    std::type_index type;
    Holding holding = Holding::Shared;
    const ClassInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;        // pointer to this class -> pointer to base
    void* (*fromComplete)(void*) = nullptr;  // complete object of exactly this type -> this class
    void* (*fromObject)(velde::Object*) = nullptr;  // engine classes: checked downcast, null if not one
    std::vector<MemberInfo> members;

    // Registry references of the class's Lua tables.
    int classTable = LUA_NOREF;    // bound methods, statics and constants
    int scriptFields = LUA_NOREF;  // what scripts store on the class table (read through it)
    int metatable = LUA_NOREF;   // metatable of every instance proxy
    int getters = LUA_NOREF;     // property name -> getter (chained to the base's)
    int setters = LUA_NOREF;     // property name -> setter (chained to the base's)
    int staticGetters = LUA_NOREF;  // static property name -> getter, read on the class table
    int staticSetters = LUA_NOREF;

    explicit ClassInfo(std::type_index t) : type(t) {}

    // True when this class is target or derives from it.
    bool IsA(const ClassInfo* target) const {
        for (const ClassInfo* c = this; c; c = c->base)
            if (c == target) return true;
        return false;
    }
};

}  // namespace velde::lua
