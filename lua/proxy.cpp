/*
 * Turns native objects into Lua userdata and back, and builds the tables and metamethods that make
 * a C++ class hierarchy usable from scripts. A class goes through CreateClassTables first and
 * then, if it has a base, LinkClassBase; the metatable built there is given to its proxies.
 * Pushing an object consults the state's identity table before making a proxy, so repeated pushes
 * yield the same userdata while its entry remains. In the other direction, CheckObject validates
 * the userdata, tests liveness and walks the base chain to the pointer type the caller asked for.
 */
#include "lua/proxy.h"

#include "lua/error.h"
#include "lua/state.h"
#include "lua/script_events.h"

#include <fmt/format.h>

#include <new>
#include <typeinfo>

namespace velde::lua {

namespace {

// Leaves the new userdata on the stack and returns the Proxy inside it; the caller still has to
// fill ptr and either life or keep. The environment starts as the state's shared "no fields"
// table, so an object costs no table of its own until a script stores a field on it.
Proxy* NewProxy(lua_State* L, State& state, const ClassInfo* cls) {
    void* memory = lua_newuserdata(L, sizeof(Proxy));
    // Constructed before the metatable goes on, so __gc cannot meet raw memory if a later step
    // triggers a collection.
    auto* proxy = new (memory) Proxy();
    proxy->cls = cls;
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
    lua_setmetatable(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.noPeerTable());
    lua_setfenv(L, -2);
    return proxy;
}

// Lua frees the block itself, so only the destructor runs here, dropping the shared_ptrs. Clearing
// magic makes ToProxy reject the userdata afterwards, so a second __gc call does nothing.
int ProxyGc(lua_State* L) {
    if (Proxy* proxy = ToProxy(L, 1)) {
        proxy->~Proxy();
        proxy->magic = 0;
    }
    return 0;
}

int ProxyToString(lua_State* L) {
    Proxy* proxy = ToProxy(L, 1);
    if (!proxy) return 0;
    if (!proxy->alive())
        lua_pushfstring(L, "%s (destroyed)", proxy->cls->name.c_str());
    else
        lua_pushfstring(L, "%s: %p", proxy->cls->name.c_str(), proxy->ptr);
    return 1;
}

// __index of instances: properties, then the class table (and through it the bases),
// then the fields scripts stored on this object. Upvalues: getters, class table, the
// shared "no fields" table.
int InstanceIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    // Not a raw read: LinkClassBase chains the getters to the base's through __index, so this one
    // lookup also finds inherited properties.
    lua_gettable(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    lua_getfenv(L, 1);
    // The shared table stands for "nothing stored yet", so there is no need to look inside it.
    if (lua_rawequal(L, -1, lua_upvalueindex(3))) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

// __newindex of instances: a property setter, else an error for read-only properties,
// else a field of this object's own table. Upvalues: setters, getters, "no fields" table.
int InstanceNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    // A name with a getter but no setter has to fail here. Stored as a field it could never be
    // read back, because InstanceIndex tries getters first.
    if (!lua_isnil(L, -1)) {
        Proxy* proxy = ToProxy(L, 1);
        return luaL_error(L, "property '%s' of %s is read-only", lua_tostring(L, 2),
                          proxy ? proxy->cls->name.c_str() : "?");
    }
    lua_pop(L, 1);
    lua_getfenv(L, 1);
    // The first field stored on this object swaps the shared table for a private one. Written into
    // the shared table, the value would be lost, since InstanceIndex answers nil for that table.
    if (lua_rawequal(L, -1, lua_upvalueindex(3))) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfenv(L, 1);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

// Stores the value on top under a dotted global path, creating namespace tables.
void SetGlobalPath(lua_State* L, const std::string& path) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    // For "A.B.C" the loop opens "A" and then "B", leaving start at 4, and the value is stored as
    // "C" in the innermost table. A non-table found along the way is replaced by a new table.
    for (size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1) {
        std::string part = path.substr(start, dot - start);
        lua_getfield(L, -1, part.c_str());
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
    }
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, path.substr(start).c_str());
    // Pops the namespace table and the value, so the caller's value is consumed.
    lua_pop(L, 2);
}

// __index of class tables: static properties, then the fields scripts stored, then the base
// class table (the metatable's "__base"). Upvalues: the static getters, the script fields.
int ClassIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    // Raw, because static getters are not chained between classes; inherited ones are reached
    // through "__base" below.
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_call(L, 0, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
    if (!lua_getmetatable(L, 1)) return 0;
    lua_getfield(L, -1, "__base");
    if (lua_isnil(L, -1)) return 1;
    lua_pushvalue(L, 2);
    // This triggers the base's own ClassIndex, which repeats the same order there and climbs on
    // until a class without "__base" yields nil.
    lua_gettable(L, -2);
    return 1;
}

// __newindex of class tables: a static property setter, else a field of the class's script
// table (the way scripts add their own functions to a class). Script fields never land in the
// class table itself, so every write comes here and the script-event cache hears of it.
// Upvalues: the static setters, the script fields.
int ClassNewIndex(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, lua_upvalueindex(2));
    State::From(L).scriptEvents().Clear();
    return 0;
}

// Makes a lookup that misses in the table behind ref continue in the one behind baseRef. The link
// is live, so entries added to the base table later are found too. The stack is left as it was.
void SetIndexTable(lua_State* L, int ref, int baseRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, baseRef);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

}  // namespace

Proxy* ToProxy(lua_State* L, int idx) {
    // The size is compared before magic is read, so a smaller foreign userdata is never read past
    // its end. Light userdata has another type and is refused as well.
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Proxy)) return nullptr;
    auto* proxy = static_cast<Proxy*>(lua_touserdata(L, idx));
    return proxy->magic == Proxy::kMagic ? proxy : nullptr;
}

// Picks the class from the object's runtime type; object must not be null, since typeid
// dereferences it.
const ClassInfo* DynamicClass(State& state, velde::Object* object) {
    std::type_index type = typeid(*object);
    // Tried before the cache, so a class declared for exactly this type wins over a fallback
    // remembered earlier.
    if (const ClassInfo* exact = state.FindClass(type)) return exact;
    auto& cache = state.dynamicClassCache();
    if (auto it = cache.find(type); it != cache.end()) return it->second;
    // An undeclared subclass: the deepest declared engine class it derives from.
    const ClassInfo* best = nullptr;
    int bestDepth = -1;
    for (auto& cls : state.classes()) {
        // Classes without fromObject cannot be tested against an engine object and are skipped.
        if (!cls->fromObject || !cls->fromObject(object)) continue;
        int depth = 0;
        // Depth counts the bases above a class: 0 for a root, 2 for C deriving from B deriving
        // from A. An object fitting all three therefore gets C, and on equal depth the class
        // listed first stays.
        for (const ClassInfo* c = cls->base; c; c = c->base) ++depth;
        if (depth > bestDepth) {
            best = cls.get();
            bestDepth = depth;
        }
    }
    // A null result is cached too, so a type that fits nothing is not scanned for again.
    cache[type] = best;
    return best;
}

void PushEngineObject(lua_State* L, velde::Object* object, const ClassInfo* staticClass) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    State& state = State::From(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.identityTable());
    lua_rawgeti(L, -1, object->GetInstanceID());
    // A proxy whose object is dead is not reused; the code below makes a new one and overwrites
    // the entry under this ID.
    if (Proxy* existing = ToProxy(L, -1); existing && existing->alive()) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    const ClassInfo* cls = DynamicClass(state, object);
    void* ptr = cls ? cls->fromObject(object) : nullptr;
    if (!cls) {
        // Without a fitting declared class, staticClass is the last resort; PushObject passes null
        // for it and so ends in this exception.
        if (!staticClass) throw std::logic_error("no script class declared for a native object");
        cls = staticClass;
        ptr = staticClass->fromObject(object);
    }
    Proxy* proxy = NewProxy(L, state, cls);
    proxy->ptr = ptr;
    proxy->life = object->liveness();
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, object->GetInstanceID());
    lua_remove(L, -2);
}

// Leaves one value on the stack: nil for a null ptr, the existing proxy for this identity, or a
// new one that takes over keep. An existing proxy already has its own keep, so the one passed in
// is then simply dropped.
void PushSharedObject(lua_State* L, const ClassInfo* cls, void* ptr, std::shared_ptr<void> keep,
                      const void* identity) {
    if (!ptr) {
        lua_pushnil(L);
        return;
    }
    State& state = State::From(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.identityTable());
    // Light userdata keys cannot collide with the numeric instance IDs that engine objects use in
    // the same table.
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    if (ToProxy(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    Proxy* proxy = NewProxy(L, state, cls);
    proxy->ptr = ptr;
    proxy->keep = std::move(keep);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Climbs one base at a time, because each toBase step may change the address. From C to A over B,
// ptr is converted twice; when from is already target it comes back unchanged.
void* CastTo(const ClassInfo* from, void* ptr, const ClassInfo* target) {
    for (const ClassInfo* c = from; c; c = c->base) {
        if (c == target) return ptr;
        if (!c->base) break;
        ptr = c->toBase(ptr);
    }
    return nullptr;
}

void* CheckObject(lua_State* L, int idx, const ClassInfo* target, bool nullable) {
    Proxy* proxy = ToProxy(L, idx);
    if (!proxy) {
        // Only nil or a missing argument passes as null; any other non-proxy value is still an
        // error.
        if (nullable && lua_isnoneornil(L, idx)) return nullptr;
        ThrowArgError(L, idx, target->name);
    }
    if (!proxy->alive()) throw ArgError("attempt to use a destroyed " + proxy->cls->name);
    void* ptr = CastTo(proxy->cls, proxy->ptr, target);
    if (!ptr) ThrowArgError(L, idx, target->name);
    return ptr;
}

// Does not test liveness: a proxy left over from a destroyed object counts as well.
bool HasProxy(State& state, const velde::Object& object) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.identityTable());
    lua_rawgeti(L, -1, object.GetInstanceID());
    bool found = ToProxy(L, -1) != nullptr;
    lua_pop(L, 2);
    return found;
}

// The proxy may belong to a destroyed object, so check alive() before using its ptr.
Proxy* PushHeldProxy(State& state, const velde::Object& object) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.identityTable());
    lua_rawgeti(L, -1, object.GetInstanceID());
    lua_remove(L, -2);
    Proxy* proxy = ToProxy(L, -1);
    if (!proxy) lua_pop(L, 1);
    return proxy;
}

bool HasProxy(State& state, const void* sharedIdentity) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.identityTable());
    lua_pushlightuserdata(L, const_cast<void*>(sharedIdentity));
    lua_rawget(L, -2);
    bool found = ToProxy(L, -1) != nullptr;
    lua_pop(L, 2);
    return found;
}

std::string DescribeValue(lua_State* L, int idx) {
    if (Proxy* proxy = ToProxy(L, idx)) return proxy->cls->name;
    return luaL_typename(L, idx);
}

void ThrowArgError(lua_State* L, int idx, std::string_view expected) {
    lua_Debug ar;
    std::string name = "?";
    int shown = idx;
    if (lua_getstack(L, 0, &ar)) {
        lua_getinfo(L, "n", &ar);
        if (ar.name) name = ar.name;
        // In a method call Lua counts self as argument 1, but the script author does not. Index 3
        // is thus reported as #2, and index 1 becomes 0, which means self itself is wrong.
        if (ar.namewhat && std::string_view(ar.namewhat) == "method") {
            --shown;
            if (shown == 0)
                throw ArgError(fmt::format("calling '{0}' on bad self ({1} expected, got {2})", name, expected,
                                           DescribeValue(L, idx)));
        }
    }
    throw ArgError(fmt::format("bad argument #{0} to '{1}' ({2} expected, got {3})", shown, name, expected,
                               DescribeValue(L, idx)));
}

// Fills the registry references in cls that the rest of the code relies on, so it must run before
// objects of the class are pushed or the class is linked.
void CreateClassTables(State& state, ClassInfo& cls) {
    lua_State* L = state.L();
    lua_newtable(L);
    // SetGlobalPath consumes one reference to the table and luaL_ref the other, so two are needed.
    lua_pushvalue(L, -1);
    cls.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    SetGlobalPath(L, cls.name);
    lua_newtable(L);
    cls.getters = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    cls.setters = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    cls.staticGetters = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    cls.staticSetters = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    cls.scriptFields = luaL_ref(L, LUA_REGISTRYINDEX);

    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.staticGetters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.scriptFields);
    lua_pushcclosure(L, ClassIndex, 2);
    lua_setfield(L, -2, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.staticSetters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.scriptFields);
    lua_pushcclosure(L, ClassNewIndex, 2);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    lua_newtable(L);
    lua_pushstring(L, cls.name.c_str());
    lua_setfield(L, -2, "__name");
    // The push order fixes the upvalue numbers that InstanceIndex reads. The closures capture the
    // tables themselves, so the base links added later take effect without rebuilding them.
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.noPeerTable());
    lua_pushcclosure(L, InstanceIndex, 3);
    lua_setfield(L, -2, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.setters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.noPeerTable());
    lua_pushcclosure(L, InstanceNewIndex, 3);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, ProxyGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, ProxyToString);
    lua_setfield(L, -2, "__tostring");
    cls.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Both classes must already have their tables. Only the Lua side is linked here; CastTo and
// DynamicClass follow ClassInfo::base, which this does not set.
void LinkClassBase(State& state, ClassInfo& cls, const ClassInfo& base) {
    lua_State* L = state.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
    lua_getmetatable(L, -1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, base.classTable);
    lua_setfield(L, -2, "__base");
    lua_pop(L, 2);
    SetIndexTable(L, cls.getters, base.getters);
    SetIndexTable(L, cls.setters, base.setters);
}

void PushClassTable(lua_State* L, const ClassInfo& cls) { lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable); }

// A write made directly into this table bypasses ClassNewIndex and so does not clear the
// script-event cache.
void PushScriptFields(lua_State* L, const ClassInfo& cls) { lua_rawgeti(L, LUA_REGISTRYINDEX, cls.scriptFields); }

}  // namespace velde::lua
