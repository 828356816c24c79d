#include "lua/script_events.h"

#include "engine/core/log.h"
#include "lua/error.h"
#include "lua/proxy.h"
#include "lua/script_functions.h"

#include <typeinfo>

namespace velde::lua {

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

ScriptEventCache::~ScriptEventCache() { Clear(); }

void ScriptEventCache::Clear() {
    for (Entry& entry : entries_)
        if (entry.key && entry.ref >= 0) luaL_unref(L_, LUA_REGISTRYINDEX, entry.ref);
    entries_.clear();
    used_ = 0;
}

ScriptEventCache::Entry* ScriptEventCache::Find(const void* key, std::string_view name, size_t hash) {
    if (entries_.empty()) return nullptr;
    const size_t mask = entries_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Entry& entry = entries_[i];
        if (!entry.key) return nullptr;
        if (entry.hash == hash && entry.key == key && entry.name == name) return &entry;
    }
}

ScriptEventCache::Entry& ScriptEventCache::Insert(const void* key, std::string_view name, size_t hash) {
    if ((used_ + 1) * 2 > entries_.size()) {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
        used_ = 0;
        for (Entry& entry : old)
            if (entry.key) {
                const size_t mask = entries_.size() - 1;
                size_t i = entry.hash & mask;
                while (entries_[i].key) i = (i + 1) & mask;
                entries_[i] = std::move(entry);
                ++used_;
            }
    }
    const size_t mask = entries_.size() - 1;
    size_t i = hash & mask;
    while (entries_[i].key) i = (i + 1) & mask;
    Entry& entry = entries_[i];
    entry.key = key;
    entry.hash = hash;
    entry.name.assign(name);
    ++used_;
    return entry;
}

bool ScriptEventCache::Fill(const void* key, std::string_view name, size_t hash, const ClassInfo& cls) {
    ++misses_;
    bool cacheable = true;
    bool found = PushScriptFunction(State::From(L_), cls, name, &cacheable);
    // A class table whose metatable a script replaced is read through that metatable every
    // time: its writes bypass the cache.
    int ref = kWalkEachTime;
    if (cacheable && !DeclaredMember(cls, name)) {
        ref = LUA_REFNIL;
        if (found) {
            lua_pushvalue(L_, -1);
            ref = luaL_ref(L_, LUA_REGISTRYINDEX);
        }
    }
    // luaL_ref may run a collection step whose finalizers write to a class table.
    if (!Find(key, name, hash)) {
        Entry& entry = Insert(key, name, hash);
        entry.cls = &cls;
        entry.ref = ref;
    } else if (ref >= 0) {
        luaL_unref(L_, LUA_REGISTRYINDEX, ref);
    }
    return found;
}

bool ScriptEventCache::PushEntry(const Entry& entry, const ClassInfo& cls, std::string_view name) {
    if (entry.ref == LUA_REFNIL) return false;
    if (entry.ref == kWalkEachTime) {
        ++misses_;
        return PushScriptFunction(State::From(L_), cls, name);
    }
    lua_rawgeti(L_, LUA_REGISTRYINDEX, entry.ref);
    return true;
}

bool ScriptEventCache::PushFunction(const ClassInfo& cls, std::string_view name) {
    const size_t hash = HashOf(&cls, name);
    if (const Entry* entry = Find(&cls, name, hash)) return PushEntry(*entry, cls, name);
    return Fill(&cls, name, hash, cls);
}

bool ScriptEventCache::PushFunction(State& state, velde::Object& object, std::string_view name,
                                    const ClassInfo*& cls) {
    const std::type_info& type = typeid(object);
    const size_t hash = HashOf(&type, name);
    if (const Entry* entry = Find(&type, name, hash)) {
        cls = entry->cls;
        return cls && PushEntry(*entry, *cls, name);
    }
    cls = DynamicClass(state, &object);
    if (!cls) {
        Entry& entry = Insert(&type, name, hash);
        entry.ref = LUA_REFNIL;
        return false;
    }
    return Fill(&type, name, hash, *cls);
}

bool PushEventFunction(State& state, velde::Object* target, std::string_view name) {
    if (!target || !target->alive()) return false;
    const ClassInfo* cls = nullptr;
    if (!state.scriptEvents().PushFunction(state, *target, name, cls)) return false;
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
