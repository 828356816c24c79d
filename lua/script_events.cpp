#include "lua/script_events.h"

#include "engine/core/log.h"
#include "lua/error.h"
#include "lua/proxy.h"
#include "lua/script_functions.h"

namespace velde::lua {

ScriptEventCache::~ScriptEventCache() { Clear(); }

void ScriptEventCache::Clear() {
    for (auto& [key, ref] : functions_)
        if (ref >= 0) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
    functions_.clear();
}

namespace {

constexpr int kWalkEachTime = -3;  // below LUA_NOREF and LUA_REFNIL

// A name the binding declared on the class or a base sits in the class table itself, so a
// script replacing it writes past the metamethods: such names are looked up each time.
bool DeclaredMember(const ClassInfo& cls, std::string_view name) {
    for (const ClassInfo* c = &cls; c; c = c->base)
        for (const MemberInfo& member : c->members)
            if (member.kind != MemberKind::Event && member.name == name) return true;
    return false;
}

}  // namespace

bool ScriptEventCache::PushFunction(const ClassInfo& cls, std::string_view name) {
    auto it = functions_.find(KeyView{&cls, name});
    if (it != functions_.end()) {
        if (it->second == LUA_REFNIL) return false;
        if (it->second != kWalkEachTime) {
            lua_rawgeti(L_, LUA_REGISTRYINDEX, it->second);
            return true;
        }
    }
    ++misses_;
    bool cacheable = true;
    bool found = PushScriptFunction(State::From(L_), cls, name, &cacheable);
    if (it != functions_.end()) return found;
    // A class table whose metatable a script replaced is read through that metatable every
    // time: its writes bypass the cache.
    if (!cacheable || DeclaredMember(cls, name)) {
        functions_.emplace(Key{&cls, std::string(name)}, kWalkEachTime);
        return found;
    }
    int ref = LUA_REFNIL;
    if (found) {
        lua_pushvalue(L_, -1);
        ref = luaL_ref(L_, LUA_REGISTRYINDEX);
    }
    functions_.emplace(Key{&cls, std::string(name)}, ref);
    return found;
}

bool PushEventFunction(State& state, velde::Object* target, std::string_view name) {
    if (!target || !target->alive()) return false;
    const ClassInfo* cls = DynamicClass(state, target);
    if (!cls || !state.scriptEvents().PushFunction(*cls, name)) return false;
    PushEngineObject(state.L(), target, cls);
    return true;
}

bool PushGlobalFunction(State& state, std::string_view name) {
    lua_State* L = state.L();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = name.find('.', start);
        std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

bool CallEvent(lua_State* L, int nargs, std::string_view name) {
    try {
        Call(L, nargs, 0);
        return true;
    } catch (const Error& e) {
        Log::Error("Script error on {0}, {1}", name, e.what());
        return false;
    }
}

}  // namespace velde::lua
