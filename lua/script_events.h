#pragma once
// Script events: functions the scripts define, by name, on the class table of a native
// object's class (or one of its bases), or as globals, and that native code calls. This is
// the one way the native side raises them:
//   - the function is looked up on the object's class table and its bases; a missing one
//     is skipped without a word;
//   - the object is the first argument; it gets its proxy on demand, so an object that no
//     script fetched yet (one that came from scene data) receives its events;
//   - the call runs through the guarded helper; a failure is logged as
//     "Script error on {name}, {message and traceback}" and the caller carries on.
// Lookups are cached per dynamic type and name. Every write to a class table goes through
// its __newindex (scripts' fields live beside the table, never in it), which clears the cache.

#include "engine/core/object.h"
#include "lua/call.h"
#include "lua/class_info.h"
#include "lua/push.h"
#include "lua/state.h"

#include <lua.hpp>

#include <string>
#include <string_view>
#include <typeindex>
#include <memory>
#include <vector>

namespace velde::lua {

// The per-state cache of script-event functions; owned by the State. An open-addressing
// table keyed by the object's dynamic type (or a declared class) and the event name: raising
// an event on a known type costs one hash of the name and a probe.
class ScriptEventCache {
public:
    explicit ScriptEventCache(lua_State* L) : L_(L) {}
    ~ScriptEventCache();
    ScriptEventCache(const ScriptEventCache&) = delete;
    ScriptEventCache& operator=(const ScriptEventCache&) = delete;

    // Pushes the function the scripts defined under name for objects of the given declared
    // class and returns true; pushes nothing and returns false when there is none.
    bool PushFunction(const ClassInfo& cls, std::string_view name);
    // The same for an engine object's dynamic type; cls is set to its declared class (null
    // when it has none).
    bool PushFunction(State& state, velde::Object& object, std::string_view name, const ClassInfo*& cls);
    // Pushes the proxy of the object the last event was raised on when target is that object:
    // events come in runs on one object (a socket's traffic, a manager's progress), and the
    // identity-table lookup is most of what is left of an event's cost. The one proxy kept
    // this way is let go once its object is destroyed (DropDestroyedTarget, run before every
    // collection the state makes).
    bool PushLastTarget(const velde::Object& target);
    // Remembers the proxy on top of the stack as target's.
    void RememberLastTarget(const velde::Object& target);
    void DropDestroyedTarget();
    // Forgets every lookup (a class table was written to).
    void Clear();
    // Counts lookups that had to walk the class tables (for tests).
    size_t misses() const { return misses_; }

private:
    struct Entry {
        const void* key = nullptr;  // a std::type_info or a ClassInfo; null: free
        size_t hash = 0;
        std::string name;
        const ClassInfo* cls = nullptr;
        int ref = LUA_REFNIL;  // the function, LUA_REFNIL for none, kWalkEachTime
    };
    // From the length and the first and last eight bytes: constant time whatever the name.
    static size_t HashOf(const void* key, std::string_view name);
    Entry* Find(const void* key, std::string_view name, size_t hash);
    Entry& Insert(const void* key, std::string_view name, size_t hash);
    // Walks the class tables and fills the entry; pushes the function when found.
    bool Fill(const void* key, std::string_view name, size_t hash, const ClassInfo& cls);
    bool PushEntry(const Entry& entry, const ClassInfo& cls, std::string_view name);

    lua_State* L_;
    std::vector<Entry> entries_;
    const velde::Object* lastTarget_ = nullptr;
    std::shared_ptr<velde::Liveness> lastLife_;
    int lastProxy_ = LUA_NOREF;
    size_t used_ = 0;
    size_t misses_ = 0;
};

// The guarded call of an event function: the handler sits at base + 1, the function, target
// and arguments above it. Leaves the stack at base; logs a failure.
bool FinishEvent(lua_State* L, int base, int nargs, std::string_view name);
// Pushes the global function (dotted paths allowed) and returns true, or pushes nothing.
bool PushGlobalFunction(State& state, std::string_view name);
// Pushes the function and the object's proxy (created when Lua holds none) and returns
// true; pushes nothing and returns false when the object is null or its class defines no
// such function.
bool PushEventFunction(State& state, velde::Object* target, std::string_view name);

// Raises the event: true when the function ran, false when there was none or it failed
// (the failure is logged as above).
template <typename... Args>
bool RaiseEvent(State& state, velde::Object* target, std::string_view name, const Args&... args) {
    lua_State* L = state.L();
    const int base = lua_gettop(L);
    // The handler goes first, so the call needs no shuffling of the stack.
    state.PushTracebackHandler();
    if (!PushEventFunction(state, target, name)) {
        lua_settop(L, base);
        return false;
    }
    (PushArg(L, args), ...);
    return FinishEvent(L, base, static_cast<int>(sizeof...(Args)) + 1, name);
}

// A global function the scripts define ("OnApplicationFocus"): skipped when missing.
template <typename... Args>
bool RaiseGlobalEvent(State& state, std::string_view name, const Args&... args) {
    lua_State* L = state.L();
    const int base = lua_gettop(L);
    state.PushTracebackHandler();
    if (!PushGlobalFunction(state, name)) {
        lua_settop(L, base);
        return false;
    }
    (PushArg(L, args), ...);
    return FinishEvent(L, base, static_cast<int>(sizeof...(Args)), name);
}

}  // namespace velde::lua
