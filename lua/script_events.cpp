/*
 * Raises named script functions from native code and keeps a hash table of earlier lookups so that
 * a repeat skips the walk over the class tables. An event goes through PushEventFunction, which
 * gets the function from the cache or through Fill, then pushes the target's proxy, reusing the
 * last one while that object lives; FinishEvent makes the protected call. Entries own registry
 * references, so clearing, replacing or destroying must release them while the Lua state is still
 * open. Global functions take a separate, uncached path.
 */
#include "lua/script_events.h"

#include "engine/core/log.h"
#include "lua/error.h"
#include "lua/proxy.h"
#include "lua/script_functions.h"

#include <cstdint>
#include <cstring>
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

[[gnu::always_inline]] inline uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

[[gnu::always_inline]] inline uint32_t Load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A name shorter than eight bytes as one word: two overlapping 4-byte loads, or three bytes,
// never reading past its end. With the length beside it, equal words mean equal names.
[[gnu::always_inline]] inline uint64_t Pack(const char* p, size_t n) {
    // For n = 5, "Start" loads "Star" and "tart"; the overlap is harmless because both sides are
    // packed alike.
    if (n >= 4) return (static_cast<uint64_t>(Load4(p)) << 32) | Load4(p + n - 4);
    if (n == 0) return 0;
    const auto b = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
    // The three indexes cover lengths 1 to 3: n = 3 reads 0, 1, 2; n = 2 reads 0, 1, 1; n = 1
    // reads byte 0 three times.
    return (b(0) << 16) | (b(n / 2) << 8) | b(n - 1);
}

// Event names are short: compared a word at a time rather than through a library call.
[[gnu::always_inline]] inline bool SameName(const std::string& stored, std::string_view name) {
    const size_t n = name.size();
    if (stored.size() != n) return false;
    const char* a = stored.data();
    const char* b = name.data();
    if (n < 8) return Pack(a, n) == Pack(b, n);
    // Two overlapping loads cover the whole name: for n = 11 they read bytes 0 to 7 and 3 to 10.
    if (n <= 16) return Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8);
    return std::memcmp(a, b, n) == 0;
}

}  // namespace

// Long names that share length, first eight and last eight bytes hash alike under one key, so a
// hash match is no proof of equality and Find still compares the names.
[[gnu::always_inline]] inline size_t ScriptEventCache::HashOf(const void* key, std::string_view name) {
    const size_t n = name.size();
    uint64_t first = 0, last = 0;
    if (n >= 8) {
        first = Load8(name.data());
        last = Load8(name.data() + n - 8);
    } else {
        first = Pack(name.data(), n);
    }
    uint64_t h = reinterpret_cast<uint64_t>(key) ^ (n * 0x9E3779B97F4A7C15ull);
    h ^= first * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 29)) + last * 0x165667B19E3779F9ull;
    return static_cast<size_t>(h ^ (h >> 32));
}

// Must run before lua_close, since it releases registry references; State's destructor resets the
// cache first for this reason.
ScriptEventCache::~ScriptEventCache() {
    Clear();
    if (lastProxy_ != LUA_NOREF) luaL_unref(L_, LUA_REGISTRYINDEX, lastProxy_);
}

[[gnu::always_inline]] inline bool ScriptEventCache::PushLastTarget(const velde::Object& target) {
    // The address alone is not enough: a new object may occupy the memory of a destroyed one, so
    // the remembered liveness must still be alive.
    if (&target != lastTarget_ || !lastLife_ || !lastLife_->alive) return false;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, lastProxy_);
    return true;
}

void ScriptEventCache::RememberLastTarget(const velde::Object& target) {
    lua_pushvalue(L_, -1);
    // One registry slot is reused: the first call allocates it, later ones overwrite it, which
    // lets go of the previous proxy. Either way only the copy is popped and the caller's proxy
    // stays on top.
    if (lastProxy_ == LUA_NOREF)
        lastProxy_ = luaL_ref(L_, LUA_REGISTRYINDEX);
    else
        lua_rawseti(L_, LUA_REGISTRYINDEX, lastProxy_);
    lastTarget_ = &target;
    lastLife_ = target.liveness();
}

void ScriptEventCache::DropDestroyedTarget() {
    if (lastProxy_ == LUA_NOREF || (lastLife_ && lastLife_->alive)) return;
    luaL_unref(L_, LUA_REGISTRYINDEX, lastProxy_);
    lastProxy_ = LUA_NOREF;
    lastTarget_ = nullptr;
    lastLife_.reset();
}

void ScriptEventCache::Clear() {
    // Only references of zero or more own a registry slot; LUA_REFNIL and kWalkEachTime are
    // markers with nothing to release.
    for (Entry& entry : entries_)
        if (entry.key && entry.ref >= 0) luaL_unref(L_, LUA_REGISTRYINDEX, entry.ref);
    entries_.clear();
    used_ = 0;
}

[[gnu::always_inline]] inline ScriptEventCache::Entry* ScriptEventCache::Find(const void* key, std::string_view name, size_t hash) {
    if (entries_.empty()) return nullptr;
    const size_t mask = entries_.size() - 1;
    // Linear probing ends because Insert keeps at least half the slots free. The mask works as a
    // modulo because the size starts at 64 and only doubles.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Entry& entry = entries_[i];
        if (!entry.key) return nullptr;
        if (entry.hash == hash && entry.key == key && SameName(entry.name, name)) return &entry;
    }
}

// Does not look for an existing entry, so callers must have missed in Find first. The returned
// reference holds only until the next Insert or Clear.
ScriptEventCache::Entry& ScriptEventCache::Insert(const void* key, std::string_view name, size_t hash) {
    // With 64 slots, 32 entries fit; the next insert finds 33 * 2 = 66 > 64 and grows the table to
    // 128. An empty table starts at 64.
    if ((used_ + 1) * 2 > entries_.size()) {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
        used_ = 0;
        for (Entry& entry : old)
            if (entry.key) {
                const size_t mask = entries_.size() - 1;
                size_t i = entry.hash & mask;
                while (entries_[i].key) i = (i + 1) & mask;
                // The registry reference moves with the entry, so nothing is released or taken
                // again here.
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
        // A missing function is cached too, so raising an event no script handles costs just a
        // probe next time.
        ref = LUA_REFNIL;
        if (found) {
            // luaL_ref pops what it stores, so a copy is referenced and the original stays on the
            // stack for the caller.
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
        // An entry for this key appeared in the meantime; it stays, and the surplus reference is
        // released.
        luaL_unref(L_, LUA_REGISTRYINDEX, ref);
    }
    return found;
}

[[gnu::always_inline]] inline bool ScriptEventCache::PushEntry(const Entry& entry, const ClassInfo& cls, std::string_view name) {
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
        // A null class marks a type without a declared class, cached below so that DynamicClass is
        // not asked again.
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
    ScriptEventCache& cache = state.scriptEvents();
    // The function goes on the stack before the proxy, as lua_pcall expects the callee beneath its
    // arguments.
    if (!cache.PushFunction(state, *target, name, cls)) return false;
    if (cache.PushLastTarget(*target)) return true;
    PushEngineObject(state.L(), target, cls);
    cache.RememberLastTarget(*target);
    return true;
}

bool PushGlobalFunction(State& state, std::string_view name) {
    lua_State* L = state.L();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = name.find('.', start);
        std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // For "A.B" the loop reads A from the globals, then B from A; a missing or non-table A
        // ends the walk here. The raw reads run no metamethods.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        // Drops the parent table, so one value remains on the stack per round.
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

bool FinishEvent(lua_State* L, int base, int nargs, std::string_view name) {
    // On failure the call leaves the handler's result on top, with the handler itself still at
    // base + 1.
    if (lua_pcall(L, nargs, 0, base + 1) == 0) {
        lua_settop(L, base);
        return true;
    }
    // The handler's text is the message followed by the traceback, as lua::Error reads.
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Copied before the stack is cut, because Lua may collect the string once it is no longer on
    // the stack.
    std::string full = text ? std::string(text, length) : std::string("(error object is not a string)");
    lua_settop(L, base);
    Log::Error("Script error on {0}, {1}", name, full);
    return false;
}

}  // namespace velde::lua
