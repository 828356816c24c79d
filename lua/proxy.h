#pragma once
// Proxies: the userdata behind every native object Lua holds, one per live object.
//
// Engine objects are held through their liveness record, so a proxy never keeps a
// destroyed object's memory in use and a call on it raises "attempt to use a destroyed
// <Class>". Shared objects are kept alive by the proxy's std::shared_ptr.

#include "engine/core/object.h"
#include "lua/class_info.h"

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velde::lua {

class State;

struct Proxy {
    static constexpr uint32_t kMagic = 0x76656c64;
    uint32_t magic = kMagic;
    const ClassInfo* cls = nullptr;
    void* ptr = nullptr;               // the object as a pointer to cls's C++ type
    std::shared_ptr<Liveness> life;    // engine objects
    std::shared_ptr<void> keep;        // shared objects

    bool alive() const { return !life || life->alive; }
};

// The proxy at idx, or null when the value is not one of ours.
Proxy* ToProxy(lua_State* L, int idx);

// Pushes the proxy of an engine object, creating it on first use. The proxy's class is
// the most-derived declared class of the object, else staticClass.
void PushEngineObject(lua_State* L, velde::Object* object, const ClassInfo* staticClass);
// Pushes the proxy of a shared object; identity is the address of its complete object.
void PushSharedObject(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> keep,
                      const void* identity);

// The object at idx as a pointer to target's type. Throws ArgError when the value is
// not such an object (nil allowed when nullable) or the object was destroyed.
void* CheckObject(lua_State* L, int idx, const ClassInfo* target, bool nullable);
// Converts a pointer of class from into a pointer of its base class target; null when
// target is not from or one of its bases.
void* CastTo(const ClassInfo* from, void* ptr, const ClassInfo* target);

// Whether Lua currently holds a proxy for the object.
bool HasProxy(State& state, const velde::Object& object);
// Pushes the proxy Lua holds for the object and returns it; pushes nothing and returns
// null when there is none.
Proxy* PushHeldProxy(State& state, const velde::Object& object);
bool HasProxy(State& state, const void* sharedIdentity);

// The most-derived declared class of an engine object (null when none fits).
const ClassInfo* DynamicClass(State& state, velde::Object* object);

// "bad argument #2 to 'LoadAsset' (string expected, got nil)", thrown as ArgError.
[[noreturn]] void ThrowArgError(lua_State* L, int idx, std::string_view expected);
// A short description of a value for messages: the class name of a proxy, else its type.
std::string DescribeValue(lua_State* L, int idx);

// Lua-side tables of a newly declared class, and linking them to its base.
void CreateClassTables(State& state, ClassInfo& cls);
void LinkClassBase(State& state, ClassInfo& cls, const ClassInfo& base);
void PushClassTable(lua_State* L, const ClassInfo& cls);
// The table of the fields scripts stored on a class table (their methods and values).
void PushScriptFields(lua_State* L, const ClassInfo& cls);

}  // namespace velde::lua
